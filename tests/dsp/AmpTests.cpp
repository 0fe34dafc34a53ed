// The amplifier stage: tone-stack figures, the conditioning ramp, channel switching, parameter changes from
// other threads, and robustness at every rate, gain and block size.
#include <gtest/gtest.h>

#include "../support/TestHelpers.h"
#include "../support/StageHarness.h"
#include "dsp/amp/ZkAmp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A plucked-string-like test signal: decaying harmonics with some noise, at the given peak.
std::vector<float> guitarLike (int n, double fs, float peak, unsigned seed)
{
    // A fixed seed makes the signal the same on every run, so tests that compare two outputs of
    // one input can demand equality.
    std::mt19937 rng (seed);
    // The noise has a standard deviation of 0.01 and is scaled by peak, so it stays at about one
    // percent of the signal's level.
    std::normal_distribution<float> hiss (0.0f, 0.01f);
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        double s = 0.0;
        // Six harmonics of 110 Hz at amplitudes 1/h. Their amplitudes sum to at most about 2.45,
        // so 0.6 times that lets a sample reach about 1.47 times peak: peak sets the scale, not a
        // hard ceiling.
        for (int h = 1; h <= 6; ++h)
            s += std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * h * t) / h;
        // The exp(-3t) envelope decays like a plucked note: after one second the harmonics are at
        // about 5 percent of their start.
        v[(size_t) i] = peak * (float) (0.6 * s * std::exp (-3.0 * t)) + peak * hiss (rng);
    }
    return v;
}

bool allFinite (const std::vector<float>& v)
{
    // An empty vector counts as finite.
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}

float peakOf (const std::vector<float>& v)
{
    // Starting at zero makes an empty vector's peak 0.
    float p = 0.0f;
    for (float x : v)
        p = std::max (p, std::abs (x));
    return p;
}

std::string captureStdout (const std::function<void()>& action)
{
    return torva::test::captureLogOutput (action);
}
} // namespace

// Both embedded models must be present straight after construction, before any prepare.
TEST (AmpStage, EmbeddedModelsLoadAtConstruction)
{
    ZkAmp amp;
    EXPECT_TRUE (amp.isModelLoaded (1));
    EXPECT_TRUE (amp.isModelLoaded (2));
}

TEST (AmpStage, VolumeSettlesOnLevelPlusOffsetAndReachesOnePercentIn50ms)
{
    struct Case
    {
        int channel;
        float volumeDb;
        float expectedGain;
    };
    // The expected gain is 10^((volumeDb + offset) / 20): channel 1 at -12 dB gives -9.5 dB, which
    // is 0.33497, and channel 2 at 12 dB gives 24.8 dB, which is 17.37801.
    const Case cases[] = {
        { 1, 0.0f, 1.33352f }, // +2.5 dB offset
        { 2, 0.0f, 4.36516f }, // +12.8 dB offset
        { 1, -12.0f, 0.33497f },
        { 2, 12.0f, 17.37801f },
    };

    for (const auto& c : cases)
    {
        ZkAmp amp;
        amp.prepare (48000.0);
        amp.reset (true);
        auto& tones = amp.toneStacks[(size_t) c.channel - 1];
        // The ramp is measured from the gain the smoother holds after the reset.
        const float before = tones.volume[0].current;

        amp.parameterChanged (c.channel == 1 ? ParamId::volume[0] : ParamId::volume[1], c.volumeDb);
        // The test applies the pending change itself before reading the new target.
        tones.applyPendingChanges();
        EXPECT_NEAR (tones.volume[0].target, c.expectedGain, 1e-4f * c.expectedGain);

        // A constant through the treble shelf (unity at DC) shows the volume ramp alone.
        std::vector<float> dc (4800, 0.5f);
        float* channel = dc.data();
        tones.processPostModel (&channel, (int) dc.size(), 1);
        // Index 2399 is the 2400th sample, 50 ms at 48 kHz. By then only 1 percent of the start's
        // distance from the target may remain, within 0.2 percent of the gain.
        const float at50ms = dc[2399] / 0.5f;
        EXPECT_NEAR (at50ms - c.expectedGain, 0.01f * (before - c.expectedGain), 2e-3f * c.expectedGain) << c.channel;
        // At 100 ms the distance must have shrunk by the same factor twice, to 1e-4 of the start,
        // as an exponential approach gives.
        EXPECT_NEAR (dc.back() / 0.5f - c.expectedGain, 1e-4f * (before - c.expectedGain), 2e-5f * c.expectedGain)
            << c.channel;
    }
}

