// The built VST3 bundle, loaded through JUCE's own VST3 hosting the way a host loads it.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/AudioFileBytes.h"
#include "../support/ChildProcessRunner.h"
#include "../support/StateBlockText.h"
#include "../support/TestHelpers.h"
#include "../support/Vst3Bundle.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::PluginDescription& description)
{
    return torva::test::loadVst3Bundle (48000.0, 512, &description);
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle()
{
    juce::PluginDescription description;
    return loadBundle (description);
}

// JUCE's VST3 host keeps the component's state as base64 in an XML wrapper: this reaches the plug-in's own
// state block ("VC2!", byte count, XML text) through it.
juce::MemoryBlock pluginStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, pluginState;
    instance.getStateInformation (hostState);
    if (auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = wrapper->getChildByName ("IComponent"))
            pluginState.fromBase64Encoding (component->getAllSubText());
    return pluginState;
}

std::unique_ptr<juce::XmlElement> pluginXmlOf (juce::AudioPluginInstance& instance)
{
    const auto state = pluginStateOf (instance);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

// The impulse-response folder of the loaded plug-in, in the test HOME.
juce::File bundleIrFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TORVA/IRs");
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// Plays a 220 Hz sine through the instance for a while; returns the last block.
juce::AudioBuffer<float> playSine (juce::AudioPluginInstance& instance, int numBlocks = 20)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < numBlocks; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i,
                                  0.25f
                                      * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f
                                                  * (float) (block * 512 + i) / 48000.0f));
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }
    return buffer;
}

bool isFiniteAndSounding (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
        if (buffer.getMagnitude (c, 0, buffer.getNumSamples()) < 1.0e-4f)
            return false;
    }
    return true;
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

// The bundle playing at the play head's tempo (48 kHz, blocks of 512) with Sync on; null when the bundle or its
// tempo parameters are missing.
std::unique_ptr<juce::AudioPluginInstance> loadSyncedTo (juce::AudioPlayHead& playHead)
{
    auto instance = loadBundle();
    if (instance == nullptr || findParameter (*instance, "IsDelaySyncOn") == nullptr
        || findParameter (*instance, "DelayBpm") == nullptr)
        return nullptr;

    instance->setPlayHead (&playHead);
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    findParameter (*instance, "IsDelaySyncOn")->setValueNotifyingHost (1.0f);
    return instance;
}

float delayTempoOf (juce::AudioProcessorParameter& delayBpm)
{
    return 40.0f + 140.0f * delayBpm.getValue(); // delayBpm: 40 to 180
}

// Runs host blocks, which carry the tempo in, while the delay card's once-a-second timer takes its turns, until
// delayBpm reads the expected tempo or the time is up. Returns the last tempo read.
float waitForDelayTempo (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& delayBpm, float expected,
                         int timeoutMs = torva::test::faultTimeoutMs)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    torva::test::waitUntil (
        [&]
        {
            if (std::abs (delayTempoOf (delayBpm) - expected) <= 0.01f)
                return true;
            buffer.clear();
            instance.processBlock (buffer, midi);
            return false;
        },
        timeoutMs);
    return delayTempoOf (delayBpm);
}

// The bundle loaded and synced to a play head the test moves, with its two tempo parameters.
class Vst3SyncedDelay : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = loadSyncedTo (playHead);
        ASSERT_NE (instance, nullptr);
        sync = findParameter (*instance, "IsDelaySyncOn");
        delayBpm = findParameter (*instance, "DelayBpm");
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    FixedTempoPlayHead playHead;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioProcessorParameter* sync = nullptr;
    juce::AudioProcessorParameter* delayBpm = nullptr;
};
} // namespace

