// The tempo delay: echo positions, routing of the repeats, the spill-over tail and its timer, resets of the long
// lines, stability at full feedback, and robustness.
#include <gtest/gtest.h>

#include "../support/StageHarness.h"
#include "../support/TestHelpers.h"
#include "dsp/echo/ZkDelay_I.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using torva::test::noise;
using torva::test::peakIn;
using torva::test::impulse;

// A delay bound to the real parameter layout, given its settings, set up and reset as the processor does it.
struct BoundDelay : BoundStage<ZkDelay_I>
{
    BoundDelay (double sampleRate, ParameterSettings settings)
        : BoundStage (sampleRate, settings)
    {
    }

    // What the processor does for one block: run while on, run the tail while one is active.
    void runBlock (float* const* channels, int n, int numChannels, bool stereoInput = false)
    {
        if (stage.isOn())
            stage.process (channels, n, numChannels, false, stereoInput);
        else if (stage.isTailActive())
            stage.process (channels, n, numChannels, true, stereoInput);
    }

    void run (std::vector<float>& left, std::vector<float>& right, int numChannels, bool stereoInput = false)
    {
        runInBlocks (left, right, 512,
                     [&] (float* const* channels, int n) { runBlock (channels, n, numChannels, stereoInput); });
    }
};

} // namespace

// The echo of an impulse lands at rate * 60 / bpm * beats samples, interpolated between two samples when
// that is not whole; nothing else is added. The lines are sized when the delay is prepared, so the longest
// echo (four beats at 40 BPM: 6 s) must fit at every rate, also after a change of rate between two set-ups.
TEST (Delay, EchoLandsAtTheTempoDivision)
{
    struct Case
    {
        double firstRate; // prepared and run at this rate first
        double rate;
        float bpm;
        float divisionIndex;
        double echo;
    };
    const Case cases[] = {
        { 48000.0, 48000.0, 80.0f, 8.0f, 36000.0 },     // one beat at 80 BPM
        { 48000.0, 44100.0, 120.0f, 2.0f, 5512.5 },     // a sixteenth at 120 BPM
        { 48000.0, 192000.0, 40.0f, 14.0f, 1152000.0 }, // the longest echo
        { 8000.0, 384000.0, 40.0f, 14.0f, 2304000.0 },  { 384000.0, 8000.0, 40.0f, 14.0f, 48000.0 },
        { 96000.0, 22050.0, 40.0f, 14.0f, 132300.0 },
    };

    for (const auto& c : cases)
    {
        BoundDelay d (c.firstRate, { { ParamId::isDelayOn, 1.0f },
                                     { ParamId::isDelayMonoStereo, 0.0f },
                                     { ParamId::isDelayDigitalAnalog, 0.0f },
                                     { ParamId::delayLevel, 1.0f },
                                     { ParamId::delayFeedback, 0.0f },
                                     { ParamId::delayBpm, c.bpm },
                                     { ParamId::delayTimeDivision, c.divisionIndex } });
        auto before = noise (3000, 7u), beforeRight = before;
        d.run (before, beforeRight, 1);
        d.stage.prepare (c.rate);
        d.stage.reset();

        const int length = (int) c.echo + 100;
        auto left = impulse (length), right = left;
        d.run (left, right, 1);

        const int whole = (int) c.echo;
        const float fraction = (float) (c.echo - whole);
        EXPECT_NEAR (left[(size_t) whole], 1.0f - fraction, 1.0e-5f) << "rate " << c.rate;
        EXPECT_NEAR (left[(size_t) whole + 1], fraction, 1.0e-5f) << "rate " << c.rate;

        left[0] = left[(size_t) whole] = left[(size_t) whole + 1] = 0.0f;
        EXPECT_EQ (peakIn (left, 0, length), 0.0f) << "rate " << c.rate;
    }
}

