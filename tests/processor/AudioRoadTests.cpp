// processBlock as a whole: routing of the input modes, the guards, the host transport and tempo, stage-mode MIDI
// hand-off and the standalone-only limiter.
#include <gtest/gtest.h>

#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const allSwitches[] = { ParamId::isLowCutOn, ParamId::isHighCutOn,   ParamId::isGateOn,
                                    ParamId::isCompOn,   ParamId::isOverdriveOn, ParamId::isAmpOn,
                                    ParamId::isCabOn,    ParamId::isChorusOn,    ParamId::isPhaserOn,
                                    ParamId::isDelayOn,  ParamId::isReverbOn,    ParamId::isDynControlOn };

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }

    bool hasPosition = true;
    bool playing = false;
    std::optional<double> bpm;
};

// A sine that continues from block to block. Channels after the first may be set apart in level and phase, so a
// stage that treats them alike and one that handles only the first tell apart in Input Stereo.
struct SineSource
{
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, c == 0 ? amplitude * (float) std::sin (omega * (double) position)
                                               : amplitude * otherGain * (float) std::sin (omega * (double) position + otherPhase));
    }

    double omega = 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
    float amplitude = 0.1f;
    float otherGain = 1.0f;
    double otherPhase = 0.0;
    long long position = 0;
};

// The automation table's sine: in Input Stereo the second input is at another level and phase.
SineSource sineFor (int inputMode)
{
    SineSource sine;
    if (inputMode == 2)
    {
        sine.otherGain = 0.6f;
        sine.otherPhase = 1.0;
    }
    return sine;
}

// The largest third difference of a signal, sample by sample over the third difference of a steady sine at the
// level it is expected to have there (the steady sine's is level * (2 sin (omega / 2))^3). A step or a kink in
// the level shows as a spike far above 1; a smooth glide stays near it.
double largestThirdDifferenceRatio (const std::vector<float>& samples, const std::vector<float>& level, double omega)
{
    const double steady = std::pow (2.0 * std::sin (omega * 0.5), 3.0);
    double largest = 0.0;
    for (size_t i = 3; i < samples.size(); ++i)
    {
        const double d3 = (double) samples[i] - 3.0 * samples[i - 1] + 3.0 * samples[i - 2] - samples[i - 3];
        largest = std::max (largest, std::abs (d3) / ((double) level[i] * steady));
    }
    return largest;
}

class AudioRoad : public ::testing::Test
{
protected:
    AudioRoad()
    {
        for (const char* id : allSwitches)
            set (id, 0.0f);
        processor->prepareToPlay (48000.0, 512);
    }

    // Measurements take the last of a run of identical blocks, after the stages have settled.
    template <typename MakeBlock>
    juce::AudioBuffer<float> settled (MakeBlock&& makeBlock)
    {
        juce::AudioBuffer<float> buffer;
        for (int i = 0; i < 30; ++i)
        {
            buffer = makeBlock();
            process (buffer);
        }
        return buffer;
    }

    void set (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float value (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer midi = {})
    {
        processor->processBlock (buffer, midi);
    }

    static juce::AudioBuffer<float> constantBlock (float left, float right, int numSamples = 256)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, numSamples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, numSamples);
        return buffer;
    }

    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
};
} // namespace

