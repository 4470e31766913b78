// The DSPs a host can make active on the plug-in's blocks.
#pragma once

// None, halve every sample, or play every frame twice.
enum class HostDsp { None, Gain, Stretch };

// Applies dsp in place to frames of 16-bit samples (room for twice as many when it stretches);
// answers the frames it left. Other sample sizes pass unchanged.
int ApplyDsp(HostDsp dsp, short* samples, int frames, int bitsPerSample, int channels);
