#include "PlayerChecks.h"

#include "PcmSegments.h"
#include "support.h"

#include <algorithm>
#include <cstdio>

namespace {
// Two MPEG-1 Layer III frames.
constexpr long settleFrames = 2 * 1152;
} // namespace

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
    // Right after a cut the decoder's filter bank still holds what came before it: the first
    // frames of a stretch may be off by a little more than rounding. They are left out.
    const long settle = longest.frames > 4 * settleFrames ? settleFrames : 0;
    const long begin = longest.gotStart + settle, refBegin = longest.refStart + settle;
    std::vector<int16_t> piece(stretch.begin() + begin * channels,
                               stretch.begin() + (longest.gotStart + longest.frames) * channels);
    // ComparePcm finds the exact offset near the placed frame and measures every sample.
    const long lead = std::min<long>(refBegin, 64);
    std::vector<int16_t> refPiece(ref.begin() + (refBegin - lead) * channels, ref.end());
    test::PcmMatch match = test::ComparePcm(piece, refPiece, channels, lead + 64);
    placement.found = match.aligned;
    placement.refStart = refBegin - lead + match.offset;
    placement.maxDiff = match.maxDiff;
    placement.frames = match.framesCompared;
    return placement;
}