// Bypassed, the input passes as the chain takes it in (the amplifier and cabinet, switched on, are skipped): a
// host's mono track, which arrives on the first input, sounds on both sides.
TEST_F (AudioRoad, InputModesRouteTheChannelsAlsoWhenBypassed)
{
    struct Case
    {
        bool monoInputBus;
        int inputMode;
        float expectedLeft, expectedRight;
    };
    const Case cases[] = {
        { false, 0, 0.25f, 0.25f }, // mono: the left input feeds both sides
        { false, 1, 0.75f, 0.75f }, // mix: both inputs summed into one chain
        { false, 2, 0.25f, 0.5f },  // stereo: two chains
        { false, 7, 0.25f, 0.25f }, // unknown mode: mono
        { true, 1, 0.25f, 0.25f },  // one input channel: always mono
        { true, 2, 0.25f, 0.25f },
    };
    for (const auto& c : cases)
        for (const bool bypassed : { false, true })
        {
            set (ParamId::isAmpOn, bypassed ? 1.0f : 0.0f);
            set (ParamId::isCabOn, bypassed ? 1.0f : 0.0f);
            processor->hostBypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (c.monoInputBus ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            ASSERT_TRUE (processor->setBusesLayout (layout));
            processor->inputMode = c.inputMode;

            const auto buffer = settled ([] { return constantBlock (0.25f, 0.5f); });
            EXPECT_NEAR (buffer.getSample (0, 100), c.expectedLeft, 1.0e-4f)
                << c.monoInputBus << c.inputMode << bypassed;
            EXPECT_NEAR (buffer.getSample (1, 100), c.expectedRight, 1.0e-4f)
                << c.monoInputBus << c.inputMode << bypassed;
        }
}

TEST_F (AudioRoad, GainsApplyToEveryChannel)
{
    set (ParamId::inputGaindB, 6.0f);
    set (ParamId::outputGaindB, -6.0f);
    processor->prepareToPlay (48000.0, 512); // the gains start at their values instead of gliding there
    processor->inputMode = 2;
    const auto buffer = settled ([] { return constantBlock (0.25f, 0.5f); });
    EXPECT_NEAR (buffer.getSample (0, 10), 0.25f, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (1, 10), 0.5f, 1.0e-4f);
    EXPECT_NEAR (processor->meters.getLevel (0), 0.25f * std::pow (10.0f, 0.3f), 1.0e-4f);
    EXPECT_NEAR (processor->meters.getLevel (3), 0.5f, 1.0e-4f);
}

// A host automating a gain from -10 to +10 dB over a quarter of a second, one new value per 1024-sample block
// (as Ardour's export hands them): the gain glides, so a sine through it shows no step.
TEST_F (AudioRoad, AutomatedGainsGlideWithoutSteps)
{
    constexpr int blockSize = 1024;
    for (const char* id : { ParamId::inputGaindB, ParamId::outputGaindB })
    {
        SCOPED_TRACE (id);
        set (ParamId::inputGaindB, 0.0f);
        set (ParamId::outputGaindB, 0.0f);
        set (id, -10.0f);
        processor->prepareToPlay (48000.0, blockSize);

        SineSource sine;
        std::vector<float> output, level;
        float previousGain = juce::Decibels::decibelsToGain (-10.0f);
        for (int block = 0; block < 30; ++block)
        {
            // Four blocks before the ramp, the ramp, and the rest at +10 dB.
            const double seconds = (double) (block - 4) * blockSize / 48000.0;
            const float decibels = -10.0f + 20.0f * (float) juce::jlimit (0.0, 1.0, seconds / 0.25);
            set (id, decibels);
            const float gain = juce::Decibels::decibelsToGain (decibels);

            juce::AudioBuffer<float> buffer (2, blockSize);
            sine.fill (buffer);
            process (buffer);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            // Between the old and the new gain the lower level is the stricter reference.
            level.insert (level.end(), (size_t) blockSize, sine.amplitude * std::min (previousGain, gain));
            previousGain = gain;
        }

        // The first block holds the start of the sine itself.
        output.erase (output.begin(), output.begin() + blockSize);
        level.erase (level.begin(), level.begin() + blockSize);
        const double ratio = largestThirdDifferenceRatio (output, level, sine.omega);
        RecordProperty (std::string ("largestThirdDifferenceRatio_") + id, std::to_string (ratio));
        EXPECT_LT (ratio, 10.0);
        EXPECT_NEAR (output.back(), sine.amplitude * 3.1623f * (float) std::sin (sine.omega * (double) (sine.position - 1)),
                     1.0e-4f)
            << "the gain reaches its target";
    }
}

// A parameter automated by a host while a sine plays through the default preset: a switch flips between its
// two values, a sweep ramps from one to the other over a quarter of a second and back. A row of the table below.
// Preset and slot rows flip between two presets instead, loaded while the audio runs on a thread of its own.
struct AutomatedParameter
{
    enum Kind
    {
        flip,
        sweep,
        presetLoad, // from and to: the preset, 0 the default one, n the nth factory preset by name
        slotLoad,   // from and to: the stage-mode slot of the first scene, 0 to 5
        restore     // from and to: as for presetLoad, the preset whose state a host restores
    };
    const char* id;
    Kind kind;
    float from, to;
    std::array<const char*, 2> switchedOn {}; // what the row needs on besides the default preset
    const char* switchedOff = nullptr;
    double bound = 4.0; // the automated render's largest third difference over the held renders'
    double levelBoundDb = 0.0; // how far the automated render's level may leave the held renders' (0: unchecked)

    // The value the host sets for the block that starts at the given time.
    float valueAt (double seconds) const
    {
        if (kind != sweep)
            return seconds < 0.4 || (seconds >= 0.7 && seconds < 1.0) ? from : to;
        const double there = juce::jlimit (0.0, 1.0, (seconds - 0.4) / 0.25);
        const double back = juce::jlimit (0.0, 1.0, (seconds - 0.8) / 0.25);
        return from + (to - from) * (float) (there - back);
    }
};

// One row per automated parameter: its identifier (the host's bypass included), flip or sweep, and the two
// values it moves between (the first is where it starts), and the switches it needs set otherwise than the default
// preset does. fxVisible 0 shows the tuner page, whose mute is on in the default preset.
const AutomatedParameter automatedParameters[] = {
    { ParamId::isHighCutOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::isCabOn, AutomatedParameter::flip, 1.0f, 0.0f },
    { ParamId::isCompOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::fxVisible, AutomatedParameter::flip, 1.0f, 0.0f },
    { ParamId::isLowCutOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::isAmpOn, AutomatedParameter::flip, 1.0f, 0.0f },
    { ParamId::isPhaserOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::isChorusOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::isOverdriveOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::ch1orCh2, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::isGateOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::isDynControlOn, AutomatedParameter::flip, 1.0f, 0.0f },
    { "bypass_apweytos", AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::lowCutFreq, AutomatedParameter::sweep, 20.0f, 300.0f },
    { ParamId::volume[0], AutomatedParameter::sweep, 0.2f, 0.8f },
    { ParamId::isDelayOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::isDelayOn, AutomatedParameter::flip, 0.0f, 1.0f, { ParamId::isDelaySpillOverOn } },
    { ParamId::isReverbOn, AutomatedParameter::flip, 0.0f, 1.0f },
    { ParamId::isReverbOn, AutomatedParameter::flip, 0.0f, 1.0f, { ParamId::isReverbSpillOverOn } },
    { ParamId::highCutFreq, AutomatedParameter::sweep, 6000.0f, 20000.0f, { ParamId::isHighCutOn } },
    { ParamId::delayLevel, AutomatedParameter::sweep, 0.0f, 1.0f, { ParamId::isDelayOn } },
    { ParamId::delayFeedback, AutomatedParameter::sweep, 0.0f, 1.0f, { ParamId::isDelayOn } },
    // The repeats bend in pitch while the echo time glides: that bend, not a step, sets this row's figure.
    { ParamId::delayBpm, AutomatedParameter::sweep, 80.0f, 120.0f, { ParamId::isDelayOn }, ParamId::isDelaySyncOn, 6.0 },
    { ParamId::reverbLevel, AutomatedParameter::sweep, 0.0f, 1.0f, { ParamId::isReverbOn } },
    // The compressor's gain curve steps by about 0.5 dB where the envelope meets the threshold (its fast power
    // approximation is not 1 at 1), and a threshold swept across a steady note meets that step once each way.
    { ParamId::compCompression, AutomatedParameter::sweep, 0.0f, 1.0f, { ParamId::isCompOn }, nullptr, 8.0 },
    // Threshold and make-up move as one: a note between the two held settings never swells or sags past them.
    { ParamId::compCompression, AutomatedParameter::sweep, 0.2f, 0.8f, { ParamId::isCompOn }, nullptr, 8.0, 1.0 },
    { ParamId::chorusLevel, AutomatedParameter::sweep, 0.0f, 1.0f, { ParamId::isChorusOn } },
    { "preset", AutomatedParameter::presetLoad, 0.0f, 3.0f },
    { "slot", AutomatedParameter::slotLoad, 0.0f, 2.0f },
    { "restore", AutomatedParameter::restore, 0.0f, 3.0f },
};

// Loads the row's preset or slot as the top bar, a host program or stage mode would.
void loadPresetOf (ZkPluginAudioProcessor& processor, const AutomatedParameter& row, float value)
{
    const int index = (int) value;
    if (row.kind == AutomatedParameter::slotLoad)
    {
        processor.loadSceneSlot (index);
        return;
    }
    const auto factory = processor.presetFolder.getChildFile ("Factory");
    auto presets = factory.findChildFiles (juce::File::findFiles, false, "*.xml");
    const auto byName = [] (const juce::File& a, const juce::File& b)
    { return a.getFileName().compareIgnoreCase (b.getFileName()) < 0; };
    std::sort (presets.begin(), presets.end(), byName);
    const auto file = index == 0 ? processor.getDefaultPresetFile() : presets[index - 1];
    EXPECT_TRUE (processor.loadPreset (file, true, true)) << file.getFullPathName();
}

// The row's presets loaded (or states restored) from this (the message) thread while the audio runs on a
// thread of its own, as a device's does. The audio goes in step with the times the loads are due, so every load lands near its time,
// and while a load waits for the fade it plays on.
std::array<std::vector<float>, 2> renderLoads (const AutomatedParameter& row,
                                               const std::function<float (double)>& valueAt, int inputMode)
{
    constexpr int blockSize = 1024;
    constexpr double rate = 48000.0;
    constexpr int blocksAhead = 8;
    // A restore brings back the state a processor held at that preset.
    std::array<juce::MemoryBlock, 2> states;
    if (row.kind == AutomatedParameter::restore)
    {
        ZkPluginAudioProcessor saved;
        saved.inputMode = inputMode;
        for (size_t end = 0; end < 2; ++end)
        {
            loadPresetOf (saved, row, end == 0 ? row.from : row.to);
            saved.getStateInformation (states[end]);
        }
    }

    ZkPluginAudioProcessor processor;
    processor.inputMode = inputMode;
    const auto change = [&] (float value)
    {
        if (row.kind == AutomatedParameter::restore)
        {
            const auto& state = states[value == row.from ? 0 : 1];
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        else
            loadPresetOf (processor, row, value);
    };
    float loaded = valueAt (0.0);
    change (loaded);
    processor.prepareToPlay (rate, blockSize);

    std::atomic<int> allowed { 1 }, done { 0 };
    std::atomic<bool> finished { false };
    std::array<std::vector<float>, 2> output;
    const auto play = [&]
    {
        auto sine = sineFor (inputMode);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; ! finished.load(); ++block)
        {
            while (block >= allowed.load() && ! finished.load())
                std::this_thread::yield();
            if (finished.load())
                break;
            sine.fill (buffer);
            processor.processBlock (buffer, midi);
            if (block * blockSize / rate >= 0.25)
                for (int c = 0; c < 2; ++c)
                    output[(size_t) c].insert (output[(size_t) c].end(), buffer.getReadPointer (c),
                                               buffer.getReadPointer (c) + blockSize);
            done.store (block + 1);
        }
    };
    std::thread audio (play);

    for (int block = 1; block < 59; ++block)
    {
        while (done.load() < block)
            std::this_thread::yield();
        const float value = valueAt (block * blockSize / rate);
        // A load keeps the audio playing while it waits for the fade; otherwise the two go in step.
        allowed.store (std::max (allowed.load(), value != loaded ? done.load() + blocksAhead : block + 1));
        if (value != loaded)
            change (loaded = value);
    }
    allowed.store (std::max (allowed.load(), 59 + blocksAhead));
    while (done.load() < allowed.load())
        std::this_thread::yield();
    finished.store (true);
    audio.join();
    return output;
}

// The default preset's output, both channels, after a quarter of a second, with a 440 Hz sine in 1024-sample
// blocks and the parameter set by the host before each block. In Input Stereo the second input is the sine at
// another level and phase.
std::array<std::vector<float>, 2> renderAutomated (const AutomatedParameter& row,
                                                   const std::function<float (double)>& valueAt, int inputMode = 0)
{
    if (row.kind != AutomatedParameter::flip && row.kind != AutomatedParameter::sweep)
        return renderLoads (row, valueAt, inputMode);

    constexpr int blockSize = 1024;
    constexpr double rate = 48000.0;
    ZkPluginAudioProcessor processor;
    processor.inputMode = inputMode;
    for (const auto* on : row.switchedOn)
        if (on != nullptr)
            processor.parameters.getParameter (on)->setValueNotifyingHost (1.0f);
    if (row.switchedOff != nullptr)
        processor.parameters.getParameter (row.switchedOff)->setValueNotifyingHost (0.0f);

    const char* id = row.id;
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr && processor.hostBypass->getParameterID() == id)
        parameter = processor.hostBypass.get();
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return {};
    }
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (valueAt (0.0)));
    processor.prepareToPlay (rate, blockSize);

    auto sine = sineFor (inputMode);
    std::array<std::vector<float>, 2> output;
    for (int block = 0; block < 59; ++block)
    {
        const double seconds = block * blockSize / rate;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (valueAt (seconds)));
        juce::AudioBuffer<float> buffer (2, blockSize);
        sine.fill (buffer);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        if (seconds >= 0.25)
            for (int c = 0; c < 2; ++c)
                output[(size_t) c].insert (output[(size_t) c].end(), buffer.getReadPointer (c),
                                           buffer.getReadPointer (c) + blockSize);
    }
    return output;
}