// Where the first three repeats of an impulse sound, for both characters, both stereo modes, an impulse on
// either input and with or without stereo input. Digital repeats are also checked for their gain
// (feedback^exponent with feedback 0.7); analog ones are filtered and thickened, so only where they sound.
TEST (Delay, RepeatsFollowTheStereoRouting)
{
    struct Case
    {
        bool analog;
        bool pingPong;
        bool stereoInput;
        int inputChannel;
        const char* repeats; // side of repeats 1 to 3: L, R or - (none)
        int exponents[3];
    };
    const Case cases[] = {
        { false, false, false, 0, "LLL", { 0, 1, 2 } },
        { false, false, false, 1, "RRR", { 0, 1, 2 } },
        { false, true, false, 0, "LRL", { 0, 0, 1 } },
        { false, true, true, 0, "LRL", { 0, 0, 1 } },
        { false, true, true, 1, "---", { 0, 0, 0 } },
        { true, false, false, 0, "LLL", {} },
        { true, false, true, 1, "RRR", {} },
        { true, true, false, 0, "LRL", {} },
        { true, true, true, 0, "LRL", {} },
        { true, true, false, 1, "---", {} },
        { true, true, true, 1, "RLR", {} },
    };
    constexpr int echo = 4800; // a sixteenth at 150 BPM, 48 kHz

    for (const auto& c : cases)
    {
        BoundDelay d (48000.0, { { ParamId::isDelayOn, 1.0f },
                                 { ParamId::isDelayMonoStereo, c.pingPong ? 1.0f : 0.0f },
                                 { ParamId::isDelayDigitalAnalog, c.analog ? 1.0f : 0.0f },
                                 { ParamId::delayLevel, 1.0f },
                                 { ParamId::delayFeedback, 1.0f },
                                 { ParamId::delayBpm, 150.0f },
                                 { ParamId::delayTimeDivision, 2.0f } });

        std::vector<float> in[2] = { std::vector<float> (4 * echo, 0.0f), std::vector<float> (4 * echo, 0.0f) };
        in[c.inputChannel][0] = 1.0f;
        d.run (in[0], in[1], 2, c.stereoInput);

        for (int k = 1; k <= 3; ++k)
            for (int side = 0; side < 2; ++side)
            {
                const bool expected = c.repeats[k - 1] == (side == 0 ? 'L' : 'R');
                const float peak = peakIn (in[side], k * echo - 150, k * echo + 150);
                const auto where = testing::Message() << "analog " << c.analog << ", ping-pong " << c.pingPong
                                                      << ", stereo input " << c.stereoInput << ", input "
                                                      << c.inputChannel << ", repeat " << k << ", side " << side;
                if (! expected)
                    EXPECT_LT (peak, 1.0e-6f) << where;
                else if (c.analog)
                    EXPECT_GT (peak, 0.02f) << where;
                else
                    EXPECT_NEAR (in[side][(size_t) (k * echo)], std::pow (0.7f, (float) c.exponents[k - 1]), 1.0e-5f)
                        << where;
            }
    }
}

// Running, tail and idle: switching off with spill-over lets the repeats ring without taking new input (the
// input fades out of the lines over 10 ms), for the tail's length counted in samples processed, then they fade
// out; switching on during a tail fades the repeats out and clears the lines; without spill-over the repeats
// fade out and the delay stops. A tail begun on another thread (host automation) is counted the same way.
TEST (Delay, SpillOverTailRunsItsStatesOnTheAudioClock)
{
    BoundDelay d (48000.0, { { ParamId::isDelayOn, 1.0f },
                             { ParamId::isDelaySpillOverOn, 1.0f },
                             { ParamId::isDelayMonoStereo, 0.0f },
                             { ParamId::delayLevel, 1.0f },
                             { ParamId::delayFeedback, 1.0f },
                             { ParamId::delayBpm, 150.0f },
                             { ParamId::delayTimeDivision, 2.0f } });
    d.stage.tail.lengthMs = 250; // 12000 samples
    constexpr int echo = 4800, fade = 480;

    auto left = impulse (6000), right = left;
    d.run (left, right, 1);
    EXPECT_NEAR (left[echo], 1.0f, 1.0e-5f);

    // Tail: an old repeat still sounds, a new impulse passes dry but never comes back.
    d.params.set (ParamId::isDelayOn, 0.0f);
    ASSERT_TRUE (d.stage.isTailActive());
    left = impulse (9000, 1000);
    d.run (left, right, 1);
    EXPECT_EQ (left[1000], 1.0f);
    EXPECT_NEAR (left[2 * echo - 6000], 0.7f, 1.0e-5f);
    EXPECT_NEAR (left[3 * echo - 6000], 0.49f, 1.0e-5f);
    EXPECT_EQ (left[1000 + echo], 0.0f);
    EXPECT_TRUE (d.stage.tail.isActive());

    // 12000 samples after switching off the tail ends and fades out; the delay stops.
    left.assign (3584, 0.0f);
    d.run (left, right, 1);
    EXPECT_FALSE (d.stage.isTailActive());

    // Switching on during a tail: the repeats fade out, then the lines are cleared.
    d.params.set (ParamId::isDelayOn, 1.0f);
    left = noise (6000, 3u);
    d.run (left, right, 1);
    d.params.set (ParamId::isDelayOn, 0.0f);
    d.params.set (ParamId::isDelayOn, 1.0f);
    EXPECT_FALSE (d.stage.tail.isActive());
    left.assign (3 * echo, 0.0f);
    d.run (left, right, 1);
    EXPECT_GT (peakIn (left, 0, fade), 0.1f) << "the repeat fades rather than stops";
    EXPECT_EQ (peakIn (left, fade, 3 * echo), 0.0f);

    // No spill-over: the repeats fade out, then the delay stops.
    d.params.set (ParamId::isDelaySpillOverOn, 0.0f);
    d.params.set (ParamId::isDelayOn, 0.0f);
    EXPECT_FALSE (d.stage.tail.isActive());
    EXPECT_TRUE (d.stage.isTailActive()) << "still fading";
    left.assign (fade, 0.0f);
    d.run (left, right, 1);
    EXPECT_FALSE (d.stage.isTailActive());

    // A tail begun on another thread ends after its samples too.
    d.params.set (ParamId::isDelaySpillOverOn, 1.0f);
    std::thread automation (
        [&d]
        {
        d.params.set (ParamId::isDelayOn, 1.0f);
        d.params.set (ParamId::isDelayOn, 0.0f);
    });
    automation.join();
    EXPECT_TRUE (d.stage.isTailActive());
    left.assign (12000 + 2 * 512, 0.0f);
    d.run (left, right, 1);
    EXPECT_FALSE (d.stage.isTailActive());
}

