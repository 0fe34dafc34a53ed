// The noise gate (detector before the input gain, gain curve applied late) and the low and high cuts:
// opening and closing, the switch taken from the parameter as bound, gain curves sized by the set-up,
// the cuts' corners, and robustness at every rate.
#include <gtest/gtest.h>

#include "../support/StageHarness.h"
#include "dsp/dynamics/ZkNoiseGate_I.h"
#include "dsp/dynamics/ZkPrePostEQ_I.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::vector<float> sine (int numSamples, double frequency, double sampleRate, float amplitude)
{
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = amplitude
                        * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return v;
}

double rms (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) (v.size() - from));
}

//==============================================================================
struct NoiseGateTest : ::testing::Test
{
    NoiseGateTest()
    {
        gate.bindParameters (params.tree());
        gate.reset();
    }

    // Detection and gain in one go, as the processor runs them around the rest of the chain.
    void run (std::vector<float>& samples, int blockSize = 256)
    {
        runInBlocks (samples, blockSize,
                     [this] (float* const* channels, int n)
                     {
            gate.detect (channels, n, 1);
            gate.applyGain (channels, n, 1);
        });
    }

    // Sine of the given RMS for the given time; returns the gain reached.
    float play (float rmsLevel, double seconds)
    {
        auto samples = sine ((int) (seconds * 48000.0), 220.0, 48000.0, rmsLevel * std::sqrt (2.0f));
        run (samples);
        return gate.getGain (0);
    }

    ParameterTreeHost params;
    ZkNoiseGate_I gate;
};

TEST_F (NoiseGateTest, OpensAboveTheThresholdAndClosesBelow)
{
    params.set (ParamId::isGateOn, 1.0f);
    params.set (ParamId::gateThreshold, -60.0f);

    EXPECT_GT (play (0.01f, 1.0), 0.999f);
    EXPECT_NEAR (gate.getThreshold(), 0.001f, 1.0e-7f);
    EXPECT_LT (play (0.0001f, 1.0), 0.001f);
    EXPECT_GT (play (0.01f, 1.0), 0.999f);
}

TEST_F (NoiseGateTest, SwitchedOffTheThresholdDropsToMinus100DecibelsAtOnce)
{
    params.set (ParamId::isGateOn, 1.0f);
    params.set (ParamId::gateThreshold, -60.0f);
    EXPECT_LT (play (0.0001f, 1.0), 0.001f);

    params.set (ParamId::isGateOn, 0.0f);
    float* none[] = { nullptr };
    gate.detect (none, 0, 1); // taken up at the start of the next block, also an empty one
    EXPECT_NEAR (gate.getThreshold(), 1.0e-5f, 1.0e-10f);
    EXPECT_GT (play (0.0001f, 1.0), 0.999f);
}

TEST_F (NoiseGateTest, SwitchIsTakenFromTheParameterNotAssumedOn)
{
    // The switch stays off (its default) while a preset moves the threshold to -50 dB: the gate must stay
    // open for a -60 dB signal, since only the threshold was notified.
    ASSERT_FALSE (gate.isGateOn());
    params.set (ParamId::gateThreshold, -50.0f);
    EXPECT_GT (play (0.001f, 1.0), 0.999f);
    EXPECT_NEAR (gate.getThreshold(), 1.0e-5f, 1.0e-10f);

    // A gate bound to a tree whose switch was already turned on gates at once, without a notification.
    ParameterTreeHost loaded;
    loaded.set (ParamId::isGateOn, 1.0f);
    loaded.set (ParamId::gateThreshold, -50.0f);
    ZkNoiseGate_I fresh;
    fresh.bindParameters (loaded.tree());
    fresh.prepare (48000.0, stageCapacity (512));
    EXPECT_TRUE (fresh.isGateOn());
    EXPECT_NEAR (fresh.getThreshold(), std::pow (10.0f, -2.5f), 1.0e-8f);
}

TEST_F (NoiseGateTest, GainCurvesFollowTheSetUpAndLongerBlocksStayInBounds)
{
    gate.prepare (48000.0, stageCapacity (4096));
    EXPECT_EQ (gate.getCapacity(), 4096);
    gate.prepare (48000.0, stageCapacity (64));
    EXPECT_EQ (gate.getCapacity(), 2048);

    // Open for a steady tone, then one block longer than the curve: all of it still gets the gain.
    EXPECT_GT (play (0.1f, 1.0), 0.999f);
    const auto input = sine (10000, 220.0, 48000.0, 0.1f);
    auto samples = input;
    run (samples, 10000);
    // (A float one-pole settles a few ten-thousandths of a decibel short of unity.)
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR (samples[i], input[i], 1.0e-5f) << i;
}

TEST_F (NoiseGateTest, MonoUsesOnlyTheFirstChannel)
{
    auto left = sine (2048, 220.0, 48000.0, 0.5f);
    std::vector<float> right (2048, 0.25f);
    const auto untouched = right;
    const float untouchedGain = gate.getGain (1);
    float* channels[] = { left.data(), right.data() };
    gate.detect (channels, 2048, 1);
    gate.applyGain (channels, 2048, 1);

    EXPECT_EQ (0, std::memcmp (right.data(), untouched.data(), right.size() * sizeof (float)));
    EXPECT_GT (gate.getGain (0), 0.0f);
    EXPECT_EQ (gate.getGain (1), untouchedGain);
}