// The largest third difference of a render's channels, as a multiple of a steady unit sine's.
double largestThirdDifference (const std::array<std::vector<float>, 2>& render)
{
    const double omega = 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
    double largest = 0.0;
    for (const auto& channel : render)
        largest = std::max (largest,
                            largestThirdDifferenceRatio (channel, std::vector<float> (channel.size(), 1.0f), omega));
    return largest;
}

// The largest distance in decibels by which a render's level leaves the range the two held renders span, above
// it and below it. The level is the RMS of each 1200-sample stretch (eleven whole periods of the sine), channel
// by channel.
std::pair<double, double> largestLevelExcursionDb (const std::array<std::vector<float>, 2>& render,
                                                   const std::array<std::vector<float>, 2>& heldFrom,
                                                   const std::array<std::vector<float>, 2>& heldTo)
{
    constexpr int window = 1200;
    auto decibels = [] (const std::vector<float>& x, size_t start)
    { return juce::Decibels::gainToDecibels (torva::test::rmsOf (x.data() + start, window), -200.0f); };
    double above = -200.0, below = -200.0;
    for (size_t c = 0; c < render.size(); ++c)
        for (size_t start = 0; start + window <= render[c].size(); start += window)
        {
            const double level = decibels (render[c], start);
            const double from = decibels (heldFrom[c], start), to = decibels (heldTo[c], start);
            above = std::max (above, level - std::max (from, to));
            below = std::max (below, std::min (from, to) - level);
        }
    return { above, below };
}

