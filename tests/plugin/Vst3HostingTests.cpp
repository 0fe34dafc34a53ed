// The built VST3 bundle, loaded through JUCE's own VST3 hosting the way a host loads it.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    const juce::File bundle (TORVA_VST3_BUNDLE);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        return nullptr;

    description = *found[0];
    juce::String error;
    return format.createInstanceFromDescription (description, 48000.0, 512, error);
}
} // namespace

TEST (Vst3Bundle, HostFindsTheEffectWithItsParametersProgramsAndAudio)
{
    ASSERT_TRUE (juce::File (TORVA_VST3_BUNDLE).isDirectory()) << TORVA_VST3_BUNDLE;

    juce::PluginDescription description;
    auto instance = loadBundle (description);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, "TORVA");
    EXPECT_EQ (description.manufacturerName, "ZELK");
    EXPECT_EQ (description.version, "1.5.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Distortion"));

    // Our 85 parameters come first, in layout order; after them the VST3 client adds the bypass, the program
    // list and its MIDI-controller parameters (through which VST3 hosts deliver control changes).
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 86);
    EXPECT_EQ (parameters[0]->getName (100), "InputGaindB");
    EXPECT_EQ (parameters[84]->getName (100), "ReverbLevel");
    ASSERT_NE (instance->getBypassParameter(), nullptr);
    EXPECT_EQ (instance->getBypassParameter()->getParameterIndex(), 85);
    EXPECT_EQ (parameters[86]->getName (100), "Program");
    for (int i = 87; i < parameters.size(); ++i)
        EXPECT_TRUE (parameters[i]->getName (100).startsWith ("MIDI CC ")) << i;
    EXPECT_EQ (instance->getNumPrograms(), 21);
    EXPECT_EQ (instance->getProgramName (0), "Default");
    EXPECT_EQ (instance->getProgramName (20), "Tap Tempo");

    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    float energy = 0.0f;
    bool finite = true;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            finite = finite && std::isfinite (buffer.getSample (c, i));
            energy += std::abs (buffer.getSample (c, i));
        }
    EXPECT_TRUE (finite);
    EXPECT_GT (energy, 0.0f);
    instance->releaseResources();
}

namespace
{
// A host transport at a fixed tempo, playing.
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (0);
        return info;
    }
    double bpm = 120.0;
};

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// Runs host blocks, which carry the tempo in, while the delay card's once-a-second timer takes its turns, until
// delayBpm reads the expected tempo or the time is up. Returns the last tempo read.
float waitForDelayTempo (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& delayBpm, float expected,
                         juce::uint32 timeoutMs = 3000)
{
    const auto read = [&delayBpm] { return 40.0f + 140.0f * delayBpm.getValue(); }; // delayBpm: 40 to 180
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto deadline = juce::Time::getMillisecondCounter() + timeoutMs;
    while (std::abs (read() - expected) > 0.01f && juce::Time::getMillisecondCounter() < deadline)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return read();
}
} // namespace

TEST (Vst3Bundle, DelayCardSyncFollowsTheHostTempo)
{
    juce::PluginDescription description;
    auto instance = loadBundle (description);
    ASSERT_NE (instance, nullptr);
    auto* sync = findParameter (*instance, "IsDelaySyncOn");
    auto* delayBpm = findParameter (*instance, "DelayBpm");
    ASSERT_NE (sync, nullptr);
    ASSERT_NE (delayBpm, nullptr);

    FixedTempoPlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    sync->setValueNotifyingHost (1.0f);

    // The Sync timer belongs to the delay card, which lives in the plug-in's editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    playHead.bpm = 128.0;
    EXPECT_NEAR (waitForDelayTempo (*instance, *delayBpm, 128.0f), 128.0f, 0.01f);

    playHead.bpm = 200.0; // beyond the delay's range: held at its top
    EXPECT_NEAR (waitForDelayTempo (*instance, *delayBpm, 180.0f), 180.0f, 0.01f);

    // Sync off: the host tempo no longer reaches the delay (two ticks of the timer).
    sync->setValueNotifyingHost (0.0f);
    playHead.bpm = 90.0;
    EXPECT_NEAR (waitForDelayTempo (*instance, *delayBpm, 90.0f, 2100), 180.0f, 0.01f);

    editor.reset();
    instance->releaseResources();
}
