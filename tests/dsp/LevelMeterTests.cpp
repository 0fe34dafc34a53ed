// Peak meters and the standalone output limiter.
#include <gtest/gtest.h>

#include "processor/LevelMeter.h"

#include <cmath>
#include <vector>

TEST (LevelMeterBank, PairsAlternateAndMonoMirrorsTheLeftLevel)
{
    LevelMeterBank bank;
    // Impulses of 0.8 on the left at sample 10 and -0.4 on the right at sample 20.
    bank.prepare (48000.0);
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    left[10] = 0.8f;
    right[20] = -0.4f;
    float* channels[] = { left.data(), right.data() };

    bank.process (channels, 64, 1); // input pair, mono
    // In mono the second meter of the pair copies the first.
    EXPECT_FLOAT_EQ (bank.getLevel (1), bank.getLevel (0));
    EXPECT_GT (bank.getLevel (0), 0.79f);

    bank.process (channels, 64, 2); // output pair, stereo
    EXPECT_GT (bank.getLevel (2), 0.79f);
    EXPECT_GT (bank.getLevel (3), 0.39f);
    // The meter rectifies, so -0.4 reads near 0.4 even after a few samples of release.
    EXPECT_LT (bank.getLevel (3), 0.41f);

    bank.process (channels, 0, 1); // an empty block still flips the pair
    // Three calls went input, output, input, so the next call feeds the output pair.
    EXPECT_TRUE (bank.inputPairNext == false);
    bank.reset();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bank.getLevel (i), 0.0f);
}

TEST (LevelMeterBank, JumpsToAPeakAtOnceAndReleasesOverThreeSeconds)
{
    LevelMeterBank bank;
    bank.prepare (48000.0);
    std::vector<float> block (48000, 0.0f);
    block[0] = 1.0f;
    float* channels[] = { block.data() };
    // One sample of 1.0 sets the input meter to 1 at once.
    bank.process (channels, 1, 1);
    EXPECT_FLOAT_EQ (bank.getLevel (0), 1.0f);

    // Feed the input pair with silence: three seconds decay by exp(-2 pi).
    std::fill (block.begin(), block.end(), 0.0f);
    // Each pass feeds the output pair first, because the previous call fed the input pair, so the
    // input meter sees three seconds of silence.
    for (int second = 0; second < 3; ++second)
    {
        bank.process (channels, 48000, 1); // output pair
        bank.process (channels, 48000, 1); // input pair
    }
    // exp(-2π) ≈ 0.00187, which is a per-second factor of exp(-2π/3) ≈ 0.123.
    EXPECT_NEAR (bank.getLevel (0), std::exp (-2.0 * 3.14159265358979), 2.0e-4);
}

TEST (OutputLimiter, SettlesAtTheCeilingAndLeavesQuieterSignalsAlone)
{
    OutputLimiter limiter;
    // Before prepare the ceiling is about -0.2 dBFS (20·log10 0.9772); prepare sets it to about
    // -0.5 dBFS (20·log10 0.9441).
    EXPECT_NEAR (limiter.ceiling, 0.9772f, 1.0e-4f);
    limiter.prepare (48000.0);
    EXPECT_NEAR (limiter.attackCoefficient, 0.90852f, 1.0e-4f);
    EXPECT_NEAR (limiter.releaseCoefficient, 0.99968f, 1.0e-5f);
    EXPECT_NEAR (limiter.ceiling, 0.9441f, 1.0e-4f);

    std::vector<float> loud (4800, 1.0f), quiet (4800, 0.9f);
    float* loudChannels[] = { loud.data() };
    limiter.process (loudChannels, 4800, 1);
    // A constant full-scale input settles onto the ceiling within a tenth of a second.
    EXPECT_NEAR (loud.back(), 0.9441f, 1.0e-4f);

    // A new limiter, so no gain reduction from the loud run carries over; 0.9 is below the ceiling
    // and must pass bit for bit.
    OutputLimiter fresh;
    fresh.prepare (48000.0);
    float* quietChannels[] = { quiet.data() };
    fresh.process (quietChannels, 4800, 1);
    for (float x : quiet)
        ASSERT_EQ (x, 0.9f);
}
