// The tuner's pitch detector: accuracy over rates and strings, what counts as no pitch, the set-up by rate,
// the page and mute flags, clearing, and robustness to block sizes and bad input.
#include <gtest/gtest.h>

#include "../support/ParameterTreeHost.h"
#include "dsp/tuner/ZkTuner.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr float minus20dBFS = 0.1f;
constexpr float minus70dBFS = 0.000316f;

double centsBetween (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}

// Feeds a continuous sine in blocks and returns the reading after each completed analysis window.
std::vector<double> readingsPerWindow (ZkTuner& tuner, double fs, double frequency, float amplitude, int windows,
                                       int blockSize = 512)
{
    const long long span = (long long) tuner.getDecimation() * tuner.getWindowSize();
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    float* channels[] = { left.data(), right.data() };
    std::vector<double> readings;

    for (long long fed = 0; (int) readings.size() < windows; fed += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Half in each channel: the tuner hears their sum.
            const auto x = (float) (0.5 * amplitude * std::sin (2.0 * pi * frequency * (double) (fed + i) / fs));
            left[(size_t) i] = x;
            right[(size_t) i] = x;
        }
        tuner.analyse (channels, blockSize, 2);
        if ((fed + blockSize) / span > fed / span)
            readings.push_back (tuner.getDetectedFrequency());
    }
    return readings;
}

// The first window holds the anti-alias filter's start; the readings after it must all be right.
void expectSteadyReadings (const std::vector<double>& readings, double frequency, double toleranceCents)
{
    for (size_t w = 1; w < readings.size(); ++w)
    {
        SCOPED_TRACE ("window " + std::to_string (w + 1));
        EXPECT_NEAR (centsBetween (readings[w], frequency), 0.0, toleranceCents) << "read " << readings[w] << " Hz";
    }
}
} // namespace

TEST (TunerPitch, ReadsStringsWithinOneCentAtEveryRate)
{
    for (const double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const double frequency : { 82.41, 110.0, 329.63 })
        {
            SCOPED_TRACE (std::to_string (frequency) + " Hz at " + std::to_string (fs) + " Hz");
            ZkTuner tuner;
            tuner.prepare (fs, 2048);
            expectSteadyReadings (readingsPerWindow (tuner, fs, frequency, minus20dBFS, 4), frequency, 1.0);
        }
}

