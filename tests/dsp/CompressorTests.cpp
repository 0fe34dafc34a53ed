// The compressor: what its one knob sets, the gain a steady signal settles to above the threshold, the
// exact make-up below it, the switch, a knob turned on another thread while audio runs, and robustness.
#include <gtest/gtest.h>

#include "../support/StageHarness.h"
#include "dsp/dynamics/ZkComp_I.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
float toDb (float gain)
{
    return 20.0f * std::log10 (gain);
}

// A square wave: its magnitude never changes, so the envelope settles on it exactly.
std::vector<float> squareWave (int numSamples, float amplitude, int halfPeriod = 240)
{
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = ((i / halfPeriod) % 2 == 0) ? amplitude : -amplitude;
    return v;
}

struct CompressorTest : ::testing::Test
{
    CompressorTest()
    {
        compressor.bindParameters (params.tree());
        params.set (ParamId::isCompOn, 1.0f);
    }

    void run (std::vector<float>& samples, int blockSize = 256) { processMono (compressor, samples, blockSize); }

    // A parameter change is taken up at the start of the next block, also an empty one.
    void startNextBlock() { processEmptyBlock (compressor); }

    ParameterTreeHost params;
    ZkComp_I compressor;
};

TEST_F (CompressorTest, KnobSetsThresholdAndMakeupWhileRatioAndTimesStayFixed)
{
    struct Case
    {
        float compression, thresholdDb, makeupDb;
    };
    // x = 0.7 * compCompression + 0.1 on the breakpoint table.
    const Case cases[] = { { 0.0f, -8.3333f, 0.0f }, { 0.6f, -26.05f, 4.9f }, { 1.0f, -40.3333f, 17.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.compression);
        params.set (ParamId::compCompression, c.compression);
        startNextBlock();

        EXPECT_NEAR (toDb (compressor.getThreshold()), c.thresholdDb, 0.01f);
        EXPECT_FLOAT_EQ (compressor.getInverseThreshold(), 1.0f / compressor.getThreshold());
        EXPECT_NEAR (toDb (compressor.getMakeupGain()), c.makeupDb, 0.01f);

        // Ratio 5.6, attack 30 ms, release 700 ms at 48 kHz.
        EXPECT_NEAR (compressor.getExponent(), -0.8214286f, 1.0e-6f);
        EXPECT_NEAR (compressor.getAttackCoefficient(), 0.99564f, 1.0e-5f);
        EXPECT_NEAR (compressor.getReleaseCoefficient(), 0.99981f, 1.0e-5f);
    }
}

// Threshold and make-up move as one: for a note at any level, the gain it settles to along the knob's travel
// never rises more than 1 dB above the gains at two settings on either side, so automating the knob between any
// two settings keeps the note within their levels (a make-up that rose while the threshold had not yet reached a
// note lifted it by 2.4 dB in mid-travel). A loud note may dip a little further: past the table's middle the
// make-up gives back 0.4 dB more than the threshold takes, and the fast power's error ripples by about half a
// decibel as the threshold moves across the note.
TEST_F (CompressorTest, NoNoteSwellsOrSagsBetweenTwoKnobSettings)
{
    std::vector<float> knob;
    for (int step = 0; step <= 40; ++step)
        knob.push_back ((float) step / 40.0f);

    for (float levelDb = -46.0f; levelDb <= 0.0f; levelDb += 1.0f)
    {
        SCOPED_TRACE (levelDb);
        const float amplitude = std::pow (10.0f, levelDb / 20.0f);
        std::vector<float> gainDb;
        for (const float compression : knob)
        {
            params.set (ParamId::compCompression, compression);
            compressor.reset();
            auto samples = squareWave (9600, amplitude);
            run (samples);
            gainDb.push_back (toDb (std::abs (samples.back()) / amplitude));
        }

        for (size_t i = 1; i + 1 < knob.size(); ++i)
        {
            // The settings on either side that leave the least room: the lowest for a swell, the highest for a sag.
            const auto lowest = [] (auto from, auto to) { return *std::min_element (from, to); };
            const auto highest = [] (auto from, auto to) { return *std::max_element (from, to); };
            const auto before = gainDb.begin() + (std::ptrdiff_t) i, after = before + 1;
            const float swell = gainDb[i] - std::max (lowest (gainDb.begin(), before), lowest (after, gainDb.end()));
            const float sag = std::min (highest (gainDb.begin(), before), highest (after, gainDb.end())) - gainDb[i];
            EXPECT_LE (swell, 1.0f) << "compCompression " << knob[i];
            EXPECT_LE (sag, 1.25f) << "compCompression " << knob[i];
        }
    }
}