// A switch that moves or a level that sweeps while a sine plays makes no step: the largest third difference of
// the automated render stays within a few times that of the renders held at either end. Rows with a level bound
// also keep the level within that many decibels of the range the held renders span. The table runs in Input Mono
// and again in Input Stereo with two different inputs, so a switch that fades one channel only shows.
TEST_F (AudioRoad, AutomatedSwitchesAndSweepsMakeNoSteps)
{
    for (const int inputMode : { 0, 2 })
        for (const auto& row : automatedParameters)
        {
            const auto name = std::string (row.id)
                              + (row.switchedOn[0] != nullptr ? std::string ("_with_") + row.switchedOn[0] : "")
                              + (row.levelBoundDb > 0.0 ? "_level" : "") + (inputMode == 2 ? "_stereo" : "");
            SCOPED_TRACE (name);
            const auto heldFrom = renderAutomated (row, [&] (double) { return row.from; }, inputMode);
            const auto heldTo = renderAutomated (row, [&] (double) { return row.to; }, inputMode);
            const auto render = renderAutomated (row, [&] (double s) { return row.valueAt (s); }, inputMode);

            const double held = std::max (largestThirdDifference (heldFrom), largestThirdDifference (heldTo));
            const double automated = largestThirdDifference (render);
            RecordProperty ("thirdDifferenceOverHeld_" + name, std::to_string (automated / held));
            EXPECT_LE (automated, row.bound * held)
                << "automated " << automated << ", held " << held << ": " << automated / held << "x";

            if (row.levelBoundDb > 0.0)
            {
                const auto [above, below] = largestLevelExcursionDb (render, heldFrom, heldTo);
                RecordProperty ("levelAboveHeldDb_" + name, std::to_string (above));
                RecordProperty ("levelBelowHeldDb_" + name, std::to_string (below));
                EXPECT_LE (above, row.levelBoundDb) << "the level rises above both held levels";
                EXPECT_LE (below, row.levelBoundDb) << "the level falls below both held levels";
            }
        }
}

