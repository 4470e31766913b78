// acm_speed.exe FILE [REPEATS]: decodes FILE (REPEATS times back to back, one stream) with
// the platform's ACM MP3 codec alone, in 1024-byte pieces as the graph hands it datagrams, and
// prints the seconds of audio decoded per wall second. It shows how much of the playback
// graph's time is the codec's own.
#include "AcmStream.h"
#include "BenchClock.h"
#include "BenchInput.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t PieceSize = 1024;

int Fail(const std::string& message) {
    fprintf(stderr, "acm_speed: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3)
        return Fail("usage: acm_speed.exe FILE [REPEATS]");
    int repeats = argc == 3 ? ParseRepeats(argv[2]) : 1;
    if (repeats == 0)
        return Fail(std::string("bad repeat count ") + argv[2]);
    std::vector<uint8_t> file;
    if (!ReadFileBytes(argv[1], file))
        return Fail(std::string("cannot read ") + argv[1]);
    RepeatBytes(file, repeats);
    WAVEFORMATEX out = {};
    std::vector<uint8_t> pcm;
    std::string error;
    AcmStream stream;
    if (!stream.OpenFor(file, out, pcm, error))
        return Fail(error);
    long long produced = 0;
    double start = NowSeconds();
    double startCpu = ThreadCpuSeconds();
    for (size_t at = 0; at < file.size(); at += PieceSize) {
        DWORD length = static_cast<DWORD>(std::min(PieceSize, file.size() - at));
        long n = stream.Convert(&file[at], length, pcm);
        if (n < 0)
            return Fail("the codec refused a piece");
        produced += n;
    }
    double wall = NowSeconds() - start;
    double cpu = ThreadCpuSeconds() - startCpu;
    double seconds = double(produced) / out.nAvgBytesPerSec;
    printf("acm_decoded_s: %.3f\n", seconds);
    printf("acm_speed: %.2f\n", seconds / wall);
    printf("acm_cpu_s: %.4f\n", cpu);
    return 0;
}
