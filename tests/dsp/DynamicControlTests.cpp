// Dynamic control: the crossover, weights and windows its two knobs set, telling rhythm from lead, a
// shrinking window, the restart a row switch asks for, the morph into the target parameters (by hand and
// by its timer), and robustness at every rate.
#include <gtest/gtest.h>

#include "../support/ParameterTreeHost.h"
#include "../support/TestHelpers.h"
#include "dsp/dynamiccontrol/ZkDynamicControl_I.h"
#include "dsp/filters/BiquadFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct DynamicControlTest : ::testing::Test
{
    DynamicControlTest()
    {
        dynamicControl.bindParameters (params.tree());
        dynamicControl.setParameterTree (&params.tree());
        dynamicControl.prepare (48000.0);
    }

    DynamicControlAnalyser& analyser() { return dynamicControl.getAnalyser(); }

    // A steady sine of the given RMS through the analyser, in blocks, as the processor feeds it; returns
    // the highest leadAmount seen after any block.
    float play (double frequency, double seconds, float rmsLevel = 0.1f)
    {
        const double rate = analyser().getSampleRate();
        const int total = (int) (seconds * rate);
        std::vector<float> block (256);
        float highest = 0.0f;
        for (int start = 0; start < total; start += 256)
        {
            const int n = std::min (256, total - start);
            for (int i = 0; i < n; ++i)
                block[(size_t) i] = rmsLevel * std::sqrt (2.0f)
                                    * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                        * (double) (position + i) / rate);
            position += n;
            if (dynamicControl.isOn() && dynamicControl.isAnalyserActive())
                analyser().process (block.data(), n);
            highest = std::max (highest, analyser().getLeadAmount());
        }
        return highest;
    }

    void startNextBlock() { analyser().process (nullptr, 0); }

    ParameterTreeHost params;
    ZkDynamicControl_I dynamicControl;
    long long position = 0;
};

TEST_F (DynamicControlTest, BalanceSetsCrossoverAndWeights)
{
    struct Case
    {
        float balance, crossoverHz, highWeight;
    };
    const Case cases[] = { { 0.0f, 700.0f, 2.0f }, { 0.5f, 600.0f, 2.75f }, { 1.0f, 500.0f, 3.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.balance);
        params.set (ParamId::dynBal, c.balance);
        startNextBlock();

        EXPECT_FLOAT_EQ (analyser().getCrossoverFrequency(), c.crossoverHz);
        EXPECT_FLOAT_EQ (analyser().getHighWeight(), c.highWeight);
        EXPECT_FLOAT_EQ (analyser().getLowWeight(), 2.0f);

        // The two bands are the cookbook low-pass and high-pass at the crossover with Q 0.707.
        for (int type : { (int) BiquadFilter::lowPass, (int) BiquadFilter::highPass })
        {
            BiquadFilter reference;
            reference.twoPiOverFs = twoPiOver (48000.0);
            reference.frequency = c.crossoverHz;
            reference.q = 0.707f;
            reference.type = type;
            reference.updateCoefficients();
            const auto& k = type == BiquadFilter::lowPass ? analyser().getLowPass() : analyser().getHighPass();
            EXPECT_FLOAT_EQ (k.b0, reference.b0);
            EXPECT_FLOAT_EQ (k.b1, reference.b1);
            EXPECT_FLOAT_EQ (k.b2, reference.b2);
            EXPECT_FLOAT_EQ (k.a1, reference.a1);
            EXPECT_FLOAT_EQ (k.a2, reference.a2);
        }
    }
}

TEST_F (DynamicControlTest, SmoothingSetsBothWindows)
{
    struct Case
    {
        float smoothing;
        int shortWindow, longWindow;
    };
    // 0.35 s to 0.55 s and 0.3 s to 1.8 s at 48 kHz.
    const Case cases[] = { { 0.0f, 16800, 14400 }, { 0.5f, 21600, 50400 }, { 1.0f, 26400, 86400 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.smoothing);
        params.set (ParamId::dynSmooth, c.smoothing);
        startNextBlock();
        EXPECT_EQ (analyser().getShortWindow(), c.shortWindow);
        EXPECT_EQ (analyser().getLongWindow(), c.longWindow);
    }
}

TEST_F (DynamicControlTest, HighNotesDriveLeadAmountUpLowOnesDownAndSilenceHoldsIt)
{
    params.set (ParamId::isDynOn[1], 1.0f);
    ASSERT_TRUE (dynamicControl.isAnalyserActive());

    play (2000.0, 1.2);
    EXPECT_GT (analyser().getLeadAmount(), 0.999f);

    play (2000.0, 2.0, 0.0f);
    EXPECT_GT (analyser().getLeadAmount(), 0.999f);

    play (100.0, 2.0);
    EXPECT_LT (analyser().getLeadAmount(), 0.001f);
}

TEST_F (DynamicControlTest, ShrinkingOrGrowingTheWindowsKeepsLeadAmountTrue)
{
    params.set (ParamId::isDynOn[0], 1.0f);
    params.set (ParamId::dynSmooth, 1.0f);
    play (2000.0, 2.5);
    ASSERT_GT (analyser().getLeadAmount(), 0.999f);

    // From 1.8 s to 0.3 s: the lead flags beyond the new window must leave the sum with it.
    params.set (ParamId::dynSmooth, 0.0f);
    const float highest = play (100.0, 1.5);
    EXPECT_LE (highest, 1.0f);
    EXPECT_LT (analyser().getLeadAmount(), 0.001f);

    // Growing keeps the measure where it was instead of diluting it with empty entries.
    play (2000.0, 1.0);
    ASSERT_GT (analyser().getLeadAmount(), 0.999f);
    params.set (ParamId::dynSmooth, 1.0f);
    startNextBlock();
    EXPECT_GT (analyser().getLeadAmount(), 0.999f);
    EXPECT_LE (play (2000.0, 2.0), 1.0f);
    EXPECT_GT (analyser().getLeadAmount(), 0.999f);
}

