// Chorus and phaser: where in the chain they work, their steady state, the phaser's notches, switching on from
// another thread, and robustness.
#include <gtest/gtest.h>

#include "../support/StageHarness.h"
#include "../support/TestHelpers.h"
#include "dsp/modulation/ZkChorus_I.h"
#include "dsp/modulation/ZkPhaser_I.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <random>
#include <thread>
#include <vector>

namespace
{
using torva::test::noise;

constexpr double pi = 3.141592653589793;

template <typename Stage>
struct StageNames;

template <>
struct StageNames<ZkChorus_I>
{
    static constexpr const char* on = ParamId::isChorusOn;
    static constexpr const char* placement = ParamId::isChorusMonoStereo;
    static constexpr const char* level = ParamId::chorusLevel;
    static constexpr const char* depth = ParamId::chorusDepth;
};

template <>
struct StageNames<ZkPhaser_I>
{
    static constexpr const char* on = ParamId::isPhaserOn;
    static constexpr const char* placement = ParamId::isPhaserMonoStereo;
    static constexpr const char* level = ParamId::phaserLevel;
    static constexpr const char* depth = ParamId::phaserDepth;
};

// Runs the stage over two channels in blocks at one stage point.
template <typename Stage>
void run (Stage& stage, std::vector<float>& left, std::vector<float>& right, int numChannels, int point,
          int block = 256)
{
    runInBlocks (left, right, block,
                 [&] (float* const* channels, int n) { stage.process (channels, n, numChannels, point); });
}

// On or off, the placement value, and whether each of the three stage points does the work.
struct PlacementCase
{
    bool on;
    float placement;
    bool worksAt[3];
};

const PlacementCase placementCases[] = {
    { true, 0.0f, { true, false, false } },   { true, 1.0f, { false, true, false } },
    { true, 2.0f, { false, false, true } },   { true, 1.7f, { false, true, false } },
    { false, 1.0f, { false, false, false } },
};

template <typename Stage>
void checkPlacement()
{
    using Names = StageNames<Stage>;
    for (const auto& c : placementCases)
        for (int point = 0; point < 3; ++point)
        {
            BoundStage<Stage> s;
            s.params.set (Names::on, c.on ? 1.0f : 0.0f);
            s.params.set (Names::placement, c.placement);

            const auto input = noise (4096, 7u);
            auto left = input, right = input;
            run (s.stage, left, right, 2, point);

            const bool untouched = left == input && right == input;
            EXPECT_EQ (untouched, ! c.worksAt[point])
                << "on " << c.on << ", placement " << c.placement << ", point " << point;
        }
}

float settledValue (const std::vector<float>& v)
{
    return v.back();
}
} // namespace

// The processor calls both effects at all three points; each works only at the point its placement value
// selects (truncated), and leaves the block bit for bit alone everywhere else and when switched off.
TEST (Chorus, WorksOnlyAtItsSelectedPointAndWhileOn)
{
    checkPlacement<ZkChorus_I>();
}
TEST (Phaser, WorksOnlyAtItsSelectedPointAndWhileOn)
{
    checkPlacement<ZkPhaser_I>();
}