// The anti-alias pass band must keep its width at high rates, where a fixed transition width would close it.
TEST (TunerPitch, HighNotesReachTheDetectorAtHighRates)
{
    for (const double fs : { 48000.0, 176400.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (fs);
        ZkTuner tuner;
        tuner.prepare (fs, 2048);
        ASSERT_GT (tuner.getNumAntiAliasSections(), 0);
        expectSteadyReadings (readingsPerWindow (tuner, fs, 1000.0, minus20dBFS, 4), 1000.0, 1.0);
    }
}

TEST (TunerPitch, ReportsNoPitchOutsideItsRange)
{
    struct Case
    {
        const char* what;
        double fs, frequency;
        float amplitude;
    };
    const Case cases[] = {
        { "below the level gate", 48000.0, 110.0, minus70dBFS },
        { "silence", 48000.0, 110.0, 0.0f },
        { "above 1400 Hz", 48000.0, 1500.0, minus20dBFS },
        { "above 1400 Hz at 96 kHz", 96000.0, 1500.0, minus20dBFS },
        { "below 26 Hz", 48000.0, 20.0, minus20dBFS },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZkTuner tuner;
        tuner.prepare (c.fs, 2048);
        for (const double reading : readingsPerWindow (tuner, c.fs, c.frequency, c.amplitude, 3))
            EXPECT_EQ (reading, ZkTuner::noPitch);
    }
}

// The lag range covers two periods of the lowest pitch but never more than the window.
TEST (TunerSetUp, FollowsTheRate)
{
    struct Case
    {
        double fs;
        int decimation, windowSize, fftOrder;
        double analysisRate;
        int lagCount;
    };
    const Case cases[] = {
        { 44100.0, 6, 1024, 11, 7350.0, 567 },     { 48000.0, 6, 1024, 11, 8000.0, 617 },
        { 88200.0, 6, 1024, 11, 14700.0, 1024 },   { 96000.0, 12, 2048, 12, 8000.0, 617 },
        { 384000.0, 12, 2048, 12, 32000.0, 2048 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        ZkTuner tuner;
        tuner.prepare (c.fs, 512);
        EXPECT_EQ (tuner.getDecimation(), c.decimation);
        EXPECT_EQ (tuner.getWindowSize(), c.windowSize);
        EXPECT_EQ (tuner.getFftOrder(), c.fftOrder);
        EXPECT_DOUBLE_EQ (tuner.getAnalysisRate(), c.analysisRate);
        EXPECT_EQ (tuner.getLagCount(), c.lagCount);
    }
}

// The processor's first prepareToPlay (48000, 1) skips the set-up: the constructor's must carry a host
// block, and a block longer than the copy buffer is taken in pieces (the sanitizer build checks bounds).
TEST (TunerBlocks, ConstructionSetUpAndLongBlocksWork)
{
    ZkTuner unprepared;
    expectSteadyReadings (readingsPerWindow (unprepared, 48000.0, 110.0, minus20dBFS, 3, 512), 110.0, 1.0);

    ZkTuner smallBuffer;
    smallBuffer.prepare (48000.0, 64);
    expectSteadyReadings (readingsPerWindow (smallBuffer, 48000.0, 110.0, minus20dBFS, 3, 10000), 110.0, 1.0);

    float sample = 0.0f;
    float* channels[] = { &sample, nullptr };
    smallBuffer.analyse (channels, 0, 2);
    smallBuffer.analyse (channels, 1, 2);
    smallBuffer.analyse (nullptr, 16, 1);
}

TEST (TunerBlocks, RecoversFromNotANumber)
{
    ZkTuner tuner;
    std::vector<float> bad (512, std::numeric_limits<float>::quiet_NaN());
    bad[100] = std::numeric_limits<float>::infinity();
    float* channels[] = { bad.data() };
    tuner.analyse (channels, 512, 1);

    const auto readings = readingsPerWindow (tuner, 48000.0, 110.0, minus20dBFS, 3);
    EXPECT_NEAR (centsBetween (readings.back(), 110.0), 0.0, 1.0);
}

// Leftovers of a loud note must not reach the next window after a reset or a return to the tuner page.
TEST (TunerBlocks, ResetAndActivationClearTheBuffers)
{
    for (const bool byActivation : { false, true })
    {
        SCOPED_TRACE (byActivation ? "activation" : "reset");
        ParameterTreeHost fixture;
        ZkTuner tuner;
        fixture.set (ParamId::fxVisible, 0.0f);
        tuner.bindParameters (fixture.tree());

        // Half a window of a loud note...
        const int span = tuner.getDecimation() * tuner.getWindowSize();
        std::vector<float> block ((size_t) span / 2);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.5f * (float) std::sin (2.0 * pi * 110.0 * (double) i / 48000.0);
        float* channels[] = { block.data() };
        tuner.analyse (channels, (int) block.size(), 1);

        if (byActivation)
        {
            fixture.set (ParamId::fxVisible, 1.0f);
            fixture.set (ParamId::fxVisible, 0.0f);
        }
        else
        {
            tuner.reset();
        }

        // ...then silence until the window completes: nothing of the note may be left to read.
        std::fill (block.begin(), block.end(), 0.0f);
        for (int i = 0; i < 2; ++i)
            tuner.analyse (channels, (int) block.size(), 1);
        EXPECT_EQ (tuner.getDetectedFrequency(), ZkTuner::noPitch);
    }
}

// The tuner page is `fxVisible` truncated to 0, the same test the processor uses for its page.
TEST (TunerFlags, FollowThePageAndMuteParameters)
{
    ParameterTreeHost fixture;
    ZkTuner tuner;
    tuner.bindParameters (fixture.tree());
    EXPECT_FALSE (tuner.isActive()); // home page by default
    EXPECT_TRUE (tuner.isMuted());

    struct Step
    {
        float fxVisible;
        bool active;
    };
    for (const auto& step : { Step { 0.0f, true }, Step { 0.5f, true }, Step { 0.99f, true }, Step { 1.0f, false },
                              Step { 2.0f, false }, Step { 0.01f, true }, Step { 3.0f, false } })
    {
        fixture.set (ParamId::fxVisible, step.fxVisible);
        EXPECT_EQ (tuner.isActive(), step.active) << "fxVisible " << step.fxVisible;
    }

    fixture.set (ParamId::isTunerMuted, 0.0f);
    EXPECT_FALSE (tuner.isMuted());
    fixture.set (ParamId::isTunerMuted, 1.0f);
    EXPECT_TRUE (tuner.isMuted());

    // Binding again (after a state restore) takes the current values, which raised no notification.
    ZkTuner rebound;
    fixture.set (ParamId::fxVisible, 0.0f);
    fixture.set (ParamId::isTunerMuted, 0.0f);
    rebound.bindParameters (fixture.tree());
    EXPECT_TRUE (rebound.isActive());
    EXPECT_FALSE (rebound.isMuted());
}