TEST_F (Vst3SyncedDelay, DelayCardSyncFollowsTheHostTempo)
{

    // The Sync timer belongs to the delay card, which lives in the plug-in's editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    playHead.bpm = 128.0;
    EXPECT_NEAR (waitForDelayTempo (*instance, *delayBpm, 128.0f), 128.0f, 0.01f);

    playHead.bpm = 200.0; // beyond the delay's range: held at its top
    EXPECT_NEAR (waitForDelayTempo (*instance, *delayBpm, 180.0f), 180.0f, 0.01f);

    // Sync off: the host tempo no longer reaches the delay. The timer lives behind the plug-in's boundary, so
    // two of its ticks are let pass on purpose, with host blocks running, for the tempo not to follow.
    sync->setValueNotifyingHost (0.0f);
    playHead.bpm = 90.0;
    constexpr int twoTimerTicksMs = 2100;
    EXPECT_NEAR (waitForDelayTempo (*instance, *delayBpm, 90.0f, twoTimerTicksMs), 180.0f, 0.01f);
}

namespace
{
// The delay alone: every other stage off; digital, no ping-pong, full level, no feedback, one quarter note per
// echo, delayBpm 80.
void isolateTheDelay (juce::AudioPluginInstance& instance)
{
    const std::pair<const char*, float> settings[] = {
        { "IsCompOn", 0.0f },
        { "IsOverdriveOn", 0.0f },
        { "IsAmpOn", 0.0f },
        { "IsCabOn", 0.0f },
        { "IsGateOn", 0.0f },
        { "IsLowCutOn", 0.0f },
        { "IsHighCutOn", 0.0f },
        { "IsChorusOn", 0.0f },
        { "IsPhaserOn", 0.0f },
        { "IsReverbOn", 0.0f },
        { "IsDynControlOn", 0.0f },
        { "IsDelayOn", 1.0f },
        { "IsDelayDigitalAnalog", 0.0f },
        { "IsDelayMonoStereo", 0.0f },
        { "DelayLevel", 1.0f },
        { "DelayFeedback", 0.0f },
        { "DelayTimeDivision", 8.0f / 14.0f },
        { "DelayBpm", (80.0f - 40.0f) / 140.0f },
    };
    for (const auto& [name, value] : settings)
    {
        auto* parameter = findParameter (instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }
}

// Plays silence long enough for a change of echo time to settle, then a click, and returns how many samples
// after the click its first echo peaks.
int firstEchoDelayOf (juce::AudioPluginInstance& instance)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        block.clear();
        instance.processBlock (block, midi);
    }

    juce::AudioBuffer<float> output (1, 96 * blockSize);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        block.clear();
        if (start == 0)
            block.setSample (0, 0, 0.5f);
        instance.processBlock (block, midi);
        output.copyFrom (0, start, block, 0, 0, blockSize);
    }

    // The click itself passes at sample 0; the echo is the loudest sample after it.
    const float* samples = output.getReadPointer (0);
    int peak = 100;
    for (int i = peak + 1; i < output.getNumSamples(); ++i)
        if (std::abs (samples[i]) > std::abs (samples[peak]))
            peak = i;
    return peak;
}
} // namespace

// While mixing the plug-in's window is usually closed: a synced delay must follow the host's tempo all the same.
TEST_F (Vst3SyncedDelay, FollowsTheHostTempoWithoutAnEditor)
{
    isolateTheDelay (*instance);

    // One quarter note at the tempo in use, at 48 kHz. The host's tempo is held to the tempo knob's 40 to 180.
    struct Case
    {
        double hostTempo;
        bool synced;
        int expectedDelay;
    };
    const Case cases[] = { { 120.0, true, 24000 },
                           { 100.0, true, 28800 },
                           { 200.0, true, 16000 },
                           { 100.0, false, 36000 } }; // Sync off: delayBpm's 80
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostTempo) + (c.synced ? " bpm, synced" : " bpm, not synced"));
        playHead.bpm = c.hostTempo;
        sync->setValueNotifyingHost (c.synced ? 1.0f : 0.0f);
        EXPECT_NEAR (firstEchoDelayOf (*instance), c.expectedDelay, 2);
    }

    // Nothing wrote delayBpm: without an editor no timer touches an automatable parameter.
    EXPECT_FLOAT_EQ (delayTempoOf (*delayBpm), 80.0f);
}