// A constant input settles to (voices * wet + dry) * output gain: three voices in mono, two plus the cross
// gain per side in stereo. The levels probe the two thresholds of the level mapping; they go through the
// parameter, whose 0.01 grid delivers 0.2 and 0.3 a hair below the thresholds (0.199999988, 0.299999982).
TEST (Chorus, SettlesOnConstantInputWithTheLevelGains)
{
    struct Case
    {
        float level, dry, wet, out;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.1f, 1.0f },
        { 0.19f, 1.0f, 0.271f, 1.0f },
        { 0.2f, 0.8912509f, 0.28f, 1.0f },
        { 0.29f, 0.8462526f, 0.361f, 1.0f },
        { 0.3f, 0.8413951f, 0.37f, 0.9225714f },
        { 1.0f, 0.5623413f, 1.0f, 0.6683439f },
    };
    constexpr float dc = 0.25f;
    constexpr float cross = 0.25118864f;

    for (const auto& c : cases)
    {
        BoundStage<ZkChorus_I> s;
        s.params.set (ParamId::isChorusOn, 1.0f);
        s.params.set (ParamId::isChorusMonoStereo, 2.0f);
        s.params.set (ParamId::chorusLevel, c.level);

        std::vector<float> left (9600, dc), right (9600, dc);
        run (s.stage, left, right, 2, 2);
        EXPECT_NEAR (settledValue (left), ((2.0f + cross) * c.wet + c.dry) * c.out * dc, 1.0e-4f)
            << "level " << c.level;
        EXPECT_NEAR (settledValue (right), ((2.0f + cross) * c.wet + c.dry) * c.out * dc, 1.0e-4f)
            << "level " << c.level;

        // One processed channel: the voices are summed into channel 0; channel 1 keeps what it held.
        BoundStage<ZkChorus_I> mono;
        mono.params.set (ParamId::isChorusOn, 1.0f);
        mono.params.set (ParamId::chorusLevel, c.level);
        std::vector<float> only (9600, dc), spare (9600, -3.0f);
        run (mono.stage, only, spare, 1, 0);
        EXPECT_NEAR (settledValue (only), (3.0f * c.wet + c.dry) * c.out * dc, 1.0e-4f) << "level " << c.level;
        EXPECT_EQ (spare, std::vector<float> (9600, -3.0f));
    }
}

// At DC every all-pass section inverts, six of them pass the signal unchanged: (1 + mix) * gain.
TEST (Phaser, SettlesOnConstantInputWithTheLevelGains)
{
    struct Case
    {
        float level, gain;
    };
    const Case cases[] = { { 0.0f, 1.0f }, { 0.5f, 1.5f }, { 1.0f, 2.0f * 0.7943282f } };
    constexpr float dc = 0.25f;

    for (const auto& c : cases)
    {
        BoundStage<ZkPhaser_I> s;
        s.params.set (ParamId::isPhaserOn, 1.0f);
        s.params.set (ParamId::isPhaserMonoStereo, 2.0f);
        s.params.set (ParamId::phaserLevel, c.level);

        std::vector<float> left (48000, dc), right (48000, dc);
        run (s.stage, left, right, 2, 2);
        EXPECT_NEAR (settledValue (left), c.gain * dc, 1.0e-4f) << "level " << c.level;
        EXPECT_NEAR (settledValue (right), c.gain * dc, 1.0e-4f) << "level " << c.level;
    }
}

// Depth 0 holds the corners at 1600 Hz (left) and 1800 Hz (right). Six sections turn the phase by 3 pi in
// total at the corner and by pi and 5 pi where tan(pi f / fs) = tan(pi fc / fs) * tan(pi/12 or 5 pi/12);
// at full level the all-pass output cancels the dry signal there.
TEST (Phaser, NotchesSitAtTheCornerPhasesAtDepthZero)
{
    constexpr double fs = 48000.0;
    auto notch = [] (double corner, double halfAngle)
    { return std::atan (std::tan (pi * corner / fs) * std::tan (halfAngle)) * fs / pi; };

    auto gainAt = [] (double frequency, int channel)
    {
        BoundStage<ZkPhaser_I> s (fs);
        s.params.set (ParamId::isPhaserOn, 1.0f);
        s.params.set (ParamId::isPhaserMonoStereo, 2.0f);
        s.params.set (ParamId::phaserLevel, 1.0f);
        s.params.set (ParamId::phaserDepth, 0.0f);

        std::vector<float> left (24000), right (24000);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = (float) std::sin (2.0 * pi * frequency * (double) i / fs);
        run (s.stage, left, right, 2, 2);

        const auto& out = channel == 0 ? left : right;
        double sum = 0.0;
        for (size_t i = 12000; i < out.size(); ++i)
            sum += (double) out[i] * out[i];
        return std::sqrt (sum / 12000.0) / std::sqrt (0.5);
    };

    for (int channel = 0; channel < 2; ++channel)
    {
        const double corner = channel == 0 ? 1600.0 : 1800.0;
        for (double f : { notch (corner, pi / 12.0), corner, notch (corner, 5.0 * pi / 12.0) })
            EXPECT_LT (gainAt (f, channel), 0.01) << "channel " << channel << " at " << f << " Hz";
        EXPECT_GT (gainAt (1.3 * corner, channel), 0.3) << "channel " << channel << " between notches";
    }
}