TEST_F (CompressorTest, SetUpTakesTheCurrentKnobAndTheNewRate)
{
    // A preset changed the knob before this compressor was bound: binding alone must pick it up.
    ParameterTreeHost loaded;
    loaded.set (ParamId::compCompression, 1.0f);
    ZkComp_I fresh;
    fresh.bindParameters (loaded.tree());
    fresh.prepare (96000.0);

    EXPECT_NEAR (toDb (fresh.getThreshold()), -40.3333f, 0.01f);
    EXPECT_NEAR (toDb (fresh.getMakeupGain()), 17.0f, 0.01f);
    EXPECT_NEAR (fresh.getAttackCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi / (96.0 * 30.0)),
                 1.0e-6);
    EXPECT_NEAR (fresh.getReleaseCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi / (96.0 * 700.0)),
                 1.0e-6);
}

TEST_F (CompressorTest, SignalAboveThresholdSettlesToTheCompressedGain)
{
    const float amplitude = 0.5f;
    auto samples = squareWave (48000, amplitude);
    run (samples);

    const float threshold = compressor.getThreshold();
    const double exact = compressor.getMakeupGain() * std::pow (amplitude / threshold, 1.0 / 5.6 - 1.0);
    const float settled = std::abs (samples.back()) / amplitude;

    // The per-sample power is an approximation: within half a decibel of the exact law.
    EXPECT_NEAR (toDb (settled), toDb ((float) exact), 0.5f);
    EXPECT_LT (settled, 0.3f);

    // Settled means steady: the last tenth of a second keeps that gain.
    for (size_t i = samples.size() - 4800; i < samples.size(); ++i)
        ASSERT_NEAR (std::abs (samples[i]) / amplitude, settled, 1.0e-4f) << i;
}

TEST_F (CompressorTest, SignalBelowThresholdGetsExactlyTheMakeup)
{
    std::vector<float> input ((size_t) 24000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.03f * (float) std::sin (0.05 * (double) i); // peak below the -26 dB threshold (0.05)

    auto samples = input;
    run (samples);

    const float makeup = compressor.getMakeupGain();
    ASSERT_GT (makeup, 1.5f);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ (samples[i], input[i] * makeup) << i;
}

TEST_F (CompressorTest, SwitchedOffLeavesTheBlockUntouched)
{
    params.set (ParamId::isCompOn, 0.0f);
    EXPECT_FALSE (compressor.isOn());

    const auto input = squareWave (4096, 0.9f);
    auto samples = input;
    run (samples);
    EXPECT_EQ (0, std::memcmp (samples.data(), input.data(), input.size() * sizeof (float)));
}

TEST_F (CompressorTest, KnobTurnedOnAnotherThreadNeverMixesTwoSettings)
{
    // At amplitude 0.1 the knob at 0 leaves the signal alone (threshold -8.3 dB, no make-up) and at 1
    // compresses it (threshold -40.3 dB, make-up 17 dB). Threshold and make-up glide together from one setting
    // to the other, through gains between about 1 and 1.45. A threshold from one setting with the make-up of
    // the other would give a gain of about 0.15 or 7.
    const float amplitude = 0.1f;
    auto settle = [&] (float compression)
    {
        params.set (ParamId::compCompression, compression);
        auto samples = squareWave (24000, amplitude);
        run (samples);
        return samples;
    };
    const float plainGain = std::abs (settle (0.0f).back()) / amplitude;
    const float compressedGain = std::abs (settle (1.0f).back()) / amplitude;
    ASSERT_EQ (plainGain, 1.0f);
    ASSERT_GT (std::abs (compressedGain - plainGain), 0.01f);

    {
        // Turns the knob back and forth until the block ends, also when an assertion ends it early.
        struct KnobTurner
        {
            ~KnobTurner()
            {
                stop = true;
                if (thread.joinable())
                    thread.join();
            }
            std::atomic<bool> stop { false };
            std::thread thread;
        } knob;
        knob.thread = std::thread (
            [&]
            {
            for (int turn = 0; ! knob.stop.load(); ++turn)
                params.set (ParamId::compCompression, (turn % 2 == 0) ? 1.0f : 0.0f);
        });

        for (int block = 0; block < 3000; ++block)
        {
            auto samples = squareWave (256, amplitude);
            float* channels[] = { samples.data() };
            compressor.process (channels, 256, 1);
            for (float s : samples)
            {
                const float gain = std::abs (s) / amplitude;
                ASSERT_TRUE (gain > 0.5f && gain < 2.0f) << "block " << block << " gain " << gain;
            }
        }
    }

    // Settled, each setting is exactly itself again.
    EXPECT_EQ (std::abs (settle (0.0f).back()) / amplitude, plainGain);
    EXPECT_EQ (std::abs (settle (1.0f).back()) / amplitude, compressedGain);
}

TEST_F (CompressorTest, SurvivesEveryRateEmptyAndLongBlocksAndNotANumber)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-2.0f, 2.0f);

    for (double rate : { 8000.0, 44100.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        compressor.prepare (rate);
        compressor.reset();

        float* none[] = { nullptr, nullptr };
        compressor.process (none, 0, 2);

        std::vector<float> left (10000), right (10000);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = noise (rng);
        left[5000] = std::numeric_limits<float>::quiet_NaN();
        float* channels[] = { left.data(), right.data() };
        compressor.process (channels, (int) left.size(), 2);

        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = noise (rng);
        compressor.process (channels, (int) left.size(), 2);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i])) << i;
            ASSERT_TRUE (std::isfinite (right[i])) << i;
        }
    }
}
} // namespace