// The gate switched off passes the signal as it is, also right after digital silence (every region or note that
// starts after silence in a host) and right after a reset.
TEST_F (AudioRoad, SwitchedOffGateKeepsTheAttackAfterDigitalSilence)
{
    constexpr int blockSize = 512;
    auto burstAfterSilence = [&] (int silentBlocks)
    {
        for (int block = 0; block < silentBlocks; ++block)
        {
            auto silence = constantBlock (0.0f, 0.0f, blockSize);
            process (silence);
        }
        SineSource sine;
        sine.amplitude = 0.5f;
        juce::AudioBuffer<float> burst (2, blockSize);
        sine.fill (burst);
        juce::AudioBuffer<float> input (burst);
        process (burst);

        const int oneMs = 48;
        const float levelOneMsIn = burst.getSample (0, oneMs) / input.getSample (0, oneMs);
        ::testing::Test::RecordProperty ("levelOneMsIntoTheBurst_after_" + std::to_string (silentBlocks) + "_blocks",
                                         std::to_string (levelOneMsIn));
        EXPECT_GE (levelOneMsIn, 0.8f);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (burst.getSample (0, i), input.getSample (0, i)) << i;
    };

    {
        SCOPED_TRACE ("one second of digital silence");
        burstAfterSilence (94);
    }
    {
        SCOPED_TRACE ("right after a set-up");
        processor->prepareToPlay (48000.0, blockSize);
        burstAfterSilence (0);
    }
}