// Before prepare there is no ramp: the first sample already carries 6 + 12.8 = 18.8 dB, a gain of
// about 8.71.
TEST (AmpStage, VolumeJumpsBeforeTheFirstPrepare)
{
    ZkAmp amp;
    amp.parameterChanged (ParamId::volume[1], 6.0f);
    amp.toneStacks[1].applyPendingChanges();
    std::vector<float> dc (16, 1.0f);
    float* channel = dc.data();
    amp.toneStacks[1].processPostModel (&channel, (int) dc.size(), 1);
    EXPECT_NEAR (dc[0], std::pow (10.0f, 18.8f / 20.0f), 1e-4f);
}

TEST (AmpStage, MiddleQFollowsTheMiddleGain)
{
    struct Case
    {
        int channel;
        float levelDb;
        float gainDb;
        float q;
    };
    // The cases fit q = 1.2 + 0.4 * |gainDb| / 9. Channel 1 adds a -0.8 dB offset, so a level of 9
    // dB gives 8.2 dB and q 1.564444, and channel 2 reaches 1.6 at ±9 dB.
    const Case cases[] = {
        { 1, 0.0f, -0.8f, 1.235556f }, { 1, 9.0f, 8.2f, 1.564444f }, { 2, 9.0f, 9.0f, 1.6f },
        { 2, -9.0f, -9.0f, 1.6f },     { 2, 0.0f, 0.0f, 1.2f },
    };

    // One amplifier serves every case, since each change sets the whole middle design anew.
    ZkAmp amp;
    amp.prepare (48000.0);
    for (const auto& c : cases)
    {
        amp.parameterChanged (c.channel == 1 ? ParamId::middle[0] : ParamId::middle[1], c.levelDb);
        auto& tones = amp.toneStacks[(size_t) c.channel - 1];
        tones.applyPendingChanges();
        for (const auto& filter : tones.middleFilters)
        {
            EXPECT_NEAR (filter.q, c.q, 1e-5f) << c.channel << " " << c.levelDb;
            EXPECT_FLOAT_EQ (filter.gainDb, c.gainDb);
            EXPECT_EQ (filter.frequency, 500.0f);
        }
    }
}

TEST (AmpStage, BassShelfSetsTheGainAtDc)
{
    struct Case
    {
        int channel;
        float levelDb;
        float dcGainDb;
    };
    // The gain at DC is the level plus the channel's offset: channel 1 adds -1.3 dB, so 6 gives
    // 4.7, and channel 2 adds nothing.
    const Case cases[] = { { 1, 6.0f, 4.7f }, { 1, 0.0f, -1.3f }, { 2, -9.0f, -9.0f }, { 2, 9.0f, 9.0f } };

    for (const auto& c : cases)
    {
        ZkAmp amp;
        amp.prepare (48000.0);
        amp.parameterChanged (c.channel == 1 ? ParamId::bass[0] : ParamId::bass[1], c.levelDb);
        auto& tones = amp.toneStacks[(size_t) c.channel - 1];
        // One second of a constant 0.1 lets the shelf settle, and the last sample gives the gain
        // at DC.
        std::vector<float> dc (48000, 0.1f);
        float* channel = dc.data();
        tones.processPreModel (&channel, (int) dc.size(), 1);
        EXPECT_NEAR (20.0f * std::log10 (dc.back() / 0.1f), c.dcGainDb, 0.01f) << c.channel << " " << c.levelDb;
    }
}

TEST (AmpStage, NegativeHalfIsRaisedBeforeTheClipper)
{
    for (const float x : { -0.5f, 0.5f })
    {
        RnnAmpModel model;
        float sample = x;
        float* channel = &sample;
        model.process (&channel, 1, 1);
        // A negative sample reaches the clipper raised in size (-0.5 becomes -0.54196), while a
        // positive one passes unchanged.
        EXPECT_NEAR (model.clippers[0].lastInput, x < 0 ? -0.54196 : 0.5, 1e-5);
    }
}