namespace
{
// JUCE's VST3 client appends its own private section to the plug-in's state: a zero count, a ValueTree, the
// tree's byte count and the text "JUCEPrivateData". This one holds a tree nested levels deep.
juce::MemoryBlock withDeepPrivateSection (const juce::MemoryBlock& pluginState, int levels)
{
    juce::MemoryOutputStream tree;
    for (int level = 0; level < levels; ++level)
    {
        tree.writeString ("t");
        tree.writeCompressedInt (0); // no properties
        tree.writeCompressedInt (1); // one child
    }
    tree.writeString ("t");
    tree.writeCompressedInt (0);
    tree.writeCompressedInt (0);

    juce::MemoryOutputStream out;
    out.write (pluginState.getData(), pluginState.getSize());
    out.writeInt64 (0);
    out.write (tree.getData(), tree.getDataSize());
    out.writeInt64 ((juce::int64) tree.getDataSize());
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

// Plays a quiet ramp through the instance; true when the output equals the input in every sample.
// A mono track's input (the second input silent) in Input Mono: whether, once a bypass switch has faded, the
// input passes on both outputs as it came in.
bool passesTheInputUnchanged (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    bool unchanged = true;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.2f * std::sin (0.05f * (float) (block * 512 + i)));
        const juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
        if (block > 0)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    unchanged = unchanged && buffer.getSample (c, i) == input.getSample (0, i);
    }
    return unchanged;
}
} // namespace

// JUCE's client reads its private section only for a bypass it provides itself. A host state whose section
// holds a tree 500,000 levels deep (2.5 MB) would overflow the stack there: the plug-in's own bypass keeps it
// from being read at all, and the plug-in's own state before it is applied.
TEST (Vst3Bundle, DeeplyNestedPrivateSectionOfAHostStateIsNeverRead)
{
    // Run afresh in a child process: a crash fails this test instead of ending the run, and the child loads
    // the bundle itself rather than inheriting the loaded one without its threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            torva::test::endThisProcessAfter (120);
            auto instance = loadBundle();
            auto xml = instance != nullptr ? pluginXmlOf (*instance) : nullptr;
            if (xml == nullptr || xml->getChildByAttribute ("id", "volume_1") == nullptr)
                std::_Exit (2);
            xml->getChildByAttribute ("id", "volume_1")->setAttribute ("value", 3.5);
            juce::MemoryBlock ownState;
            juce::AudioProcessor::copyXmlToBinary (*xml, ownState);

            torva::test::restoreVst3PluginState (*instance, withDeepPrivateSection (ownState, 500000));

            const auto restored = pluginXmlOf (*instance);
            const auto* volume = restored != nullptr ? restored->getChildByAttribute ("id", "volume_1") : nullptr;
            std::_Exit (volume != nullptr && volume->getDoubleAttribute ("value") == 3.5 ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// Hosts keep seeing the bypass as before: one parameter named "Bypass" after ours, under the VST3 id JUCE's
// client has always given it ('byps'), so stored automation still reaches it. Automated, it passes the input
// as the chain takes it in (a mono track on both outputs); saved bypassed, a project comes back bypassed.
TEST (Vst3Bundle, BypassKeepsItsPlaceAndIdAndPassesTheInput)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    EXPECT_EQ (parameters.size(), 2167); // 85 of ours, bypass, program, 16 x 130 MIDI controllers
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterIndex(), 85);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass);
    ASSERT_NE (hosted, nullptr);
    EXPECT_EQ (hosted->getParameterID(), juce::String ((juce::uint32) 0x62797073));
    EXPECT_EQ (parameters[84]->getName (100), "ReverbLevel");
    EXPECT_EQ (parameters[86]->getName (100), "Program");

    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (passesTheInputUnchanged (*instance)); // the default preset's amplifier and cabinet sound

    bypass->setValueNotifyingHost (1.0f); // reaches the plug-in with the next block, as automation does
    EXPECT_TRUE (passesTheInputUnchanged (*instance));

    juce::MemoryBlock bypassedState;
    instance->getStateInformation (bypassedState);
    bypass->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (passesTheInputUnchanged (*instance));

    auto second = loadBundle();
    ASSERT_NE (second, nullptr);
    second->setPlayConfigDetails (2, 2, 48000.0, 512);
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (bypassedState.getData(), (int) bypassedState.getSize());
    EXPECT_GE (second->getBypassParameter()->getValue(), 0.5f);
    EXPECT_TRUE (passesTheInputUnchanged (*second));

    // The bypass is the host's, not a sound setting: it never enters the plug-in's parameter list.
    const auto own = pluginXmlOf (*second);
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->getNumChildElements(), 85);

    second->releaseResources();
    instance->releaseResources();
}

