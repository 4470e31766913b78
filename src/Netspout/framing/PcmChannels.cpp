#include "PcmChannels.h"

#include <cstring>

bool PickPcmChannels(int streamChannels, const PcmChannelChoice& choice, PcmChannelPick* pick) {
    PcmChannelPick picked;
    if (choice.first == 0) {
        picked.count = streamChannels < 2 ? streamChannels : 2;
        picked.index[0] = 0;
        picked.index[1] = 1;
    } else {
        if (choice.first > streamChannels || choice.second > streamChannels || choice.first < 0 ||
            choice.second < 0 || choice.first == choice.second)
            return false;
        picked.count = choice.second == 0 ? 1 : 2;
        picked.index[0] = choice.first - 1;
        picked.index[1] = choice.second == 0 ? 0 : choice.second - 1;
    }
    if (picked.count == 0)
        return false;
    *pick = picked;
    return true;
}

bool PicksEveryChannel(const PcmChannelPick& pick, int streamChannels) {
    if (pick.count != streamChannels)
        return false;
    for (int i = 0; i < pick.count; ++i)
        if (pick.index[i] != i)
            return false;
    return true;
}

int KeepPickedChannels(std::uint8_t* samples, int n, int sampleBytes, int streamChannels,
                       const PcmChannelPick& pick) {
    const int frame = sampleBytes * streamChannels;
    const int keptFrame = sampleBytes * pick.count;
    if (sampleBytes <= 0 || sampleBytes > MaxPickedSampleBytes || keptFrame > frame)
        return 0;
    int kept = 0;
    // A frame's picked samples are read before any is written, so channels may change places;
    // they land at or before the frame they came from.
    std::uint8_t picked[2 * MaxPickedSampleBytes];
    for (int at = 0; at + frame <= n; at += frame) {
        for (int i = 0; i < pick.count; ++i)
            std::memcpy(picked + i * sampleBytes, samples + at + pick.index[i] * sampleBytes,
                        static_cast<std::size_t>(sampleBytes));
        std::memcpy(samples + kept, picked, static_cast<std::size_t>(keptFrame));
        kept += keptFrame;
    }
    return kept;
}
