// 24-bit samples to 16 with TPDF dither: every sample at most one step from its rounded value;
// for a constant input at every place between two 16-bit steps, an error of mean 0 and of the
// same power (the dither's quarter step squared), so it tells nothing of the signal; a sine's
// error uncorrelated with the sine; the ends of the range clipped; the byte form in place, and
// the same noise again from the same seed.
#include "TpdfDither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The sample rounded to the nearest 16-bit step, as a 16-bit value (not clipped).
int Rounded(std::int32_t value) {
    return static_cast<int>(std::floor(value / 256.0 + 0.5));
}

struct Moments {
    double mean = 0;
    double power = 0;
};

// The error of n dithered copies of value, in 16-bit steps.
Moments ErrorOfConstant(TpdfDither& dither, std::int32_t value, int n) {
    Moments m;
    for (int i = 0; i < n; ++i) {
        const double error = dither.Sample(value) - value / 256.0;
        m.mean += error;
        m.power += error * error;
    }
    m.mean /= n;
    m.power /= n;
    return m;
}

TEST(TpdfDither, AConstantInputLeavesNoiseOfTheSameMeanAndPowerWhereverItLies) {
    TpdfDither dither;
    constexpr int n = 40000;
    // Every place between two steps, around 0, in the middle of the range and near its ends.
    for (std::int32_t base : {0, -256, 1000 * 256, -20000 * 256, 32000 * 256}) {
        for (int fraction = 0; fraction < 256; fraction += 5) {
            const std::int32_t value = base + fraction;
            SCOPED_TRACE(value);
            const Moments m = ErrorOfConstant(dither, value, n);
            EXPECT_NEAR(m.mean, 0.0, 0.02);
            // Uniform rounding (1/12) plus the triangle's 1/6.
            EXPECT_NEAR(m.power, 0.25, 0.02);
        }
    }
}

TEST(TpdfDither, EverySampleIsWithinOneStepOfItsRoundedValue) {
    TpdfDither dither;
    for (std::int32_t value = -8388608 + 3 * 256; value < 8388607 - 3 * 256; value += 4099) {
        const int got = dither.Sample(value);
        ASSERT_LE(std::abs(got - Rounded(value)), 1) << value;
    }
}

TEST(TpdfDither, ASinesErrorIsUncorrelatedWithTheSine) {
    TpdfDither dither;
    constexpr int n = 480000;
    double sum = 0, sumSignal = 0, sumError = 0, sumSignal2 = 0, sumError2 = 0, sumProduct = 0;
    for (int i = 0; i < n; ++i) {
        // A quiet 997 Hz sine at 48 kHz, a few 16-bit steps high: where rounding distorts most.
        const double signal = 3.3 * 256 * std::sin(2 * M_PI * 997 * i / 48000.0);
        const std::int32_t value = static_cast<std::int32_t>(std::lround(signal));
        const int got = dither.Sample(value);
        ASSERT_LE(std::abs(got - Rounded(value)), 1) << value;
        const double error = got - value / 256.0;
        sum += 1;
        sumSignal += value;
        sumError += error;
        sumSignal2 += double(value) * value;
        sumError2 += error * error;
        sumProduct += value * error;
    }
    const double covariance = sumProduct / sum - (sumSignal / sum) * (sumError / sum);
    const double spreadSignal = std::sqrt(sumSignal2 / sum - std::pow(sumSignal / sum, 2));
    const double spreadError = std::sqrt(sumError2 / sum - std::pow(sumError / sum, 2));
    EXPECT_LT(std::fabs(covariance / (spreadSignal * spreadError)), 0.01);
    EXPECT_NEAR(sumError / sum, 0.0, 0.01);

    // Rounding alone: the error follows the sine (the check above can see it).
    double plainProduct = 0, plainError2 = 0;
    for (int i = 0; i < n; ++i) {
        const double signal = 3.3 * 256 * std::sin(2 * M_PI * 997 * i / 48000.0);
        const std::int32_t value = static_cast<std::int32_t>(std::lround(signal));
        const double error = Rounded(value) - value / 256.0;
        plainProduct += value * error;
        plainError2 += error * error;
    }
    const double plain = plainProduct / n / (spreadSignal * std::sqrt(plainError2 / n));
    EXPECT_GT(std::fabs(plain), 0.05);
}

TEST(TpdfDither, TheEndsOfTheRangeAreClipped) {
    TpdfDither dither;
    for (int i = 0; i < 10000; ++i) {
        const int top = dither.Sample(8388607);
        const int bottom = dither.Sample(-8388608);
        ASSERT_GE(top, 32766);
        ASSERT_LE(top, 32767);
        ASSERT_GE(bottom, -32768);
        ASSERT_LE(bottom, -32767);
    }
}

TEST(TpdfDither, TheSameSeedGivesTheSameSamplesAndAnotherSeedOthers) {
    TpdfDither a, b, c(12345);
    int differ = 0;
    for (std::int32_t value = -100000; value < 100000; value += 37) {
        const std::int16_t x = a.Sample(value);
        ASSERT_EQ(x, b.Sample(value));
        differ += x != c.Sample(value);
    }
    EXPECT_GT(differ, 1000);
    a.Reseed();
    TpdfDither fresh;
    for (std::int32_t value = 0; value < 10000; ++value)
        ASSERT_EQ(a.Sample(value), fresh.Sample(value));
}

TEST(TpdfDither, BytesAreTurnedInPlaceSampleBySample) {
    const std::int32_t values[] = {0, 1, -1, 127, 128, -129, 0x123456, -0x123456, 8388607,
                                   -8388608, 255, 256, -256, 0x7fff00, -0x7fff00};
    constexpr int count = sizeof values / sizeof values[0];
    std::vector<std::uint8_t> bytes(3 * count);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(values[i]);
        bytes[3 * i] = static_cast<std::uint8_t>(v);
        bytes[3 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        bytes[3 * i + 2] = static_cast<std::uint8_t>(v >> 16);
        ASSERT_EQ(ReadSample24(&bytes[3 * i]), values[i]);
    }
    TpdfDither inPlace, bySample;
    ASSERT_EQ(inPlace.To16(bytes.data(), count, bytes.data()), 2 * count);
    for (int i = 0; i < count; ++i) {
        const std::int16_t got =
            static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        EXPECT_EQ(got, bySample.Sample(values[i])) << values[i];
    }
}

} // namespace