// The coefficient is computed exactly every samplesPerCoefficient samples and follows its slope in between
// (counted across blocks, so any block sizes give the same output): on plucked guitar notes at the fastest,
// deepest sweep, and across a jump of depth, the result stays within 3e-4 of computing it at every sample, at
// every rate (7e-5 at 48 kHz; holding it unchanged in between would be 40 times further off).
TEST (Phaser, ExactCoefficientEveryFewSamplesStaysCloseToEverySample)
{
    struct Case
    {
        double rate;
        int samplesPerCoefficient;
    };
    for (const Case c :
         { Case { 8000.0, 1 }, Case { 44100.0, 7 }, Case { 48000.0, 8 }, Case { 96000.0, 16 }, Case { 384000.0, 64 } })
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate));
        auto makePhaser = [&c] (int samplesPerCoefficient)
        {
            auto s = std::make_unique<BoundStage<ZkPhaser_I>> (c.rate, ParameterSettings {
                                                                           { ParamId::isPhaserOn, 1.0f },
                                                                           { ParamId::isPhaserMonoStereo, 2.0f },
                                                                           { ParamId::phaserLevel, 1.0f },
                                                                           { ParamId::phaserRate, 1.0f },
                                                                           { ParamId::phaserDepth, 1.0f } });
            EXPECT_EQ (s->stage.samplesPerCoefficient, c.samplesPerCoefficient);
            s->stage.samplesPerCoefficient = samplesPerCoefficient;
            return s;
        };
        auto renewed = makePhaser (c.samplesPerCoefficient), everySample = makePhaser (1),
             oddBlocks = makePhaser (c.samplesPerCoefficient);

        const int length = (int) (2.0 * c.rate);
        const auto left = torva::test::pluckedNotes (length, c.rate, 1),
                   right = torva::test::pluckedNotes (length, c.rate, 2);
        auto renewedLeft = left, renewedRight = right, everyLeft = left, everyRight = right;
        auto oddLeft = left, oddRight = right;

        // The first second at no depth, the next at full depth: the sweep jumps at the change.
        auto runHalf =
            [&] (BoundStage<ZkPhaser_I>& s, std::vector<float>& l, std::vector<float>& r, int half, int block)
        {
            std::vector<float> partL (l.begin() + half * length / 2, l.begin() + (half + 1) * length / 2);
            std::vector<float> partR (r.begin() + half * length / 2, r.begin() + (half + 1) * length / 2);
            run (s.stage, partL, partR, 2, 2, block);
            std::copy (partL.begin(), partL.end(), l.begin() + half * length / 2);
            std::copy (partR.begin(), partR.end(), r.begin() + half * length / 2);
        };
        for (int half = 0; half < 2; ++half)
        {
            for (auto* s : { renewed.get(), everySample.get(), oddBlocks.get() })
                s->params.set (ParamId::phaserDepth, half == 0 ? 0.0f : 1.0f);
            runHalf (*renewed, renewedLeft, renewedRight, half, 256);
            runHalf (*everySample, everyLeft, everyRight, half, 256);
            runHalf (*oddBlocks, oddLeft, oddRight, half, 37);
        }

        float largestDeviation = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            largestDeviation = std::max ({ largestDeviation, std::abs (renewedLeft[i] - everyLeft[i]),
                                           std::abs (renewedRight[i] - everyRight[i]) });
        EXPECT_LT (largestDeviation, 3.0e-4f);
        EXPECT_EQ (oddLeft, renewedLeft);
        EXPECT_EQ (oddRight, renewedRight);
    }
}

