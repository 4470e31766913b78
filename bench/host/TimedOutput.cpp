#include "TimedOutput.h"

#include "BenchClock.h"

int TimedOutput::Open(int sampleRate, int channels, int bitsPerSample) {
    int rate = sampleRate * channels * bitsPerSample / 8;
    if (rate <= 0) {
        error = "the plug-in opened the output with an unusable format";
        return -1;
    }
    std::lock_guard<std::mutex> guard(lock);
    record = WriteRecord();
    record.bytesPerSecond = rate;
    return 0;
}

int TimedOutput::Write(const char*, int length) {
    double now = NowSeconds();
    std::lock_guard<std::mutex> guard(lock);
    if (record.writes == 0) {
        record.firstWrite = now;
        record.firstBytes = length > 0 ? length : 0;
        record.writer = GetCurrentThreadId();
        record.firstThreadCpu = ThreadCpuSeconds();
    }
    record.lastWrite = now;
    ++record.writes;
    if (length > 0)
        record.bytes += length;
    if (record.oneSecondWrite == 0 && record.bytes >= record.bytesPerSecond)
        record.oneSecondWrite = now;
    if (record.continuousWrite == 0) {
        // A card holds what it was given; 20 ms late is a break a listener hears.
        constexpr double slackSeconds = 0.02;
        const double played = now - record.runStart;
        if (record.writes == 1 ||
            played > double(record.runBytes) / record.bytesPerSecond + slackSeconds) {
            record.runStart = now;
            record.runBytes = 0;
        }
        if (length > 0)
            record.runBytes += length;
        if (record.runBytes >= record.bytesPerSecond)
            record.continuousWrite = record.runStart;
    }
    return 0;
}

int TimedOutput::GetWrittenTime() {
    std::lock_guard<std::mutex> guard(lock);
    return record.bytesPerSecond ? int(record.bytes * 1000 / record.bytesPerSecond) : 0;
}

double TimedOutput::WriterCpuSeconds() {
    WriteRecord r = Record();
    if (r.writes == 0)
        return 0;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, r.writer);
    double cpu = ThreadCpuSeconds(thread);
    if (thread)
        CloseHandle(thread);
    return cpu > r.firstThreadCpu ? cpu - r.firstThreadCpu : 0;
}

WriteRecord TimedOutput::Record() {
    std::lock_guard<std::mutex> guard(lock);
    return record;
}
