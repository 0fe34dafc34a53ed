// The overdrive: what drive, tone and level set, the switch, a very hot input at full drive, and
// robustness at every rate.
#include <gtest/gtest.h>

#include "../support/StageHarness.h"
#include "dsp/dynamics/ZkOverdrive_I.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Converts a linear gain to decibels; log10 of a gain of 0 would give negative infinity, and every
// gain read back here is positive.
float toDb (float gain)
{
    return 20.0f * std::log10 (gain);
}

// Sample i is amplitude * sin(2 pi f i / rate), starting at phase zero; the phase is computed in
// double and only the result is cast to float. For example, 440 Hz at 48 kHz repeats about every
// 109.1 samples.
std::vector<float> sine (int numSamples, double frequency, double sampleRate, float amplitude)
{
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = amplitude
                        * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return v;
}

// Members are destroyed in reverse order, so the overdrive goes before the parameter host whose
// tree it is bound to.
struct OverdriveTest : ::testing::Test
{
    // Binds first, then switches the effect on, so every test body starts with an active overdrive
    // unless it turns it off itself.
    OverdriveTest()
    {
        overdrive.bindParameters (params.tree());
        params.set (ParamId::isOverdriveOn, 1.0f);
    }

    void run (std::vector<float>& samples, int blockSize = 256) { processMono (overdrive, samples, blockSize); }

    // A parameter change is taken up at the start of the next block, also an empty one.
    void startNextBlock() { processEmptyBlock (overdrive); }

    ParameterTreeHost params;
    ZkOverdrive_I overdrive;
};

// The cases trace straight-line mappings: drive 0.05 gives 16 + 0.05 * 24 = 17.2 dB of gain and a
// low-pass of 6000 - 0.05 * 3000 = 5850 Hz; drive 0.5 gives 28 dB and 4500 Hz.
TEST_F (OverdriveTest, DriveSetsGainLowPassAndCompensation)
{
    struct Case
    {
        float drive;
        double gainDb;
        float lowPassHz, compensationDb;
    };
    // +16 dB to +40 dB of drive, the low-pass closing from 6 to 3 kHz, the compensation interpolated
    // between its breakpoints (0.05 lies halfway between -6.5 and -6.9 dB).
    const Case cases[] = { { 0.0f, 16.0, 6000.0f, -6.5f },
                           { 0.05f, 17.2, 5850.0f, -6.7f },
                           { 0.5f, 28.0, 4500.0f, -9.4f },
                           { 1.0f, 40.0, 3000.0f, -11.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        params.set (ParamId::odDrive, c.drive);
        startNextBlock();

        EXPECT_NEAR (20.0 * std::log10 (overdrive.getDriveGain()), c.gainDb, 1.0e-4);
        EXPECT_FLOAT_EQ (overdrive.getPostLowPassFrequency(), c.lowPassHz);
        EXPECT_NEAR (toDb (overdrive.getDriveCompensation()), c.compensationDb, 1.0e-3f);
        // The clipper of channel 1 must receive exactly the same drive gain that the overdrive
        // reports.
        EXPECT_EQ (overdrive.getClipper (1).inputGain, overdrive.getDriveGain());
    }
    // The last case, drive 1, is still in effect after the loop: +40 dB is a linear gain of 100.
    EXPECT_NEAR (overdrive.getDriveGain(), 100.0, 1.0e-9);
}

TEST_F (OverdriveTest, ToneAndLevelSetTheLowPassAndTheOutputFactor)
{
    struct Case
    {
        const char* id;
        float value;
        float expected;
    };
    const Case tones[] = { { ParamId::odTone, 0.0f, 1000.0f }, { ParamId::odTone, 1.0f, 3500.0f } };
    for (const auto& c : tones)
    {
        params.set (c.id, c.value);
        startNextBlock();
        EXPECT_FLOAT_EQ (overdrive.getToneFrequency(), c.expected) << c.value;
    }

    // Level 0 maps to -6 dB and level 1 to 0 dB.
    const Case levels[] = { { ParamId::odLevel, 0.0f, -6.0f }, { ParamId::odLevel, 1.0f, 0.0f } };
    for (const auto& c : levels)
    {
        params.set (c.id, c.value);
        startNextBlock();
        EXPECT_NEAR (toDb (overdrive.getLevelGain()), c.expected, 1.0e-4f) << c.value;
    }

    // Full drive at full level: the output factor is 10^(-11/20).
    params.set (ParamId::odDrive, 1.0f);
    startNextBlock();
    // A compensation of -11 dB times a level of 0 dB gives 10^(-0.55), about 0.2818.
    EXPECT_NEAR (overdrive.getDriveCompensation() * overdrive.getLevelGain(), 0.2818f, 1.0e-4f);
}

TEST_F (OverdriveTest, ClipperIsAsymmetricWithHighPassAndDryPath)
{
    // Both channel clippers are checked. The two polarities use different ideality values, which
    // makes the curve asymmetric, and a dry gain of 0.31623 is -10 dB.
    for (int c = 0; c < 2; ++c)
    {
        const auto& clipper = overdrive.getClipper (c);
        // Comparing against (double) 1.44f pins the stored value to the float literal widened to
        // double.
        EXPECT_EQ (clipper.idealityPositive, (double) 1.44f);
        EXPECT_EQ (clipper.idealityNegative, (double) 1.34f);
        EXPECT_NEAR (clipper.dryGain, 0.31623, 1.0e-5);
        EXPECT_FLOAT_EQ (clipper.preHighPass.frequency, 500.0f);
    }
}

TEST_F (OverdriveTest, SetUpTakesTheCurrentKnobsAtTheNewRate)
{
    // A preset changed the knobs before this overdrive was bound: binding alone must pick them up.
    ParameterTreeHost loaded;
    loaded.set (ParamId::odDrive, 1.0f);
    loaded.set (ParamId::odTone, 0.0f);
    loaded.set (ParamId::odLevel, 0.0f);
    ZkOverdrive_I fresh;
    fresh.bindParameters (loaded.tree());
    fresh.prepare (44100.0);

    EXPECT_NEAR (fresh.getDriveGain(), 100.0, 1.0e-9);
    EXPECT_FLOAT_EQ (fresh.getToneFrequency(), 1000.0f);
    EXPECT_NEAR (toDb (fresh.getLevelGain()), -6.0f, 1.0e-4f);
    // The clipper's sample period must follow the rate passed to prepare.
    EXPECT_DOUBLE_EQ (fresh.getClipper (0).samplePeriod, 1.0 / 44100.0);
}

TEST_F (OverdriveTest, SwitchedOffLeavesTheBlockUntouched)
{
    params.set (ParamId::isOverdriveOn, 0.0f);
    // Switching off is visible at once through isOn, before any block has been processed.
    EXPECT_FALSE (overdrive.isOn());

    const auto input = sine (4096, 440.0, 48000.0, 0.8f);
    auto samples = input;
    run (samples);
    // memcmp compares bytes, so the block must come back identical bit for bit.
    EXPECT_EQ (0, std::memcmp (samples.data(), input.data(), input.size() * sizeof (float)));
}

TEST_F (OverdriveTest, FullDriveWithHotInputStaysFiniteAndBounded)
{
    params.set (ParamId::odDrive, 1.0f);
    params.set (ParamId::odLevel, 1.0f);

    auto samples = sine (48000, 220.0, 48000.0, 10.0f); // +20 dB over full scale
    run (samples);

    float peak = 0.0f;
    for (float s : samples)
    {
        ASSERT_TRUE (std::isfinite (s));
        peak = std::max (peak, std::abs (s));
    }
    // The peak must stay above 0.1, so the output is not silenced, and below 4, well under the
    // input peak of 10.
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 4.0f);
}

