// The channels of a PCM stream that play: a stream of more than two channels (AES67 devices
// send eight) plays as stereo of its first two, or of the two a listener chooses, or as mono of
// one. Channels are counted from 1 where a listener names them, from 0 in a pick.
#pragma once

#include <cstdint>

// As a listener names them: first and second from 1 (two different ones), second 0 for first
// alone (mono); first 0 for the default (all of a mono or stereo stream, else the first two).
struct PcmChannelChoice {
    int first = 0;
    int second = 0;
};

inline bool operator==(const PcmChannelChoice& a, const PcmChannelChoice& b) {
    return a.first == b.first && a.second == b.second;
}

// The stream's channels that play, in order, from 0.
struct PcmChannelPick {
    int count = 0;
    int index[2] = {};
};

// The largest played sample (L24's).
constexpr int MaxPickedSampleBytes = 3;

// The pick of choice for a stream of streamChannels; false (pick untouched) when a channel
// chosen is not in the stream.
bool PickPcmChannels(int streamChannels, const PcmChannelChoice& choice, PcmChannelPick* pick);
// Whether the pick plays every channel of the stream as it is.
bool PicksEveryChannel(const PcmChannelPick& pick, int streamChannels);
// The picked channels of n bytes of whole frames (streamChannels samples of sampleBytes each, at
// most MaxPickedSampleBytes), kept in place at the front of samples; answers the bytes kept.
int KeepPickedChannels(std::uint8_t* samples, int n, int sampleBytes, int streamChannels,
                       const PcmChannelPick& pick);
