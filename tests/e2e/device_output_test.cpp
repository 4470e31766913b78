// player.exe's sound-device output on a real waveOut device (Wine's, on the PulseAudio null sink
// that with-sound-device starts): paused, its clock stands still; a Flush drops what it holds and
// starts both its clocks again at the time given; resumed, it plays on from there.
#include "DeviceOutput.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int rate = 44100, channels = 2, bytesPerSecond = rate * channels * 2;

// Writes ms of silence as the output takes it, for at most five seconds.
bool WriteSilence(DeviceOutput& out, int ms) {
    std::vector<char> block(4608, 0);
    long long left = static_cast<long long>(bytesPerSecond) * ms / 1000;
    const DWORD start = GetTickCount();
    while (left > 0) {
        const int n = left < static_cast<long long>(block.size()) ? int(left) : int(block.size());
        if (out.CanWrite() < n) {
            if (GetTickCount() - start > 5000)
                return false;
            Sleep(5);
            continue;
        }
        if (out.Write(block.data(), n) != 0)
            return false;
        left -= n;
    }
    return true;
}

TEST(DeviceOutput, PauseHoldsTheClockAndFlushStartsItAgainAtTheTimeGiven) {
    DeviceOutput out;
    ASSERT_GE(out.Open(rate, channels, 16), 0) << out.Error() << " (run under with-sound-device)";
    ASSERT_TRUE(WriteSilence(out, 1000));
    Sleep(300);
    ASSERT_GT(out.GetOutputTime(), 0) << "the device plays";

    EXPECT_EQ(0, out.Pause(1));
    const int paused = out.GetOutputTime();
    Sleep(400);
    // A device that played on would be about 400 ms further.
    EXPECT_LE(out.GetOutputTime() - paused, 50) << "no time plays while paused";
    EXPECT_EQ(1, out.IsPlaying()) << "it still holds what was written";

    out.Flush(paused);
    EXPECT_NEAR(out.GetOutputTime(), paused, 1);
    EXPECT_NEAR(out.GetWrittenTime(), paused, 1);
    EXPECT_EQ(0, out.IsPlaying()) << "nothing is left to play";

    EXPECT_EQ(1, out.Pause(0));
    ASSERT_TRUE(WriteSilence(out, 1000));
    Sleep(400);
    EXPECT_GT(out.GetOutputTime(), paused) << "it plays on from the time given";
    EXPECT_GE(out.GetWrittenTime(), paused + 990);
    out.Close();
}

} // namespace