// The sections run skewed in time within each block and are emptied at its end: any block size, down to
// blocks shorter than the chain of six sections, gives the same output, sweep and all.
TEST (Phaser, BlockSizeDoesNotChangeTheOutputBitForBit)
{
    for (double rate : { 8000.0, 48000.0, 384000.0 })
        for (int channels : { 2, 1 })
        {
            const int n = (int) (rate * 0.25);
            auto outputFor = [&] (int block)
            {
                BoundStage<ZkPhaser_I> s (rate, ParameterSettings { { ParamId::isPhaserOn, 1.0f },
                                                                    { ParamId::isPhaserMonoStereo, 2.0f },
                                                                    { ParamId::phaserLevel, 0.8f },
                                                                    { ParamId::phaserRate, 1.0f },
                                                                    { ParamId::phaserDepth, 1.0f } });
                auto left = torva::test::pluckedNotes (n, rate, 11u), right = noise (n, 12u);
                run (s.stage, left, right, channels, 2, block);
                if (channels == 2)
                    left.insert (left.end(), right.begin(), right.end());
                return left;
            };
            const auto reference = outputFor (1);
            for (int block : { 3, 5, 6, 64, 65, 1000 })
                EXPECT_TRUE (outputFor (block) == reference)
                    << "rate " << rate << ", " << channels << " channels, block " << block;
        }
}

// Switching on clears the line, also when the switch comes from another thread (host automation): the next
// block starts from silence, so with depth 0 nothing but the dry signal comes out for the first 20.6 ms.
TEST (Chorus, SwitchingOnFromAnotherThreadClearsTheLineByTheNextBlock)
{
    BoundStage<ZkChorus_I> s;
    s.params.set (ParamId::isChorusOn, 1.0f);
    s.params.set (ParamId::chorusDepth, 0.0f);
    s.params.set (ParamId::chorusLevel, 1.0f);

    auto left = noise (9600, 3u), right = left;
    run (s.stage, left, right, 1, 0);

    std::thread automation (
        [&s]
        {
        s.params.set (ParamId::isChorusOn, 0.0f);
        s.params.set (ParamId::isChorusOn, 1.0f);
    });
    automation.join();

    const auto input = noise (960, 4u);
    left = input;
    run (s.stage, left, right, 1, 0);

    const float dry = 0.5623413f * 0.6683439f;
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (left[i], input[i] * dry, 1.0e-6f) << "sample " << i;
}

// Every rate from 8 to 384 kHz, a drop of rate without a reset, empty blocks and not-a-number input: nothing
// runs outside its memory (the sanitizer build checks), and a reset brings finite output back.
template <typename Stage>
void checkRobustness()
{
    using Names = StageNames<Stage>;
    BoundStage<Stage> s;
    s.params.set (Names::on, 1.0f);
    s.params.set (Names::placement, 2.0f);
    s.params.set (Names::level, 1.0f);
    s.params.set (Names::depth, 1.0f);

    for (double rate : { 8000.0, 384000.0, 96000.0, 44100.0 })
    {
        s.stage.prepare (rate);
        for (int block : { 0, 1, 333, 2048 })
            ASSERT_TRUE (keepsNoiseFinite (block, 9u,
                                           [&] (float* const* channels, int n) {
                s.stage.process (channels, n, 2, 2);
            })) << "rate "
                << rate << " block " << block;
    }

    std::vector<float> left (512, std::numeric_limits<float>::quiet_NaN()), right = left;
    float* channels[] = { left.data(), right.data() };
    s.stage.process (channels, 512, 2, 2);
    s.stage.reset();

    left = noise (4096, 5u);
    right = left;
    run (s.stage, left, right, 2, 2);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]));
}

TEST (Chorus, SurvivesEveryRateEmptyBlocksAndNotANumber)
{
    checkRobustness<ZkChorus_I>();
}
TEST (Phaser, SurvivesEveryRateEmptyBlocksAndNotANumber)
{
    checkRobustness<ZkPhaser_I>();
}