// Switching the gate on and off while a quiet note rings (below the threshold, so the gate closes on it) fades
// the note out and in: no click. Off again, the note passes untouched once the gate has opened.
TEST_F (AudioRoad, GateSwitchedMidSignalMakesNoClick)
{
    constexpr int blockSize = 512;
    set (ParamId::gateThreshold, -40.0f);
    SineSource sine;
    sine.amplitude = 0.005f; // about -49 dB RMS
    std::vector<float> output;
    juce::AudioBuffer<float> lastInput;
    auto play = [&] (double seconds)
    {
        for (int block = 0; block < (int) (seconds * 48000.0 / blockSize); ++block)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            sine.fill (buffer);
            lastInput = buffer;
            process (buffer);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
    };

    play (0.5);
    set (ParamId::isGateOn, 1.0f);
    play (1.0);
    set (ParamId::isGateOn, 0.0f);
    play (1.0);
    set (ParamId::isGateOn, 1.0f);
    play (0.5);
    set (ParamId::isGateOn, 0.0f);
    play (1.0);

    output.erase (output.begin(), output.begin() + blockSize);
    const std::vector<float> level (output.size(), sine.amplitude);
    EXPECT_LT (largestThirdDifferenceRatio (output, level, sine.omega), 10.0);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (output[output.size() - (size_t) blockSize + (size_t) i], lastInput.getSample (0, i)) << i;
}

