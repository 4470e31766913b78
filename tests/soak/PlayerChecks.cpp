#include "PlayerChecks.h"

#include "PcmSegments.h"
#include "support.h"

#include <algorithm>
#include <cstdio>

std::string Address(const char* server, int port) {
    return "udp://" + std::string(server) + ":" + std::to_string(port) + "/";
}

std::string ModuleState(const char* name) {
    HMODULE module = GetModuleHandleA(name);
    if (!module)
        return "not loaded";
    using CanUnload = HRESULT(WINAPI*)();
    auto canUnload = reinterpret_cast<CanUnload>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    if (!canUnload)
        return "no DllCanUnloadNow";
    HRESULT hr = canUnload();
    if (hr == S_OK)
        return "idle";
    char text[64];
    snprintf(text, sizeof text, "DllCanUnloadNow answered 0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

std::vector<int16_t> ReferenceDecode(const char* fixture) {
    std::string path = test::FixturePath(fixture);
    path.replace(path.size() - 3, 3, "raw");
    return test::ReadPcm16(path);
}

Placement PlaceStretch(const std::vector<int16_t>& got, const std::vector<int16_t>& ref,
                       int channels, long from, long frames) {
    Placement placement;
    const long gotFrames = static_cast<long>(got.size()) / channels;
    if (from < 0 || from >= gotFrames)
        return placement;
    frames = std::min(frames, gotFrames - from);
    std::vector<int16_t> stretch(got.begin() + from * channels,
                                 got.begin() + (from + frames) * channels);
    // The coarse placing tolerates the decoders' rounding; ComparePcm then measures it.
    std::vector<PcmSegment> segments = FindSegments(stretch, ref, channels, 4, 1024);
    if (segments.empty())
        return placement;
    const PcmSegment& longest = *std::max_element(
        segments.begin(), segments.end(),
        [](const PcmSegment& a, const PcmSegment& b) { return a.frames < b.frames; });
    std::vector<int16_t> piece(stretch.begin() + longest.gotStart * channels,
                               stretch.begin() + (longest.gotStart + longest.frames) * channels);
    // ComparePcm finds the exact offset near the placed frame and measures every sample.
    const long lead = std::min<long>(longest.refStart, 64);
    std::vector<int16_t> refPiece(ref.begin() + (longest.refStart - lead) * channels, ref.end());
    test::PcmMatch match = test::ComparePcm(piece, refPiece, channels, lead + 64);
    placement.found = match.aligned;
    placement.refStart = longest.refStart - lead + match.offset;
    placement.maxDiff = match.maxDiff;
    placement.frames = match.framesCompared;
    return placement;
}