TEST_F (DynamicControlTest, RowSwitchRestartsTheAnalysisAtTheNextBlock)
{
    params.set (ParamId::isDynOn[0], 1.0f);
    play (2000.0, 1.2);
    ASSERT_GT (analyser().getLeadAmount(), 0.999f);

    // The switch arrives on this (message) thread; the audio thread's state is left to the audio thread.
    params.set (ParamId::isDynOn[4], 1.0f);
    EXPECT_GT (analyser().getLeadAmount(), 0.999f);
    startNextBlock();
    EXPECT_EQ (analyser().getLeadAmount(), 0.0f);

    // The last row off stops the analysis altogether.
    params.set (ParamId::isDynOn[0], 0.0f);
    EXPECT_TRUE (dynamicControl.isAnalyserActive());
    params.set (ParamId::isDynOn[4], 0.0f);
    EXPECT_FALSE (dynamicControl.isAnalyserActive());
}

TEST_F (DynamicControlTest, MorphWritesEnabledRowsBetweenRhythmAndLeadOnly)
{
    // Row 1 (volume_1, in dB) at its defaults -3 / +1; row 5 (odLevel) 0.5 / 0.8; row 0 (gain_1) stays off.
    params.set (ParamId::isDynOn[1], 1.0f);
    params.set (ParamId::isDynOn[5], 1.0f);
    params.set (ParamId::dynRhytmVal[0], 0.1f);
    params.set (ParamId::dynLeadVal[0], 0.9f);

    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { starting ? ++begun : ++ended; }
        int changes = 0, begun = 0, ended = 0;
    } gestures;
    auto* volume = params.tree().getParameter (ParamId::volume[0]);
    volume->addListener (&gestures);

    dynamicControl.applyMorph (0.5f);
    volume->removeListener (&gestures);

    EXPECT_NEAR (params.get (ParamId::volume[0]), -1.0f, 1.0e-5f);
    EXPECT_NEAR (volume->getValue(), (-1.0f + 12.0f) / 24.0f, 1.0e-4f);
    EXPECT_NEAR (params.get (ParamId::odLevel), 0.65f, 1.0e-6f);
    EXPECT_FLOAT_EQ (params.get (ParamId::gain[0]), 0.5f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (gestures.changes, 1);

    // Beyond the ends the morph holds at rhythm and lead.
    dynamicControl.applyMorph (-1.0f);
    EXPECT_NEAR (params.get (ParamId::volume[0]), -3.0f, 1.0e-5f);
    dynamicControl.applyMorph (2.0f);
    EXPECT_NEAR (params.get (ParamId::volume[0]), 1.0f, 1.0e-5f);
}

TEST_F (DynamicControlTest, TimerMorphsWhileOnAndLeavesTargetsAloneWhenOff)
{
    params.set (ParamId::isDynOn[1], 1.0f);
    params.set (ParamId::dynRhytmVal[0], 0.1f);
    params.set (ParamId::dynLeadVal[0], 0.9f);
    ASSERT_TRUE (dynamicControl.isTimerRunning());

    play (2000.0, 1.2);
    EXPECT_TRUE (torva::test::waitUntil ([&] { return std::abs (params.get (ParamId::volume[0]) - 1.0f) < 1.0e-5f; }));
    EXPECT_FLOAT_EQ (params.get (ParamId::gain[0]), 0.5f);

    params.set (ParamId::isDynControlOn, 0.0f);
    params.set (ParamId::volume[0], -5.0f);
    // Ticks of the morph timer, run here rather than waited for.
    for (int tick = 0; tick < 5; ++tick)
        dynamicControl.timerCallback();
    EXPECT_NEAR (params.get (ParamId::volume[0]), -5.0f, 1.0e-5f);
}

TEST_F (DynamicControlTest, SurvivesEveryRateEmptyBlocksAndNotANumber)
{
    params.set (ParamId::isDynOn[0], 1.0f);
    params.set (ParamId::dynSmooth, 1.0f);

    for (double rate : { 8000.0, 44100.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        dynamicControl.prepare (rate);
        EXPECT_GE (analyser().getShortCapacity(), (int) std::lround (0.55 * rate));
        EXPECT_GE (analyser().getLongCapacity(), (int) std::lround (1.8 * rate));
        EXPECT_EQ (analyser().getLongWindow(), (int) std::lround (1.8 * rate));

        startNextBlock();
        EXPECT_LE (play (1500.0, 2.0), 1.0f);
        EXPECT_GT (analyser().getLeadAmount(), 0.999f);

        std::vector<float> bad (300, 0.1f);
        bad[7] = std::numeric_limits<float>::quiet_NaN();
        analyser().process (bad.data(), (int) bad.size());
        EXPECT_TRUE (std::isfinite (analyser().getLeadAmount()));

        EXPECT_LE (play (1500.0, 0.5), 1.0f);
        EXPECT_TRUE (std::isfinite (analyser().getLeadAmount()));
        EXPECT_GT (analyser().getLeadAmount(), 0.0f);
    }
}
} // namespace
