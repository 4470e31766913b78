// libFuzzer target for the RTP shape rules and the frame reassembly: datagrams from anyone, cut
// from the input at lengths its bytes choose (each in a heap block of exactly its size). Checked:
// a verdict once given stays, a refusal has its reason, and no more is handed on than was fed.
#include "RtpMpegAssembler.h"
#include "RtpShapeJudge.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RtpMpegAssembler assembler;
    if (!assembler.IsReady())
        std::abort();
    assembler.Reset();
    RtpShapeJudge judge;
    RtpVerdict given = RtpVerdict::Undecided;
    long fed = 0;
    long handed = 0;
    for (std::size_t at = 0; at + 2 <= size;) {
        const int wanted = ((data[at] & 0x0F) << 8) | data[at + 1];
        at += 2;
        const int n = static_cast<int>(std::min<std::size_t>(wanted, size - at));
        std::unique_ptr<std::uint8_t[]> datagram(new std::uint8_t[n > 0 ? n : 1]);
        std::memcpy(datagram.get(), data + at, n);
        at += n;
        fed += n;

        const Datagram view = ReadDatagram(datagram.get(), n);
        const RtpVerdict verdict = judge.Feed(view);
        if (given != RtpVerdict::Undecided && verdict != given)
            std::abort();
        given = verdict;
        const bool refused = verdict == RtpVerdict::Refused;
        if (refused != (judge.Reason()[0] != '\0') ||
            (refused && std::strncmp(judge.Reason(), "RTP payload type ", 17) != 0))
            std::abort();

        const bool taken = assembler.Push(view);
        const int length = assembler.OutputLength();
        if (length < 0 || (!taken && length != 0))
            std::abort();
        handed += length;
        if (handed > fed)
            std::abort();
    }
    return 0;
}