TEST_F (OverdriveTest, ClipsQuietSignalsToo)
{
    // The drive gain alone takes a -30 dB guitar into the diodes: the output carries harmonics.
    params.set (ParamId::odDrive, 1.0f);
    // An amplitude of 0.03 is about -30 dB. At full drive the gain of 100 lifts it to about 3
    // before the diodes.
    auto samples = sine (48000, 200.0, 48000.0, 0.03f);
    run (samples);

    // Correlate the last half second with the fundamental and its third harmonic.
    auto amplitudeAt = [&] (double frequency)
    {
        // 200 Hz at 48 kHz is exactly 240 samples per period, so the 24000 samples hold 100 whole
        // periods and the fundamental does not leak into the 600 Hz bin. The factor 2 / N scales
        // the sum to a peak amplitude.
        double re = 0.0, im = 0.0;
        for (size_t i = 24000; i < samples.size(); ++i)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (double) i / 48000.0;
            re += samples[i] * std::cos (phase);
            im += samples[i] * std::sin (phase);
        }
        return 2.0 * std::sqrt (re * re + im * im) / 24000.0;
    };
    // The third harmonic must reach at least 5% of the fundamental.
    EXPECT_GT (amplitudeAt (600.0), 0.05 * amplitudeAt (200.0));
}

TEST_F (OverdriveTest, SurvivesEveryRateEmptyAndLongBlocksAndNotANumber)
{
    for (double rate : { 8000.0, 44100.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        overdrive.prepare (rate);
        overdrive.reset();

        float* none[] = { nullptr, nullptr };
        // A block of zero samples is processed with null channel pointers.
        overdrive.process (none, 0, 2);

        auto left = sine (10000, 300.0, rate, 1.0f);
        auto right = left;
        // A NaN on the left and an infinity on the right go into the filter state; reset was
        // called before this block, not after it.
        left[100] = std::numeric_limits<float>::quiet_NaN();
        right[200] = std::numeric_limits<float>::infinity();
        float* channels[] = { left.data(), right.data() };
        overdrive.process (channels, (int) left.size(), 2);

        // Refilled in place: the channel pointers stay valid.
        const auto fresh = sine (10000, 300.0, rate, 1.0f);
        std::copy (fresh.begin(), fresh.end(), left.begin());
        std::copy (fresh.begin(), fresh.end(), right.begin());
        // A clean block with no reset in between must still come out finite on both channels.
        overdrive.process (channels, (int) left.size(), 2);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i])) << i;
            ASSERT_TRUE (std::isfinite (right[i])) << i;
        }
    }
}
} // namespace