TEST_F (NoiseGateTest, SurvivesEveryRateEmptyBlocksAndNotANumber)
{
    params.set (ParamId::isGateOn, 1.0f);
    for (double rate : { 8000.0, 44100.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        gate.prepare (rate, stageCapacity (256));
        gate.reset();

        float* none[] = { nullptr, nullptr };
        gate.detect (none, 0, 2);
        gate.applyGain (none, 0, 2);

        auto left = sine (2048, 300.0, rate, 1.0f);
        auto right = left;
        left[10] = std::numeric_limits<float>::quiet_NaN();
        float* channels[] = { left.data(), right.data() };
        gate.detect (channels, 2048, 2);
        gate.applyGain (channels, 2048, 2);

        // Refilled in place: the channel pointers stay valid.
        const auto fresh = sine (2048, 300.0, rate, 1.0f);
        std::copy (fresh.begin(), fresh.end(), left.begin());
        std::copy (fresh.begin(), fresh.end(), right.begin());
        gate.detect (channels, 2048, 2);
        gate.applyGain (channels, 2048, 2);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
    }
}

//==============================================================================
struct CutTest : ::testing::Test
{
    CutTest()
    {
        cuts.bindParameters (params.tree());
        params.set (ParamId::isLowCutOn, 1.0f);
        params.set (ParamId::isHighCutOn, 1.0f);
    }

    // Steady-state gain in dB of a sine at the given frequency through one of the cuts.
    double gainDb (bool lowCut, double frequency, double sampleRate)
    {
        cuts.prepare (sampleRate);
        cuts.reset();
        const auto input = sine ((int) sampleRate, frequency, sampleRate, 0.5f);
        auto samples = input;
        runInBlocks (samples, 256,
                     [&] (float* const* channels, int n)
                     {
            if (lowCut)
                cuts.processLowCut (channels, n, 1);
            else
                cuts.processHighCut (channels, n, 1);
        });
        // The second half second holds whole periods of every frequency used here.
        return 20.0 * std::log10 (rms (samples, samples.size() / 2) / rms (input, input.size() / 2));
    }

    ParameterTreeHost params;
    ZkPrePostEQ_I cuts;
};

TEST_F (CutTest, BothCutsAreThreeDecibelsDownAtTheirCorners)
{
    struct Case
    {
        bool lowCut;
        const char* id;
        float corner;
        double sampleRate;
    };
    const Case cases[] = { { true, ParamId::lowCutFreq, 60.0f, 48000.0 },
                           { true, ParamId::lowCutFreq, 150.0f, 48000.0 },
                           { false, ParamId::highCutFreq, 16000.0f, 48000.0 },
                           { false, ParamId::highCutFreq, 6000.0f, 48000.0 },
                           { false, ParamId::highCutFreq, 20000.0f, 44100.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.corner) + " at " + juce::String (c.sampleRate));
        params.set (c.id, c.corner);
        EXPECT_NEAR (gainDb (c.lowCut, c.corner, c.sampleRate), -3.01, 0.05);

        // An octave below its corner a second-order high-pass is down about 12 dB.
        if (c.lowCut)
        {
            EXPECT_LT (gainDb (true, c.corner * 0.5, c.sampleRate), -11.0);
        }
    }
}

TEST_F (CutTest, FrequencyChangeIsTakenUpByTheNextBlock)
{
    params.set (ParamId::lowCutFreq, 120.0f);
    float* none[] = { nullptr };
    cuts.processLowCut (none, 0, 1);
    EXPECT_FLOAT_EQ (cuts.getLowCutFilter (0).frequency, 120.0f);
    EXPECT_FLOAT_EQ (cuts.getLowCutFilter (1).frequency, 120.0f);
    EXPECT_EQ (cuts.getLowCutFilter (0).type, (int) BiquadFilter::highPass);
    EXPECT_FLOAT_EQ (cuts.getLowCutFilter (0).q, 0.707f);

    // The high cut's corner glides there: part of the way after a block, exactly there once settled; switched
    // off, it moves at once.
    params.set (ParamId::highCutFreq, 8000.0f);
    std::vector<float> silence (256, 0.0f);
    float* channels[] = { silence.data() };
    cuts.processHighCut (channels, 256, 1);
    EXPECT_GT (cuts.getHighCutFilter (1).frequency, 8000.0f);
    EXPECT_LT (cuts.getHighCutFilter (1).frequency, 16000.0f);
    for (int block = 0; block < 40; ++block)
        cuts.processHighCut (channels, 256, 1);
    EXPECT_FLOAT_EQ (cuts.getHighCutFilter (1).frequency, 8000.0f);
    EXPECT_EQ (cuts.getHighCutFilter (1).type, (int) BiquadFilter::lowPass);

    params.set (ParamId::isHighCutOn, 0.0f);
    params.set (ParamId::highCutFreq, 12000.0f);
    cuts.processHighCut (none, 0, 1);
    EXPECT_FLOAT_EQ (cuts.getHighCutFilter (0).frequency, 12000.0f);
}