TEST_F (AudioRoad, NotANumberSilencesTheBlockAndTheNextBlockIsNormal)
{
    set (ParamId::isCompOn, 1.0f);
    set (ParamId::isDelayOn, 1.0f);
    set (ParamId::isReverbOn, 1.0f);
    auto buffer = constantBlock (0.25f, 0.25f);
    processor->inputMode = 2;
    buffer.setSample (1, 100, std::numeric_limits<float>::quiet_NaN());
    process (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (processor->meters.getLevel (i), 0.0f);

    auto next = constantBlock (0.25f, 0.25f);
    process (next);
    for (int i = 0; i < next.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (next.getSample (0, i)));
    EXPECT_GT (processor->meters.getLevel (2), 0.0f);

    // Infinity is not a not-a-number: it is not answered by a reset.
    set (ParamId::isCompOn, 0.0f);
    set (ParamId::isDelayOn, 0.0f);
    set (ParamId::isReverbOn, 0.0f);
    // The stages switched off fade out over 10 ms first, and while they fade they still run.
    auto fadingOut = constantBlock (0.25f, 0.25f, 1024);
    process (fadingOut);
    auto infinite = constantBlock (0.25f, 0.25f);
    infinite.setSample (0, 5, std::numeric_limits<float>::infinity());
    process (infinite);
    EXPECT_TRUE (std::isinf (infinite.getSample (0, 5)));
}

TEST_F (AudioRoad, TunerPageMutesOnlyWhileShown)
{
    // The mute fades in over a few milliseconds; from then on the output is silent.
    set (ParamId::isTunerMuted, 1.0f);
    set (ParamId::fxVisible, 0.0f);
    juce::AudioBuffer<float> buffer (2, 1024);
    torva::test::fillSine (buffer, 110.0, 48000.0, 0.5f);
    process (buffer);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_GT (std::abs (buffer.getSample (c, 20)), 0.0f) << "fading";
        EXPECT_EQ (buffer.getMagnitude (c, 480, 1024 - 480), 0.0f);
    }

    auto sine = []
    {
        juce::AudioBuffer<float> block (2, 512);
        torva::test::fillSine (block, 110.0, 48000.0, 0.5f);
        return block;
    };
    set (ParamId::fxVisible, 1.0f);
    EXPECT_GT (torva::test::peakOf (settled (sine), 0), 0.4f);

    set (ParamId::fxVisible, 0.0f);
    set (ParamId::isTunerMuted, 0.0f);
    EXPECT_GT (torva::test::peakOf (settled (sine), 0), 0.4f);
}

TEST_F (AudioRoad, HostTempoIsTakenAsReportedAndKeptWithoutAPosition)
{
    FakePlayHead playHead;
    processor->setPlayHead (&playHead);
    auto buffer = constantBlock (0.0f, 0.0f);

    playHead.bpm = 120.9;
    process (buffer);
    EXPECT_EQ (processor->hostBpm.load(), 120.9);

    playHead.bpm.reset();
    process (buffer);
    EXPECT_EQ (processor->hostBpm.load(), 120.9);

    playHead.hasPosition = false;
    playHead.bpm = 90.0;
    process (buffer);
    EXPECT_EQ (processor->hostBpm.load(), 120.9);

    processor->setStandaloneOverrideForTesting (true);
    playHead.hasPosition = true;
    process (buffer);
    EXPECT_EQ (processor->hostBpm.load(), 120.9);
    processor->setPlayHead (nullptr);
}

TEST_F (AudioRoad, TransportStartClearsTheEchoesOnlyOnTheStartingBlock)
{
    // 80 BPM at the default division puts the first echo 36000 samples after the burst.
    set (ParamId::isDelayOn, 1.0f);
    FakePlayHead playHead;
    processor->setPlayHead (&playHead);

    auto echoAfterBurst = [&] (bool startPlayingAfterBurst)
    {
        processor->resetEffectState();
        settled (
            []
            {
            juce::AudioBuffer<float> burst (2, 512);
            torva::test::fillSine (burst, 220.0, 48000.0, 0.5f);
            return burst;
        });

        if (startPlayingAfterBurst)
            playHead.playing = true;
        float echo = 0.0f;
        for (int block = 0; block < 80; ++block)
        {
            juce::AudioBuffer<float> silence (2, 512);
            silence.clear();
            process (silence);
            echo = std::max (echo, torva::test::peakOf (silence, 0));
        }
        return echo;
    };

    EXPECT_GT (echoAfterBurst (false), 0.01f); // stopped throughout: the echo sounds
    EXPECT_EQ (echoAfterBurst (true), 0.0f);   // transport starts right after the burst: echo cleared
    EXPECT_TRUE (processor->wasPlaying.load());
    EXPECT_GT (echoAfterBurst (false), 0.01f); // still playing: no further reset
    processor->setPlayHead (nullptr);
}