// At 48 kHz a new gain is reached linearly in exactly 7200 samples; a change during the ramp starts a full
// new ramp from the value reached.
TEST (AmpStage, ConditioningRampIsLinearOver7200SamplesAndRestarts)
{
    ZkAmp amp;
    amp.prepare (48000.0);
    // The conditioning value of 0.2 is set for channel 1's model, and the reset without clearing
    // makes it the smoother's current value at once.
    amp.setRnnCondParam (0.2f, 1);
    amp.reset (false);
    const auto& smoother = amp.models[0].conditioning[0];
    ASSERT_FLOAT_EQ (smoother.current, 0.2f);

    // From 0.2 to the target 0.8, each one-sample call advances the ramp by 0.6 / 7200.
    amp.parameterChanged (ParamId::gain[0], 0.8f);
    float sample = 0.0f;
    float* channel = &sample;
    for (int k = 1; k <= 3000; ++k)
    {
        // The sample is refilled before each call because process overwrites it in place.
        sample = 0.01f;
        amp.process (&channel, 1, 1);
        // At k = 3000 the expected value is 0.2 + 0.6 * 3000 / 7200 = 0.45.
        ASSERT_NEAR (smoother.current, 0.2f + 0.6f * (float) k / 7200.0f, 2e-5f) << k;
    }

    const float from = smoother.current;
    // The new target 0.5 is reached from about 0.45 in a full 7200 samples, not in the 4200 left
    // of the old ramp.
    amp.parameterChanged (ParamId::gain[0], 0.5f);
    for (int k = 1; k <= 7200; ++k)
    {
        amp.process (&channel, 1, 1);
        ASSERT_NEAR (smoother.current, from + (0.5f - from) * (float) k / 7200.0f, 2e-5f) << k;
        // The countdown runs from 7199 down to 0, one per sample.
        ASSERT_EQ (smoother.countdown, 7200 - k);
    }
    EXPECT_NEAR (smoother.current, 0.5f, 1e-6f);

    // Once the countdown is at zero, a further sample leaves the value and the countdown where
    // they are.
    amp.process (&channel, 1, 1);
    EXPECT_EQ (smoother.countdown, 0);
    EXPECT_NEAR (smoother.current, 0.5f, 1e-6f);
}

// A channel switch crossfades for a few milliseconds, both channels running; then the other channel rests, and
// the newly picked one plays on from the state it rested in.
TEST (AmpStage, SwitchingChannelsCrossfadesAndLeavesTheOtherChannelResting)
{
    const auto a = guitarLike (4096, 48000.0, 0.5f, 1);
    const auto b = guitarLike (4096, 48000.0, 0.7f, 2);
    const auto c = guitarLike (4096, 48000.0, 0.3f, 3);

    // switched goes from channel 1 to 2 and back. straight stays on channel 1 and second runs
    // channel 2 from the start, as references.
    ZkAmp switched, straight, second;
    for (auto* amp : { &switched, &straight, &second })
    {
        amp->prepare (48000.0);
        amp->reset (true);
    }
    second.parameterChanged (ParamId::ch1orCh2, 1.0f);

    // Copies are kept because processMono works in place.
    auto s1 = a, s2 = b, s3 = c, r1 = a, r2 = b;
    processMono (switched, s1, 512);
    switched.parameterChanged (ParamId::ch1orCh2, 1.0f);
    processMono (switched, s2, 512);
    switched.parameterChanged (ParamId::ch1orCh2, 0.0f);
    processMono (switched, s3, 512);

    processMono (straight, r1, 512);
    processMono (second, r2, 512);

    // Before any switch, the output matches the channel 1 reference exactly.
    EXPECT_EQ (s1, r1);
    // Channel 2 rested until picked; once faded in, it plays alone.
    const size_t faded = (size_t) (48000.0 * SwitchFade::fadeMs * 0.001);
    // Halfway through the fade, channel 1 is still mixed in, so the output differs from channel 2
    // playing alone.
    EXPECT_NE (s2[faded / 2], r2[faded / 2]);
    float largestDifference = 0.0f;
    for (size_t i = faded; i < s2.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (s2[i] - r2[i]));
    EXPECT_LT (largestDifference, 1.0e-4f); // the fade ran the model in shorter calls
    // Back on channel 1, the third block is processed, not passed through.
    EXPECT_NE (s3, c);
}