// A guitar track is usually mono. Under JUCE's VST3 client the plug-in keeps a stereo input beside its stereo
// output, so a host's mono track arrives on channel 0, and sounds on both outputs.
TEST (Vst3Bundle, MonoTrackSoundsThroughTheStereoInput)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    auto layout = instance->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_FALSE (instance->setBusesLayout (layout));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);

    // Mono to mono and stereo to stereo stay.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout));
    layout = instance->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (instance->setBusesLayout (layout));

    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, 0.1f * std::sin (0.03f * (float) (block * 512 + i)));
            buffer.setSample (1, i, 0.0f); // the unused half of the stereo input
        }
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
    }
    EXPECT_TRUE (isFiniteAndSounding (buffer));
    instance->releaseResources();
}

TEST (Vst3Bundle, NonFiniteParameterValuesLeaveTheOutputSoundingAndTheStateFinite)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    for (const char* name :
         { "OutputGaindB", "InputGaindB", "Gain_1", "Volume_1", "Treble_1", "Bass_1", "ReverbLevel" })
        for (const float value : values)
        {
            SCOPED_TRACE (juce::String (name) + " = " + juce::String (value));
            auto* parameter = parameterNamed (*instance, name);
            ASSERT_NE (parameter, nullptr);
            parameter->setValue (value);
            EXPECT_TRUE (isFiniteAndSounding (playSine (*instance)));
            parameter->setValue (parameter->getDefaultValue());
        }

    const auto state = pluginXmlOf (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (torva::test::nonFiniteParameterValues (*state).joinIntoString (", "), juce::String());
    instance->releaseResources();
}

// A 4 MB state full of what the plug-in does not know: restored promptly (the benchmark in bench/ gives the
// time per megabyte), applied, and saved again without any of it.
TEST (Vst3Bundle, LargeStateWithJunkRestoresPromptlyAndIsSavedWithoutIt)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    auto original = pluginXmlOf (*instance);
    ASSERT_NE (original, nullptr);
    const auto originalText = original->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const int rootEnd = originalText.indexOf (">");
    const int closing = originalText.lastIndexOf ("</");
    ASSERT_GT (rootEnd, 0);
    ASSERT_GT (closing, rootEnd);

    const auto junk = juce::String ("<PARAM id=\"volume_1\" value=\"3.5\" colour=\"red\"><Inner deep=\"1\"/></PARAM>"
                                    "<PARAM id=\"volume_1\" value=\"-7\"/>")
                      + torva::test::unknownElements (4 * 1024 * 1024);

    const auto text = originalText.substring (0, rootEnd) + " junkAttribute=\""
                      + juce::String::repeatedString ("x", 100000) + "\""
                      + originalText.substring (rootEnd, closing).replace ("id=\"volume_1\"", "id=\"removed\"") + junk
                      + originalText.substring (closing);

    // How fast it is, bench/StateRestoreBench measures; a hang ends at the test's time limit.
    torva::test::restoreVst3PluginState (*instance, torva::test::stateBlockAround (text));

    const auto saved = pluginStateOf (*instance);
    EXPECT_LT (saved.getSize(), (size_t) 32768);
    const auto restored = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (restored, nullptr);
    EXPECT_FALSE (restored->hasAttribute ("junkAttribute"));
    EXPECT_EQ (restored->getChildByAttribute ("id", "volume_1")->getStringAttribute ("value").getFloatValue(), 3.5f);
    for (auto* child : restored->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2) << child->toString();
        EXPECT_EQ (child->getNumChildElements(), 0);
        EXPECT_NE (child->getStringAttribute ("id"), "noSuchParameter");
    }
}