TEST_F (AudioRoad, MidiFromTwoBlocksBothReachStageMode)
{
    // Program changes 12 and 13 toggle the compressor and the overdrive with the default bindings.
    auto buffer = constantBlock (0.0f, 0.0f);
    juce::MidiBuffer first, second;
    first.addEvent (juce::MidiMessage::programChange (1, 12), 0);
    second.addEvent (juce::MidiMessage::programChange (5, 13), 3);
    process (buffer, first);
    process (buffer, second);
    EXPECT_EQ (processor->stageMidiQueue.getNumReady(), 2);

    EXPECT_TRUE (torva::test::waitUntil ([&] { return processor->stageMidiQueue.getNumReady() == 0; }));
    EXPECT_EQ (value (ParamId::isCompOn), 1.0f);
    EXPECT_EQ (value (ParamId::isOverdriveOn), 1.0f);
}

TEST_F (AudioRoad, LimiterRunsOnlyInTheStandaloneProgram)
{
    const auto plugin = settled ([] { return constantBlock (1.0f, 1.0f, 4800); });
    EXPECT_NEAR (plugin.getSample (0, 4799), 1.0f, 1.0e-4f);

    processor->setStandaloneOverrideForTesting (true);
    const auto standalone = settled ([] { return constantBlock (1.0f, 1.0f, 4800); });
    EXPECT_NEAR (standalone.getSample (0, 4799), 0.9441f, 1.0e-4f);
    EXPECT_NEAR (standalone.getSample (1, 4799), 0.9441f, 1.0e-4f);
}

TEST_F (AudioRoad, AnyBlockLengthAndSetUpIsSafe)
{
    for (const char* id : allSwitches)
        set (id, 1.0f);
    set (ParamId::isDynOn[0], 1.0f);
    processor->inputMode = 2;

    const std::pair<double, int> setUps[] = { { 48000.0, 1 },
                                              { 44100.0, 512 },
                                              { 8000.0, 64 },
                                              { 384000.0, 4096 },
                                              { 96000.0, 128 } };
    bool flipped = false;
    for (const auto& [rate, blockSize] : setUps)
    {
        processor->prepareToPlay (rate, blockSize);
        for (int length : { 0, 1, 333, blockSize, 20000 })
        {
            // Switches that move with every block fade across blocks of any length, three channels too.
            flipped = ! flipped;
            for (const char* id : { ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn, ParamId::ch1orCh2 })
                set (id, flipped ? 0.0f : 1.0f);
            processor->hostBypass->setValueNotifyingHost (flipped ? 1.0f : 0.0f);
            juce::AudioBuffer<float> buffer (length == 333 ? 3 : 2, length);
            torva::test::fillSine (buffer, 220.0, rate, 0.5f);
            process (buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << rate << " " << length;
        }
    }
}

TEST_F (AudioRoad, UnchangedSetUpOnlyResets)
{
    processor->prepareToPlay (44100.0, 512);
    processor->prepareToPlay (44100.4, 512);
    EXPECT_EQ (processor->currentSampleRate, 44100.0);
    processor->prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor->currentBlockSize, 256);
}

TEST_F (AudioRoad, HeadphoneCorrectionRunsOnlyInTheStandaloneProgram)
{
    processor->headphoneEq.selectModelByName ("HD600");
    ASSERT_TRUE (processor->headphoneEq.isEnabled());

    // A 60 Hz tone sits in the correction's low shelf: the standalone output differs from the plug-in's.
    auto tone = []
    {
        juce::AudioBuffer<float> block (2, 512);
        torva::test::fillSine (block, 60.0, 48000.0, 0.25f);
        return block;
    };
    const float plugin = torva::test::peakOf (settled (tone), 0);
    EXPECT_NEAR (plugin, 0.25f, 2.0e-3f);

    processor->setStandaloneOverrideForTesting (true);
    const float standalone = torva::test::peakOf (settled (tone), 0);
    EXPECT_GT (std::abs (juce::Decibels::gainToDecibels (standalone / plugin)), 0.5f);
}