TEST (AmpStage, BoundParametersDriveTheStage)
{
    ParameterTreeHost host;
    ZkAmp amp;
    amp.bindParameters (host.state);
    amp.bindParameters (host.state); // binding twice leaves one registration
    // The stage stays off until the bound isAmpOn parameter is set.
    EXPECT_FALSE (amp.isOn());
    host.set (ParamId::isAmpOn, 1.0f);
    EXPECT_TRUE (amp.isOn());

    host.set (ParamId::ch1orCh2, 1.0f);
    EXPECT_TRUE (amp.usesChannel2());
    host.set (ParamId::volume[1], 6.0f);
    amp.toneStacks[1].applyPendingChanges();
    // A volume of 6 dB plus channel 2's 12.8 dB offset gives 18.8 dB, a target of about 8.71.
    EXPECT_NEAR (amp.toneStacks[1].volume[0].target, std::pow (10.0f, 18.8f / 20.0f), 1e-3f);

    host.set (ParamId::gain[1], 0.3f);
    host.set (ParamId::middle[0], -4.0f);
    amp.prepare (96000.0); // picks the current values up again
    amp.reset (false);
    // gain[1] drives the second model's conditioning, while the first model keeps 0.5 because
    // gain[0] was never set.
    EXPECT_NEAR (amp.models[1].conditioning[0].current, 0.3f, 1e-6f);
    EXPECT_NEAR (amp.models[0].conditioning[0].current, 0.5f, 1e-6f);
    // A middle level of -4 dB plus channel 1's -0.8 dB offset gives -4.8 dB.
    EXPECT_FLOAT_EQ (amp.toneStacks[0].middleFilters[0].gainDb, -4.8f);
    EXPECT_EQ (amp.models[0].layers[0].delayIndex, 2);
}

// Host automation may call parameterChanged on the audio thread: nothing is logged there, and the change
// still arrives whole at the next block.
TEST (AmpStage, ChangesFromAnotherThreadArriveWholeAndUnlogged)
{
    ZkAmp amp;
    amp.prepare (48000.0);
    amp.reset (true);

    const auto offThread = captureStdout (
        [&]
        {
        std::thread automation (
            [&]
            {
            amp.parameterChanged (ParamId::gain[0], 0.9f);
            amp.parameterChanged (ParamId::treble[0], 3.0f);
            amp.parameterChanged (ParamId::ch1orCh2, 1.0f);
        });
        automation.join();
    });
    // No line containing "Setting" may be logged from the automation thread.
    EXPECT_EQ (offThread.find ("Setting"), std::string::npos) << offThread;
    // The channel switch is visible at once, without a processed block.
    EXPECT_TRUE (amp.usesChannel2());

    amp.parameterChanged (ParamId::ch1orCh2, 0.0f);
    float sample = 0.0f;
    float* channel = &sample;
    // One processed sample picks the gain change up and starts its ramp, so one of the 7200 steps
    // is already taken.
    amp.process (&channel, 1, 1);
    EXPECT_FLOAT_EQ (amp.models[0].conditioning[0].target, 0.9f);
    EXPECT_EQ (amp.models[0].conditioning[0].countdown, 7199);
    // A treble of 3 dB plus channel 1's 1.3 dB offset gives 4.3 dB, on the second audio channel's
    // filter as well.
    EXPECT_FLOAT_EQ (amp.toneStacks[0].trebleFilters[1].gainDb, 4.3f);

    const auto onMessageThread = captureStdout ([&] { amp.parameterChanged (ParamId::volume[1], 3.0f); });
    // On the calling thread the change is logged with both the level and the channel's offset.
    EXPECT_NE (onMessageThread.find ("Setting Amp Volume: 3.00 dB (12.80 dB offset)"), std::string::npos)
        << onMessageThread;
    const auto gainLine = captureStdout ([&] { amp.parameterChanged (ParamId::gain[1], 0.25f); });
    EXPECT_NE (gainLine.find ("Setting RNN Cond Param: 0 Idx | 0.25 Value"), std::string::npos) << gainLine;
}

TEST (AmpStage, ProcessingWhileAnotherThreadChangesEverythingStaysFinite)
{
    ZkAmp amp;
    amp.prepare (48000.0);
    amp.reset (true);
    auto signal = guitarLike (512, 48000.0, 1.0f, 5);

    std::atomic<bool> done { false };
    std::thread writer (
        [&]
        {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const char* ids[] = { ParamId::gain[0], ParamId::volume[0], ParamId::treble[0], ParamId::middle[0],
                              ParamId::bass[0], ParamId::gain[1],   ParamId::bass[1],   ParamId::ch1orCh2 };
        // The writer stops after 20000 changes or as soon as the blocks are done, whichever comes
        // first.
        for (int i = 0; i < 20000 && ! done.load(); ++i)
        {
            const char* id = ids[i % 8];
            // Ids whose string starts with "gain", and the channel switch, draw from [0, 1]. The
            // levels draw from [-9, 9] dB.
            const float v = std::string (id).rfind ("gain", 0) == 0 || std::string (id) == ParamId::ch1orCh2
                                ? unit (rng)
                                : unit (rng) * 18.0f - 9.0f;
            // The channel switch is rounded to 0 or 1.
            amp.parameterChanged (id, std::string (id) == ParamId::ch1orCh2 ? (v > 0.5f ? 1.0f : 0.0f) : v);
        }
    });

    bool finite = true;
    for (int block = 0; block < 300; ++block)
    {
        auto s = signal;
        processMono (amp, s, 512);
        // Finiteness is gathered over all 300 blocks and checked only once the writer has been
        // joined.
        finite = finite && allFinite (s);
    }
    done = true;
    writer.join();
    EXPECT_TRUE (finite);
}