// A named pipe in the impulse-response folder, named by a restored state: opening it for reading would wait
// for a writer for ever, freezing the host.
TEST (Vst3Bundle, NamedPipeAsImpulseResponseDoesNotBlockARestore)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    const auto pipe = bundleIrFolder().getChildFile ("Pipe.wav");
    pipe.deleteFile();
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    auto state = pluginXmlOf (*instance);
    ASSERT_NE (state, nullptr);
    for (const auto& id : { pipe.getFileName(), pipe.getFullPathName() })
    {
        state->setAttribute ("cab_IRid", id);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state, block);

        // Should the restore block in open(), a writer opened after a while lets it return, so the test fails
        // instead of hanging.
        std::atomic<bool> finished { false }, rescued { false };
        std::thread watchdog (
            [&]
            {
            for (int waited = 0; waited < 2000 && ! finished; ++waited)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            if (! finished)
            {
                rescued = true;
                const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close (writer);
            }
        });
        torva::test::restoreVst3PluginState (*instance, block);
        finished = true;
        watchdog.join();

        EXPECT_FALSE (rescued) << id;
        EXPECT_NE (pluginXmlOf (*instance)->getStringAttribute ("cab_IRid"), pipe.getFullPathName()) << id;
    }
    pipe.deleteFile();
}

// A response whose header claims 2,881 channels, named by a restored state (a project saved with it): JUCE's
// reader would read it for ever and freeze the host at every load. Restored in a child process with an
// alarm, so a hang fails the test; the cabinet refuses the file and keeps its response.
TEST (Vst3Bundle, ImpulseResponseWithThousandsOfChannelsDoesNotHangARestore)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    // The child starts afresh: a fork of a process with the plug-in's threads may inherit a held lock.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto wide = bundleIrFolder().getChildFile ("Wide.wav");
    ASSERT_TRUE (torva::test::writeBytes (wide, torva::test::wavBytes (torva::test::stallingChannelCount, 1)));

    auto state = pluginXmlOf (*instance);
    ASSERT_NE (state, nullptr);
    const auto before = state->getStringAttribute ("cab_IRid");
    for (const auto& id : { wide.getFileName(), wide.getFullPathName() })
    {
        state->setAttribute ("cab_IRid", id);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state, block);

        EXPECT_EXIT (
            {
                torva::test::endThisProcessAfter (60);
                torva::test::restoreVst3PluginState (*instance, block);
                std::_Exit (pluginXmlOf (*instance)->getStringAttribute ("cab_IRid") == before ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "")
            << id;
    }
    wide.deleteFile();
}

// The bundle links FFTW statically and hides it: a host that loads its own FFTW (or another plug-in's) must
// never bind to ours, nor we to theirs. Loaded with its own namespace, the library offers the VST3 entry
// points and no FFTW function.
TEST (Vst3Bundle, ExportsTheEntryPointsAndNoFftw)
{
    const auto library = juce::File (TORVA_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/TORVA.so");
    void* handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << ::dlerror();
    EXPECT_NE (::dlsym (handle, "GetPluginFactory"), nullptr);
    for (const char* name : { "fftwf_execute", "fftwf_plan_dft_r2c_1d", "fftwf_execute_dft_r2c", "fftwf_malloc" })
        EXPECT_EQ (::dlsym (handle, name), nullptr) << name;
    ::dlclose (handle);
}

// A strict validator's state test through the bundle: random values to every parameter of ours, save, other
// random values, restore, and every value is back within 0.1. The host keeps the float it sent until it reads
// the plug-in back, so a switch is expected back as the 0 or 1 it holds, never as a float another host
// value left behind.
TEST (Vst3Bundle, RandomParameterValuesComeBackFromTheSavedState)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    constexpr int numOwnParameters = 85;
    const auto& parameters = instance->getParameters();

    // Dynamic control, switched on by chance, would move its targets from the plug-in's own message thread
    // while the sine plays, at a time the test does not control: it stays off here.
    int dynControlSwitch = -1;
    for (int i = 0; i < numOwnParameters; ++i)
        if (parameters[i]->getName (100) == "IsDynControlOn")
            dynControlSwitch = i;
    ASSERT_GE (dynControlSwitch, 0);

    const auto setRandomValues = [&] (juce::Random& random)
    {
        for (int i = 0; i < numOwnParameters; ++i)
            parameters[i]->setValue (random.nextFloat());
        parameters[dynControlSwitch]->setValue (0.0f);
        playSine (*instance, 2); // the host hands the values over with the next blocks
    };

    for (const juce::int64 seed : { 1, 2, 3, 5 })
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        juce::Random random (seed);
        setRandomValues (random);
        std::vector<float> saved;
        for (int i = 0; i < numOwnParameters; ++i)
            saved.push_back (parameters[i]->getValue());
        juce::MemoryBlock state;
        instance->getStateInformation (state);

        setRandomValues (random);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        playSine (*instance, 2);

        for (int i = 0; i < numOwnParameters; ++i)
        {
            const bool isSwitch = parameters[i]->isDiscrete() && parameters[i]->getNumSteps() == 2;
            const float expected = isSwitch ? (saved[(size_t) i] >= 0.5f ? 1.0f : 0.0f) : saved[(size_t) i];
            EXPECT_NEAR (parameters[i]->getValue(), expected, 0.1f) << parameters[i]->getName (100);
        }
    }
    instance->releaseResources();
}