TEST_F (CutTest, SwitchedOffLeavesTheBlockUntouched)
{
    params.set (ParamId::isLowCutOn, 0.0f);
    params.set (ParamId::isHighCutOn, 0.0f);
    EXPECT_FALSE (cuts.isLowCutOn());
    EXPECT_FALSE (cuts.isHighCutOn());

    const auto input = sine (4096, 50.0, 48000.0, 0.8f);
    auto samples = input;
    float* channels[] = { samples.data() };
    cuts.processLowCut (channels, 4096, 1);
    cuts.processHighCut (channels, 4096, 1);
    EXPECT_EQ (0, std::memcmp (samples.data(), input.data(), input.size() * sizeof (float)));
}

TEST_F (CutTest, HighCutAboveNyquistStaysStableAtLowRates)
{
    // 16 kHz cannot be a corner at 8 or 32 kHz; the filter must still be a stable low-pass.
    for (double rate : { 8000.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        cuts.prepare (rate);
        cuts.reset();
        auto samples = sine ((int) rate * 2, 440.0, rate, 0.5f);
        samples[1000] = std::numeric_limits<float>::quiet_NaN();
        runInBlocks (samples, 256,
                     [&] (float* const* channels, int n)
                     {
            cuts.processHighCut (channels, n, 1);
            cuts.processLowCut (channels, n, 1);
        });
        float peak = 0.0f;
        for (size_t i = samples.size() / 2; i < samples.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (samples[i])) << i;
            peak = std::max (peak, std::abs (samples[i]));
        }
        EXPECT_LT (peak, 0.6f);
        EXPECT_GT (peak, 0.4f);
    }
}
} // namespace

// Both channels of a cut run in one sample loop, two samples per step: each channel comes out bit for bit as it
// does alone, and within float rounding of the same sections worked out one sample at a time in double, on
// plucked guitar notes in blocks of awkward sizes (odd ones leave a single sample at the end).
TEST_F (CutTest, BothChannelsInOneLoopMatchEachAloneAndExactArithmetic)
{
    params.set (ParamId::lowCutFreq, 120.0f);
    params.set (ParamId::highCutFreq, 7000.0f);
    ZkPrePostEQ_I alone;
    alone.bindParameters (params.tree());
    for (auto* c : { &cuts, &alone })
    {
        c->prepare (44100.0);
        c->reset();
        float* none[] = { nullptr };
        c->processLowCut (none, 0, 1);
        c->processHighCut (none, 0, 1);
    }

    const int length = 44100;
    const std::vector<float> input[2] = { torva::test::pluckedNotes (length, 44100.0, 1),
                                          torva::test::pluckedNotes (length, 44100.0, 2) };
    std::vector<float> fused[2] = { input[0], input[1] }, single[2] = { input[0], input[1] };
    const int blockSizes[] = { 0, 1, 3, 256, 999 };
    for (int channel = 0; channel < 2; ++channel)
    {
        alone.reset();
        for (int block = 0, start = 0; start < length; ++block)
        {
            const int n = std::min (blockSizes[block % (int) std::size (blockSizes)], length - start);
            if (channel == 0)
            {
                float* channels[] = { fused[0].data() + start, fused[1].data() + start };
                cuts.processLowCut (channels, n, 2);
                cuts.processHighCut (channels, n, 2);
            }
            float* one[] = { single[channel].data() + start };
            alone.processLowCut (one, n, 1);
            alone.processHighCut (one, n, 1);
            start += n;
        }
    }

    // Transposed direct form II, one sample at a time in double, from the same coefficients.
    auto exact = [] (const BiquadFilter& f, std::vector<double>& samples)
    {
        double z1 = 0.0, z2 = 0.0;
        for (auto& x : samples)
        {
            const double y = f.b0 * x + z1;
            z1 = f.b1 * x - f.a1 * y + z2;
            z2 = f.b2 * x - f.a2 * y;
            x = y;
        }
    };
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE ("channel " + std::to_string (c));
        EXPECT_EQ (std::memcmp (fused[c].data(), single[c].data(), sizeof (float) * (size_t) length), 0);

        std::vector<double> reference (input[c].begin(), input[c].end());
        exact (cuts.getLowCutFilter (c), reference);
        exact (cuts.getHighCutFilter (c), reference);
        double peak = 0.0, largestDifference = 0.0;
        for (int i = 0; i < length; ++i)
        {
            peak = std::max (peak, std::abs (reference[(size_t) i]));
            largestDifference = std::max (largestDifference, std::abs (fused[c][(size_t) i] - reference[(size_t) i]));
        }
        EXPECT_GT (peak, 0.05);
        // About 24 times closer than the one-sample form in float gets (1.8e-5 here).
        EXPECT_LE (largestDifference, 2.0e-6 * peak);
    }
}