TEST (AmpStage, FullScaleInputStaysFiniteAndBoundedAtEveryRateAndGain)
{
    for (const double fs : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
        for (const int channel : { 1, 2 })
            for (const float gain : { 0.0f, 0.5f, 1.0f })
            {
                ZkAmp amp;
                // The channel and the conditioning value are set before prepare, so prepare and
                // the full reset start the stage on them.
                amp.parameterChanged (ParamId::ch1orCh2, channel == 2 ? 1.0f : 0.0f);
                amp.setRnnCondParam (gain, channel);
                amp.prepare (fs);
                amp.reset (true);

                // Each run lasts 0.2 s: for example 1600 samples at 8000 Hz.
                const int n = (int) (fs * 0.2);
                std::vector<float> left ((size_t) n), right ((size_t) n);
                std::mt19937 rng (3);
                std::uniform_real_distribution<float> full (-1.0f, 1.0f);
                for (int i = 0; i < n; ++i)
                {
                    // The left input is a full-scale 110 Hz square wave (+1 while the phase is
                    // below one half), and the right is uniform full-scale noise.
                    left[(size_t) i] = std::fmod (i * 110.0 / fs, 1.0) < 0.5 ? 1.0f : -1.0f;
                    right[(size_t) i] = full (rng);
                }
                // Blocks of 333 leave a shorter last block: at 8000 Hz, four blocks cover 1332
                // samples and the fifth takes the remaining 268.
                for (int start = 0; start < n; start += 333)
                {
                    float* channels[] = { left.data() + start, right.data() + start };
                    amp.process (channels, std::min (333, n - start), 2);
                }
                const auto label = std::to_string (fs) + " Hz, channel " + std::to_string (channel) + ", gain "
                                   + std::to_string (gain);
                ASSERT_TRUE (allFinite (left) && allFinite (right)) << label;
                // Outputs must stay below 8 in size, on top of being finite.
                EXPECT_LT (std::max (peakOf (left), peakOf (right)), 8.0f) << label;
            }
}

TEST (AmpStage, BlockSizeDoesNotChangeTheSound)
{
    const auto input = guitarLike (9000, 48000.0, 0.8f, 9);
    std::vector<float> reference;
    // The first size processes the whole signal in one call and becomes the reference for the
    // other sizes.
    for (const int blockSize : { 9000, 1, 37, 256, 4097 })
    {
        ZkAmp amp;
        amp.prepare (48000.0);
        amp.reset (true);
        auto s = input;
        float* empty = s.data();
        amp.process (&empty, 0, 1); // empty blocks are harmless
        processMono (amp, s, blockSize);
        if (reference.empty())
        {
            reference = s;
            continue;
        }
        for (size_t i = 0; i < s.size(); ++i)
            ASSERT_NEAR (s[i], reference[i], 1e-5f) << "block size " << blockSize << ", sample " << i;
    }
}

TEST (AmpStage, NotANumberIsSurvivedAndAFullResetClearsIt)
{
    ZkAmp amp;
    amp.prepare (44100.0);
    auto s = guitarLike (1024, 44100.0, 0.5f, 4);
    // A single NaN at sample 100 only has to get through processing without a fault, so its output
    // is not checked.
    s[100] = std::numeric_limits<float>::quiet_NaN();
    processMono (amp, s, 256);

    // The full reset clears whatever state the NaN left behind, so the same signal then comes out
    // finite.
    amp.reset (true);
    auto clean = guitarLike (1024, 44100.0, 0.5f, 4);
    processMono (amp, clean, 256);
    EXPECT_TRUE (allFinite (clean));
}

// Bass and middle, then (after the model's high-pass, when the amplifier hands it over) treble and volume,
// run every channel in one sample loop: bit for bit what one pass per filter gives, on plucked guitar notes in
// blocks of awkward sizes, across a change of every level.
TEST (ToneStack, OneSampleLoopMatchesOnePassPerFilterBitForBit)
{
    for (const double fs : { 44100.0, 96000.0 })
        for (const int numChannels : { 1, 2 })
            for (const bool withHighPass : { false, true })
            {
                SCOPED_TRACE (std::to_string (fs) + " Hz, " + std::to_string (numChannels) + " channel(s)"
                              + (withHighPass ? ", with the model's high-pass" : ""));
                ToneStack tones (1000.0f, 500.0f, 150.0f, 1.3f, -0.8f, -1.3f, 2.5f);
                tones.prepare (fs);
                tones.reset();

                RnnAmpModel model;
                model.prepare (fs);
                auto& highPass = model.postFilters;
                // The reference high-pass filters are copied before any processing, so they start
                // with the model's design and state.
                BiquadFilter plainHighPass[2] = { highPass[0], highPass[1] };

                FirstOrderFilter bass[2], treble[2];
                BiquadFilter middle[2];
                ToneStack::VolumeSmoother volume[2];
                // takeDesign applies the stack's pending changes and copies its coefficients into
                // the reference filters. It keeps their history, so a change during the signal
                // switches coefficients without clearing state, on both sides alike.
                auto takeDesign = [&]
                {
                    tones.applyPendingChanges();
                    for (size_t c = 0; c < 2; ++c)
                    {
                        auto keepHistory = [] (auto& filter, const auto& design)
                        {
                            const float z1 = filter.z1, z2 = filter.z2;
                            filter = design;
                            filter.z1 = z1;
                            filter.z2 = z2;
                        };
                        keepHistory (bass[c], tones.bassFilters[c]);
                        keepHistory (middle[c], tones.middleFilters[c]);
                        keepHistory (treble[c], tones.trebleFilters[c]);
                        volume[c].target = tones.volume[c].target;
                        // The volume references take the stack's target, coefficient and current
                        // value, so both ramps continue from the same point.
                        volume[c].coefficient = tones.volume[c].coefficient;
                        volume[c].current = tones.volume[c].current;
                    }
                };
                takeDesign();

                const int length = (int) fs;
                const std::vector<float> input[2] = { torva::test::pluckedNotes (length, fs, 1),
                                                      torva::test::pluckedNotes (length, fs, 2) };
                std::vector<float> fused[2] = { input[0], input[1] }, plain[2] = { input[0], input[1] };
                // The zero-length block exercises empty calls, and the sizes repeat. One round
                // covers 1326 samples, so the level change at block 30 falls after five rounds, at
                // sample 6630.
                const int blockSizes[] = { 0, 1, 5, 256, 1000, 64 };
                int start = 0;
                for (int block = 0; start < length; ++block)
                {
                    if (block == 30)
                    {
                        tones.setBass (7.0f);
                        tones.setMiddle (-6.0f);
                        tones.setTreble (5.0f);
                        tones.setVolume (-4.0f);
                        takeDesign();
                    }
                    // The last block is cut to what is left of the signal.
                    const int n = std::min (blockSizes[block % (int) std::size (blockSizes)], length - start);
                    float* channels[] = { fused[0].data() + start, fused[1].data() + start };
                    tones.processPreModel (channels, n, numChannels);
                    tones.processPostModel (channels, n, numChannels, withHighPass ? &highPass : nullptr);
                    for (int c = 0; c < numChannels; ++c)
                    {
                        float* samples = plain[c].data() + start;
                        bass[c].process (samples, n);
                        middle[c].process (samples, n);
                        if (withHighPass)
                            plainHighPass[c].process (samples, n);
                        treble[c].process (samples, n);
                        auto& v = volume[c];
                        for (int i = 0; i < n; ++i)
                        {
                            v.current = v.target + (v.current - v.target) * v.coefficient;
                            samples[i] *= v.current;
                        }
                    }
                    start += n;
                }

                // Both buffers are compared even with one channel. The second channel is then
                // untouched on both sides and matches trivially.
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ (std::memcmp (fused[c].data(), plain[c].data(), sizeof (float) * (size_t) length), 0)
                        << "channel " << c;
                // The fused output must differ from the input, so a match with an untouched
                // reference cannot pass the test.
                EXPECT_NE (fused[0], input[0]);
            }
}