namespace
{
// Host programs: "Slot 1" loads scene 1's first preset, "Tuner" flips the page, "Compressor" and "Phaser"
// toggle their switches, "Default" runs nothing.
constexpr int defaultProgram = 0;
constexpr int slot1Program = 3;
constexpr int tunerProgram = 11;
constexpr int compressorProgram = 12;
constexpr int phaserProgram = 18;

// The plug-in's own value of one of its parameters, as its saved state holds it.
float savedValue (juce::AudioPluginInstance& instance, const juce::String& id)
{
    if (auto state = pluginXmlOf (instance))
        if (auto* parameter = state->getChildByAttribute ("id", id))
            return (float) parameter->getDoubleAttribute ("value");
    return std::numeric_limits<float>::quiet_NaN();
}

juce::String savedPresetName (juce::AudioPluginInstance& instance)
{
    auto state = pluginXmlOf (instance);
    return state == nullptr ? juce::String() : juce::File (state->getStringAttribute ("activePreset")).getFileName();
}

// A host that treats the plug-in as Ardour 7 does, which JUCE's own VST3 host does as well: a program is set
// through the edit controller at once (here on the host's message thread, which is not the plug-in's) and
// queued for the next process call; every edit the plug-in reports is queued likewise and handed back with
// the next process call, and echoed to the controller at the host's next message-loop turn.
struct QueueingHost
{
    QueueingHost()
        : plugin (loadBundle())
    {
        if (plugin != nullptr)
        {
            plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
            plugin->prepareToPlay (48000.0, 512);
        }
    }

    ~QueueingHost()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void chooseProgram (int program) { plugin->setCurrentProgram (program); }
    void restore (const juce::MemoryBlock& state) { plugin->setStateInformation (state.getData(), (int) state.getSize()); }
    void processBlocks (int numBlocks) { playSine (*plugin, numBlocks); }

    // One turn of the host's message loop, with time for the plug-in's own message thread: what an action
    // started too early would need to run and report its edits.
    void messageLoopTurn()
    {
        torva::test::runPendingMessages();
        torva::test::letTimePass (50);
    }