// A reset clears only the history the current echo time reaches; when the echo time later reaches further back,
// the older history is cleared first. The output must be exactly that of a delay whose lines were wiped whole.
TEST (Delay, PartialResetSoundsLikeAFullClear)
{
    const ParameterSettings settings { { ParamId::isDelayOn, 1.0f },
                                       { ParamId::isDelayMonoStereo, 0.0f },
                                       { ParamId::isDelayDigitalAnalog, 1.0f },
                                       { ParamId::delayLevel, 1.0f },
                                       { ParamId::delayFeedback, 0.5f },
                                       { ParamId::delayBpm, 40.0f },
                                       { ParamId::delayTimeDivision, 14.0f } };
    BoundDelay used (48000.0, settings);
    BoundDelay fresh (48000.0, settings);

    // Fill the used delay's lines far back, then reset it at the shortest echo time.
    auto left = noise (7 * 48000, 1u), right = noise (7 * 48000, 2u);
    used.run (left, right, 2);

    for (auto* d : { &used, &fresh })
    {
        d->params.set (ParamId::delayBpm, 180.0f);
        d->params.set (ParamId::delayTimeDivision, 0.0f);
        d->stage.reset();
        d->params.set (ParamId::delayBpm, 40.0f);
        d->params.set (ParamId::delayTimeDivision, 14.0f);
    }

    const auto inLeft = noise (7 * 48000, 3u), inRight = noise (7 * 48000, 4u);
    auto usedLeft = inLeft, usedRight = inRight, freshLeft = inLeft, freshRight = inRight;
    used.run (usedLeft, usedRight, 2);
    fresh.run (freshLeft, freshRight, 2);
    EXPECT_TRUE (usedLeft == freshLeft);
    EXPECT_TRUE (usedRight == freshRight);
}

// Analog repeats at full feedback: each pass gains at most 0.7 * 1.2 (clean plus modulated tap), and the
// filters take away the rest, so a burst dies away in every stereo mode instead of building up.
TEST (Delay, AnalogAtFullFeedbackStaysBounded)
{
    for (bool pingPong : { false, true })
        for (bool stereoInput : { false, true })
        {
            BoundDelay d (48000.0, { { ParamId::isDelayOn, 1.0f },
                                     { ParamId::isDelayMonoStereo, pingPong ? 1.0f : 0.0f },
                                     { ParamId::isDelayDigitalAnalog, 1.0f },
                                     { ParamId::delayLevel, 1.0f },
                                     { ParamId::delayFeedback, 1.0f },
                                     { ParamId::delayBpm, 180.0f },
                                     { ParamId::delayTimeDivision, 2.0f } });

            auto left = noise (60 * 48000, 11u), right = noise (60 * 48000, 12u);
            std::fill (left.begin() + 24000, left.end(), 0.0f);
            std::fill (right.begin() + 24000, right.end(), 0.0f);
            d.run (left, right, 2, stereoInput);

            const float early = std::max (peakIn (left, 0, 48000), peakIn (right, 0, 48000));
            const float late = std::max (peakIn (left, 59 * 48000, 60 * 48000), peakIn (right, 59 * 48000, 60 * 48000));
            EXPECT_LT (late, 0.01f * early) << "ping-pong " << pingPong << ", stereo input " << stereoInput;
        }
}

// Every rate from 8 to 384 kHz, set up one after the other without a reset, empty blocks, both characters and
// not-a-number input: nothing runs outside the lines, and a reset brings finite output back.
TEST (Delay, SurvivesEveryRateEmptyBlocksAndNotANumber)
{
    for (float analog : { 0.0f, 1.0f })
    {
        BoundDelay d (48000.0, { { ParamId::isDelayOn, 1.0f },
                                 { ParamId::isDelayDigitalAnalog, analog },
                                 { ParamId::delayLevel, 1.0f },
                                 { ParamId::delayFeedback, 1.0f },
                                 { ParamId::delayBpm, 40.0f },
                                 { ParamId::delayTimeDivision, 14.0f } });

        for (double rate : { 8000.0, 384000.0, 96000.0, 44100.0 })
        {
            d.stage.prepare (rate);
            for (int block : { 0, 1, 333, 2048 })
                ASSERT_TRUE (keepsNoiseFinite (block, 9u,
                                               [&] (float* const* channels, int n) {
                    d.stage.process (channels, n, 2, false, true);
                })) << rate
                    << " block " << block;
        }

        std::vector<float> left (512, std::numeric_limits<float>::quiet_NaN()), right = left;
        d.run (left, right, 2);
        d.stage.reset();

        left = noise (48000, 5u);
        right = left;
        d.run (left, right, 2);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]));
    }
}
