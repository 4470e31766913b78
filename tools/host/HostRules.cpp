/*
 * Each On method either stores what later checks need or compares its arguments with what is
 * stored, and a mismatch goes to Breach as a line of text. OnOpen sets the frame size, OnCanWrite
 * the room and OnDsp the block length that the next OnWrite is measured against. Nothing is
 * refused: a breach is only recorded. One mutex guards all the state, so calls and queries may
 * come from different threads.
 */
#include "HostRules.h"

#include "WinampModules.h"

namespace {

// A handful tells the story; a long run must not grow the host.
const size_t keptBreaches = 10;

} // namespace

void HostRules::Reset() {
    std::lock_guard<std::mutex> guard(lock);
    openRate = openChannels = frameBytes = 0;
    lastRoom = 0;
    // -1 rather than 0, because a DSP may answer 0 frames.
    dspFrames = -1;
    paused = false;
    breachCount = 0;
    breaches.clear();
}

void HostRules::OnOpen(int sampleRate, int channels, int bitsPerSample) {
    std::lock_guard<std::mutex> guard(lock);
    openRate = sampleRate;
    openChannels = channels;
    frameBytes = channels * bitsPerSample / 8;
    paused = false;
}

void HostRules::OnPause(int pause) {
    std::lock_guard<std::mutex> guard(lock);
    paused = pause != 0;
}

void HostRules::OnCanWrite(int room) {
    std::lock_guard<std::mutex> guard(lock);
    lastRoom = room;
}

void HostRules::OnDsp(int frames, int answered) {
    std::lock_guard<std::mutex> guard(lock);
    if (frames != visBlockFrames)
        Breach("the DSP was handed " + std::to_string(frames) + " frames, not " +
               std::to_string(visBlockFrames));
    dspFrames = answered;
}

void HostRules::OnWrite(int length) {
    std::lock_guard<std::mutex> guard(lock);
    // If the DSP answered 600 frames of 4 bytes, 2400 bytes are expected and 2396 to 2404 pass.
    const int expected = (dspFrames >= 0 ? dspFrames : visBlockFrames) * frameBytes;
    const std::string write = "a Write of " + std::to_string(length) + " bytes";
    if (length > maxWriteBytes)
        Breach(write + ", over the " + std::to_string(maxWriteBytes) + " an output takes");
    if (length > lastRoom)
        Breach(write + " where CanWrite answered " + std::to_string(lastRoom));
    // One frame more or fewer is the plug-in's drift correction.
    if (length < expected - frameBytes || length > expected + frameBytes)
        Breach(write + ", not one block of " + std::to_string(expected));
    if (paused)
        Breach(write + " while the output is paused");
    // An answer serves one Write; kept longer, it would set the expected length of a block that no
    // DSP touched.
    dspFrames = -1;
}

void HostRules::OnVisualisationInfo(int sampleRate, int channels) {
    std::lock_guard<std::mutex> guard(lock);
    if (sampleRate != openRate || channels != openChannels)
        Breach("VSASetInfo(" + std::to_string(sampleRate) + ", " + std::to_string(channels) +
               ") after Open(" + std::to_string(openRate) + ", " + std::to_string(openChannels) +
               "): the sample rate comes first");
}

void HostRules::Breach(const std::string& what) {
    // The count goes on past the kept lines: 12 breaches give a count of 12 and 10 lines.
    ++breachCount;
    if (breaches.size() < keptBreaches)
        breaches.push_back(what);
}

int HostRules::BreachCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return breachCount;
}

std::vector<std::string> HostRules::Breaches() const {
    std::lock_guard<std::mutex> guard(lock);
    return breaches;
}
