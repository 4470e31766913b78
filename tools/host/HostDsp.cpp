#include "HostDsp.h"

int ApplyDsp(HostDsp dsp, short* samples, int frames, int bitsPerSample, int channels) {
    if (bitsPerSample != 16 || channels <= 0 || frames <= 0)
        return frames;
    if (dsp == HostDsp::Gain) {
        for (int i = 0; i < frames * channels; ++i)
            samples[i] = static_cast<short>(samples[i] / 2);
    } else if (dsp == HostDsp::Stretch) {
        // From the end, so that no frame is overwritten before it is copied.
        for (int f = frames - 1; f >= 0; --f)
            for (int c = 0; c < channels; ++c)
                samples[(2 * f + 1) * channels + c] = samples[2 * f * channels + c] =
                    samples[f * channels + c];
        return 2 * frames;
    }
    return frames;
}