    // Hands the plug-in back every edit it has reported so far. JUCE's host passes an edit reported on the
    // plug-in's own thread to the edit controller only at its next state read or timer turn, and the
    // controller sets it on the processor while the host does not play: a value the host sets before that is
    // overwritten by the older edit, and the host, which holds its own value, never sends it again.
    void handBackReportedEdits()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state); // the read passes the waiting edits to the controller
        processBlocks (1);                   // and the block hands the processor its copies
    }

    // Processes blocks and runs the message loop until the condition holds (false only on a fault).
    bool processUntil (const std::function<bool()>& condition)
    {
        for (int turn = 0; turn < torva::test::faultTimeoutMs / 10; ++turn)
        {
            processBlocks (1);
            if (torva::test::waitUntil (condition, 10))
                return true;
        }
        return false;
    }

    // The plug-in runs the programs it was asked for in order: once the phaser program has toggled its switch,
    // every program asked before it has run (or was dropped). "Default" after it keeps the next call a change.
    bool letQueuedProgramsRun()
    {
        const float phaser = savedValue (*plugin, "isPhaserOn");
        chooseProgram (phaserProgram);
        const bool ran = processUntil ([&] { return savedValue (*plugin, "isPhaserOn") != phaser; });
        chooseProgram (defaultProgram);
        return ran;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// A session as the host saves it: a program chosen, a change after it, and what the plug-in holds.
struct ProgramSession
{
    const char* name;
    int program;
    std::function<bool (juce::AudioPluginInstance&)> holdsProgram; // what the program did in a fresh instance
    std::function<void (juce::AudioPluginInstance&)> changeAfterwards;
    std::function<bool (juce::AudioPluginInstance&)> holdsSavedValues;
};

juce::MemoryBlock saveSession (const ProgramSession& session)
{
    QueueingHost host;
    if (host.plugin == nullptr)
        return {};
    host.chooseProgram (session.program);
    if (! host.processUntil ([&] { return session.holdsProgram (*host.plugin); }))
        return {};
    // A state read waits for a stage action to end, and the action reports its edits before it ends: the
    // program's edits have all reached the host now, and go back to the plug-in before the change below, which
    // they would otherwise undo.
    host.handBackReportedEdits();
    session.changeAfterwards (*host.plugin);
    if (! host.processUntil ([&] { return session.holdsSavedValues (*host.plugin); }))
        return {};

    juce::MemoryBlock state;
    host.plugin->getStateInformation (state);
    return state;
}
} // namespace

// Reopening a session, a host selects the program it last chose and restores the saved state, in either order,
// with or without a turn of the message loops in between, hands back what the plug-in reported and sets its
// program again: the saved values stand whatever the program (a toggle, a slot, the tuner). A program chosen by
// hand afterwards runs, once; the same program chosen again is no change.
TEST (Vst3Bundle, ReopenedSessionKeepsTheValuesSavedAfterAProgram)
{
    const auto gainAndReverb = [] (juce::AudioPluginInstance& i, float gain, float reverb)
    { return std::abs (savedValue (i, "gain_1") - gain) < 1.0e-4f && savedValue (i, "isReverbOn") == reverb; };
    const ProgramSession sessions[] = {
        { "Compressor, then switched back off", compressorProgram,
          [] (juce::AudioPluginInstance& i) { return savedValue (i, "isCompOn") == 1.0f; },
          [] (juce::AudioPluginInstance& i) { parameterNamed (i, "IsCompOn")->setValueNotifyingHost (0.0f); },
          [] (juce::AudioPluginInstance& i) { return savedValue (i, "isCompOn") == 0.0f; } },
        { "Slot 1, then Gain_1 0.9 and the reverb off", slot1Program,
          [=] (juce::AudioPluginInstance& i)
          { return savedPresetName (i) == "Funky_Clean.xml" && gainAndReverb (i, 0.3f, 1.0f); },
          [] (juce::AudioPluginInstance& i)
          {
              parameterNamed (i, "Gain_1")->setValueNotifyingHost (0.9f);
              parameterNamed (i, "IsReverbOn")->setValueNotifyingHost (0.0f);
          },
          [=] (juce::AudioPluginInstance& i) { return gainAndReverb (i, 0.9f, 0.0f); } },
        { "Tuner, then back to the amplifier page", tunerProgram,
          [] (juce::AudioPluginInstance& i) { return savedValue (i, "fxVisible") == 0.0f; },
          [] (juce::AudioPluginInstance& i) { parameterNamed (i, "FxVisible")->setValueNotifyingHost (1.0f / 3.0f); },
          [] (juce::AudioPluginInstance& i) { return savedValue (i, "fxVisible") == 1.0f; } },
    };

    for (const auto& session : sessions)
    {
        SCOPED_TRACE (session.name);
        const auto saved = saveSession (session);
        ASSERT_GT (saved.getSize(), 0u);

        for (const bool programFirst : { true, false })
            for (const bool loopTurnsBetween : { false, true })
            {
                SCOPED_TRACE (juce::String (programFirst ? "program, then state" : "state, then program")
                              + (loopTurnsBetween ? ", a message-loop turn in between" : ""));
                QueueingHost reopened;
                ASSERT_NE (reopened.plugin, nullptr);
                auto& plugin = *reopened.plugin;

                if (programFirst)
                {
                    reopened.chooseProgram (session.program);
                    if (loopTurnsBetween)
                        reopened.messageLoopTurn();
                    reopened.restore (saved);
                }
                else
                {
                    reopened.restore (saved);
                    if (loopTurnsBetween)
                        reopened.messageLoopTurn();
                }
                reopened.chooseProgram (session.program); // set again, as hosts do after a restore
                reopened.processBlocks (4);
                reopened.messageLoopTurn();
                ASSERT_TRUE (reopened.letQueuedProgramsRun());
                EXPECT_TRUE (session.holdsSavedValues (plugin));

                reopened.chooseProgram (session.program);
                EXPECT_TRUE (reopened.processUntil ([&] { return session.holdsProgram (plugin); }));
                reopened.chooseProgram (session.program);
                ASSERT_TRUE (reopened.letQueuedProgramsRun());
                EXPECT_TRUE (session.holdsProgram (plugin));
            }
    }
}