// Both channels run in one sample loop: each comes out bit for bit as it does alone, on plucked guitar notes
// loud enough to compress, in blocks of awkward sizes.
TEST_F (CompressorTest, StereoChannelsComeOutAsEachAlone)
{
    params.set (ParamId::compCompression, 0.9f);
    compressor.prepare (44100.0);
    compressor.reset();
    std::vector<float> alone[2] = { torva::test::pluckedNotes (44100, 44100.0, 1),
                                    torva::test::pluckedNotes (44100, 44100.0, 2) };
    std::vector<float> together[2] = { alone[0], alone[1] };
    const auto input = alone[0];

    const int blockSizes[] = { 0, 1, 7, 256, 1000 };
    auto inAwkwardBlocks = [&] (const std::function<void (int start, int n)>& process)
    {
        for (int block = 0, start = 0; start < 44100; ++block)
        {
            const int n = std::min (blockSizes[block % 5], 44100 - start);
            process (start, n);
            start += n;
        }
    };
    inAwkwardBlocks (
        [&] (int start, int n)
        {
        float* channels[] = { together[0].data() + start, together[1].data() + start };
        compressor.process (channels, n, 2);
    });
    for (auto& channel : alone)
    {
        compressor.reset();
        inAwkwardBlocks (
            [&] (int start, int n)
            {
            float* channels[] = { channel.data() + start };
            compressor.process (channels, n, 1);
        });
    }

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (together[c].data(), alone[c].data(), sizeof (float) * alone[c].size()), 0)
            << "channel " << c;
    EXPECT_NE (together[0], input);
}

// The gains are worked out a chunk behind the envelopes and two at a time: every sample must still get exactly
// the one-sample form's gain (envelope step, then make-up times fastPower above the threshold), across chunk
// and block ends, odd block sizes and loud bursts far above the threshold.
TEST_F (CompressorTest, EverySampleGetsTheOneSampleGainBitForBit)
{
    for (const float compression : { 0.3f, 0.9f })
    {
        SCOPED_TRACE (compression);
        params.set (ParamId::compCompression, compression);
        compressor.prepare (44100.0);
        compressor.reset();

        auto input = torva::test::pluckedNotes (44100, 44100.0, 3);
        for (size_t i = 20000; i < 20100; ++i)
            input[i] *= 1.0e4f;
        auto output = input;
        const int blockSizes[] = { 0, 1, 3, 64, 65, 127, 256, 1000 };
        for (int block = 0, start = 0; start < (int) output.size(); ++block)
        {
            const int n = std::min (blockSizes[block % (int) std::size (blockSizes)], (int) output.size() - start);
            float* channels[] = { output.data() + start };
            compressor.process (channels, n, 1);
            start += n;
        }

        float env = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float a = std::abs (input[i]);
            env = a + (env - a) * (a > env ? compressor.getAttackCoefficient() : compressor.getReleaseCoefficient());
            float gain = compressor.getMakeupGain();
            if (env >= compressor.getThreshold())
                gain = compressor.getMakeupGain()
                       * (float) ZkComp_I::fastPower ((double) (env * compressor.getInverseThreshold()),
                                                      compressor.getExponent());
            ASSERT_EQ (output[i], input[i] * gain) << "sample " << i;
        }
    }
}