// A player switching slots live through the host's programs: a 440 Hz sine plays, and one second in the host
// chooses "Slot 1". The plug-in loads the slot's preset on its own message thread while the host's blocks keep
// coming; the change fades out and in, so the largest third difference around it stays within a few times
// that of the stretches held at either preset.
TEST (Vst3Bundle, HostProgramSlotChangeMakesNoStep)
{
    QueueingHost host;
    ASSERT_NE (host.plugin, nullptr);

    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    const double omega = 2.0 * juce::MathConstants<double>::pi * 440.0 / rate;
    std::vector<float> output;
    long long position = 0;
    const auto play = [&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i, ++position)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.1f * (float) std::sin (omega * (double) position));
        juce::MidiBuffer midi;
        host.plugin->processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    };

    while (position < (long long) rate)
        play();
    const auto chosenAt = output.size();
    // Read through the host's own parameter: a saved state would wait for the load, which waits for blocks
    // from this thread.
    auto* gain = parameterNamed (*host.plugin, "Gain_1");
    ASSERT_NE (gain, nullptr);
    const float gainBefore = gain->getValue();
    host.chooseProgram (slot1Program);
    bool loaded = false;
    for (int turn = 0; turn < torva::test::faultTimeoutMs / 10 && ! loaded; ++turn)
    {
        play();
        loaded = torva::test::waitUntil ([&] { return gain->getValue() != gainBefore; }, 10);
    }
    ASSERT_TRUE (loaded) << "the slot's preset was never loaded";
    const auto loadedAt = output.size();
    while (output.size() < loadedAt + (size_t) rate)
        play();

    const double steady = std::pow (2.0 * std::sin (omega * 0.5), 3.0);
    const auto largestThirdDifference = [&] (size_t from, size_t to)
    {
        double largest = 0.0;
        for (size_t i = from + 3; i < to; ++i)
            largest = std::max (largest, std::abs ((double) output[i] - 3.0 * output[i - 1] + 3.0 * output[i - 2]
                                                   - output[i - 3])
                                             / steady);
        return largest;
    };
    const auto quarterSecond = (size_t) (rate / 4);
    const double held = std::max (largestThirdDifference (quarterSecond, chosenAt - quarterSecond / 2),
                                  largestThirdDifference (loadedAt + quarterSecond * 2, output.size()));
    const double around = largestThirdDifference (chosenAt - quarterSecond / 2, loadedAt + quarterSecond * 2);
    RecordProperty ("thirdDifferenceOverHeld_slot1Program", std::to_string (around / held));
    EXPECT_LE (around, 4.0 * held) << "around the change " << around << ", held " << held;
}
