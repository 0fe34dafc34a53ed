// Stage-mode control on a real processor: MIDI matching and learning, tap tempo, scenes and slots with
// their presets, the tuner action and host programs.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/SlotPresetFile.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "StateTestSupport.h"
#include "../support/TestHelpers.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <cstdlib>
#include <unistd.h>

namespace
{
// Stage action numbers.
namespace action
{
constexpr int slot3 = 4, nextSlot = 8, prevSlot = 9, tuner = 10, compressor = 11, overdrive = 12, delay = 14,
              reverb = 15, phaser = 17, tapTempo = 19;
} // namespace action

struct CountingListener : ZkPluginAudioProcessor::StageModeListener
{
    void stageModeChanged() override { ++calls; }
    void stageSlotNotLoaded (int scene, int slot, const juce::String& presetName) override
    {
        notLoaded.push_back ({ scene, slot, presetName });
    }

    struct NotLoaded
    {
        int scene, slot;
        juce::String presetName;
    };
    int calls = 0;
    std::vector<NotLoaded> notLoaded;
};

class StageModeControl : public ::testing::Test
{
protected:
    StageModeControl()
    {
        stageFile().getParentDirectory().createDirectory();
        stageFile().replaceWithData (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize);
        processor = std::make_unique<ZkPluginAudioProcessor>();
        processor->millisecondClock = [this] { return clockMs; };
        processor->addStageModeListener (&listener);
    }

    ~StageModeControl() override
    {
        processor.reset();
        stageFile().replaceWithData (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize);
        for (auto& f : createdFiles)
            f.deleteFile();
    }

    static juce::File stageFile()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
            .getChildFile ("TORVA")
            .getChildFile ("Presets")
            .getChildFile ("StageMode.json");
    }

    float value (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void setValue (const char* id, float plainValue)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // One block of silence, as a host's process call.
    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // A host sets its program, processes its next block, and the message thread takes its turn.
    void hostChooses (int program)
    {
        processor->setCurrentProgram (program);
        processOneBlock();
        processor->handleAsyncUpdate();
    }

    // Hands events to stage mode the way the audio thread does, then runs the message-thread handler.
    void receive (std::initializer_list<std::vector<juce::uint8>> events)
    {
        for (const auto& bytes : events)
            ASSERT_TRUE (processor->stageMidiQueue.push (bytes.data(), (int) bytes.size()));
        processor->handleAsyncUpdate();
    }

    // Writes an embedded preset where the factory data would be, unless one is there already.
    juce::File placePreset (const juce::File& file, const char* data, int size)
    {
        if (! file.existsAsFile())
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithData (data, (size_t) size);
            createdFiles.push_back (file);
        }
        return file;
    }

    juce::File presets (const char* path) const { return processor->presetFolder.getChildFile (path); }

    // The preset's own values, apart from the globals that loading keeps, are now the parameters' values.
    void expectSoundOf (const char* data, int size) const
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, size);
        ASSERT_NE (xml, nullptr);
        int compared = 0;
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            if (! param->hasAttribute ("value") || processor->globalParameterIds.contains (id))
                continue;
            if (auto* v = processor->parameters.getRawParameterValue (id))
            {
                EXPECT_NEAR (v->load(), param->getDoubleAttribute ("value"), 0.006) << id;
                ++compared;
            }
        }
        EXPECT_GT (compared, 40);
    }

    double clockMs = 0.0;
    CountingListener listener;
    std::unique_ptr<ZkPluginAudioProcessor> processor;
    std::vector<juce::File> createdFiles;
};
} // namespace

TEST_F (StageModeControl, MidiMatchesBindingsByKindAndNumberOnAnyChannel)
{
    auto& map = processor->stageMidiMap;
    map.setFromText (action::compressor, "CC ON 60");
    map.setFromText (action::overdrive, "CC OFF 60");
    map.setFromText (action::reverb, "CC CTRL 60");
    map.setFromText (action::delay, "PC 60");
    map.setFromText (action::phaser, "PC 60"); // also matches, but only the first matching action runs

    const char* const switches[] = { ParamId::isCompOn, ParamId::isOverdriveOn, ParamId::isReverbOn, ParamId::isDelayOn,
                                     ParamId::isPhaserOn };

    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        const char* toggled;
    };
    const std::vector<Case> cases {
        { "program change, channel 1", { 0xc0, 60 }, ParamId::isDelayOn },
        { "program change, channel 16", { 0xcf, 60 }, ParamId::isDelayOn },
        { "control change with any value", { 0xb4, 60, 0 }, ParamId::isReverbOn },
        { "note on", { 0x92, 60, 100 }, ParamId::isCompOn },
        { "note on at velocity 0 is a note off", { 0x92, 60, 0 }, ParamId::isOverdriveOn },
        { "note off", { 0x82, 60, 64 }, ParamId::isOverdriveOn },
        { "pitch bend", { 0xe0, 60, 60 }, nullptr },
        { "aftertouch", { 0xa0, 60, 10 }, nullptr },
        { "program change of another number", { 0xc0, 61 }, nullptr },
        { "MIDI clock", { 0xf8 }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> before;
        for (const char* id : switches)
            before.push_back (value (id));

        receive ({ c.bytes });

        for (size_t i = 0; i < std::size (switches); ++i)
        {
            const bool expectToggle = c.toggled != nullptr && juce::String (c.toggled) == switches[i];
            EXPECT_EQ (value (switches[i]), expectToggle ? 1.0f - before[i] : before[i]) << switches[i];
        }
    }
}

TEST_F (StageModeControl, LearningMovesTheDisplacedBindingAndSavesBothTexts)
{
    const float page = value (ParamId::fxVisible);
    const float compressorBefore = value (ParamId::isCompOn);
    processor->midiLearnIndex = action::tuner;

    // A device's clock and active sensing arrive first; they must leave learning on. The program change
    // is learned without running slot 3; the one after it is matched normally again.
    receive ({ { 0xf8 }, { 0xfe }, { 0xc3, 5 }, { 0xc0, 12 } });

    EXPECT_EQ (processor->midiLearnIndex, -1);
    EXPECT_EQ (processor->stageMidiMap.getMessageText (action::tuner, true), "PC 5");
    EXPECT_EQ (processor->stageMidiMap.getMessageText (action::slot3, true), "PC 20"); // one above PC 19
    EXPECT_EQ (processor->currentSlot, -1);
    EXPECT_EQ (value (ParamId::fxVisible), page);
    EXPECT_EQ (value (ParamId::isCompOn), 1.0f - compressorBefore);

    const auto saved = juce::JSON::parse (stageFile()).getProperty ("MIDI", {});
    EXPECT_EQ (saved.getProperty ("tuner", {}).toString(), "PC 5");
    EXPECT_EQ (saved.getProperty ("slot_3", {}).toString(), "PC 20");

    // A message of no bindable kind ends learning and leaves the binding as it was.
    processor->midiLearnIndex = action::compressor;
    receive ({ { 0xe0, 0, 64 } });
    EXPECT_EQ (processor->midiLearnIndex, -1);
    EXPECT_EQ (processor->stageMidiMap.getMessageText (action::compressor, true), "PC 12");
}

TEST_F (StageModeControl, TapTempoAveragesOnlyAgreeingIntervalsWithinItsRange)
{
    struct Case
    {
        const char* what;
        std::vector<double> intervalsMs;
        std::vector<float> bpmAfterEach; // negative: unchanged
    };
    const std::vector<Case> cases {
        { "steady 500 ms", { 500, 500 }, { 120.0f, 120.0f } },
        { "120 then 125 BPM are averaged", { 500, 480 }, { 120.0f, 122.5f } },
        { "150 then 160 BPM, 10 apart, are not", { 400, 375 }, { 150.0f, 160.0f } },
        { "37.5 BPM only starts a measurement", { 1600 }, { -1.0f } },
        { "240 BPM is clamped", { 250 }, { 180.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->delay.previousTapMs = 0.0;
        processor->delay.lastTapMs = 0.0;
        clockMs = 100000.0; // the first tap comes long after the last one: no change
        const float start = value (ParamId::delayBpm);
        processor->performStageAction (action::tapTempo);
        EXPECT_EQ (value (ParamId::delayBpm), start);

        for (size_t i = 0; i < c.intervalsMs.size(); ++i)
        {
            const float before = value (ParamId::delayBpm);
            clockMs += c.intervalsMs[i];
            processor->performStageAction (action::tapTempo);
            const float expected = c.bpmAfterEach[i] < 0.0f ? before : c.bpmAfterEach[i];
            EXPECT_NEAR (value (ParamId::delayBpm), expected, 1.0e-3f) << "tap " << i + 2;
        }
        EXPECT_EQ (processor->delay.lastTapMs, clockMs);
    }

    // Note-on 64 is the default tap binding; the same note at velocity 0 is a note-off and taps nothing.
    const double lastTap = processor->delay.lastTapMs;
    clockMs += 500.0;
    receive ({ { 0x90, 64, 0 } });
    EXPECT_EQ (processor->delay.lastTapMs, lastTap);
    receive ({ { 0x90, 64, 100 } });
    EXPECT_EQ (processor->delay.lastTapMs, clockMs);
}

TEST_F (StageModeControl, ScenesAndSlotsWrapBothWays)
{
    processor->previousScene();
    EXPECT_EQ (processor->currentScene, 63);
    processor->nextScene();
    EXPECT_EQ (processor->currentScene, 0);
    EXPECT_EQ (listener.calls, 2);

    // With no slot selected, next and previous slot do nothing at all.
    processor->performStageAction (action::nextSlot);
    processor->performStageAction (action::prevSlot);
    EXPECT_EQ (processor->currentScene, 0);
    EXPECT_EQ (processor->currentSlot, -1);
    EXPECT_EQ (listener.calls, 2);

    processor->currentScene = 63;
    processor->loadSceneSlot (5);
    processor->performStageAction (action::nextSlot);
    EXPECT_EQ (processor->currentScene, 0);
    EXPECT_EQ (processor->currentSlot, 0);

    processor->performStageAction (action::prevSlot);
    EXPECT_EQ (processor->currentScene, 63);
    EXPECT_EQ (processor->currentSlot, 5);

    processor->performStageAction (action::prevSlot);
    EXPECT_EQ (processor->currentSlot, 4);
    // A step past a scene's end changes scene and slot together: one announcement.
    EXPECT_EQ (listener.calls, 2 + 1 + 1 + 1 + 1);

    processor->nextScene();
    EXPECT_EQ (processor->currentSlot, -1);
}

TEST_F (StageModeControl, SlotPresetsAreFoundInFactoryThenUserWhateverTheSuffixCase)
{
    placePreset (presets ("Factory/Stage Twin.xml"), BinaryData::Jazz_Clean_xml, BinaryData::Jazz_Clean_xmlSize);
    placePreset (presets ("User/Stage Twin.xml"), BinaryData::Bluesy_Solo_xml, BinaryData::Bluesy_Solo_xmlSize);
    placePreset (presets ("User/Stage Lead.XML"), BinaryData::Hard_Rock_Lead_xml, BinaryData::Hard_Rock_Lead_xmlSize);
    placePreset (processor->getDefaultPresetFile(), BinaryData::Default_xml, BinaryData::Default_xmlSize);

    processor->currentScene = 5;
    processor->assignSlotPreset ("Stage Twin", 0);
    processor->assignSlotPreset ("Stage Lead", 1);
    processor->assignSlotPreset ("Default", 2);
    processor->assignSlotPreset ("Nowhere", 3);
    EXPECT_EQ (processor->currentSlot, -1); // assigning changes neither slot nor sound

    const auto saved = juce::JSON::parse (stageFile()).getProperty ("scenes", {}).getProperty ("scene_6", {});
    EXPECT_EQ (saved.getProperty ("slot_2_preset", {}).toString(), "Stage Lead");
    EXPECT_EQ (saved.getProperty ("slot_4_preset", {}).toString(), "Nowhere");

    processor->loadSceneSlot (0);
    EXPECT_EQ (processor->getActivePresetPath(), presets ("Factory/Stage Twin.xml").getFullPathName());
    expectSoundOf (BinaryData::Jazz_Clean_xml, BinaryData::Jazz_Clean_xmlSize);
    EXPECT_EQ (processor->currentSlot, 0); // a slot's own load keeps the slot

    processor->loadSceneSlot (1);
    EXPECT_EQ (processor->getActivePresetPath(), presets ("User/Stage Lead.XML").getFullPathName());
    expectSoundOf (BinaryData::Hard_Rock_Lead_xml, BinaryData::Hard_Rock_Lead_xmlSize);

    processor->loadSceneSlot (2);
    EXPECT_EQ (processor->getActivePresetPath(), processor->getDefaultPresetFile().getFullPathName());

    // A name no file answers to keeps the slot and the sound, and says which slot did not load.
    const int callsBefore = listener.calls;
    EXPECT_FALSE (processor->loadSceneSlot (3));
    EXPECT_EQ (processor->getActivePresetPath(), processor->getDefaultPresetFile().getFullPathName());
    EXPECT_EQ (processor->currentSlot, 2);
    EXPECT_EQ (listener.calls, callsBefore);
    ASSERT_EQ (listener.notLoaded.size(), 1u);
    EXPECT_EQ (listener.notLoaded[0].scene, 5);
    EXPECT_EQ (listener.notLoaded[0].slot, 3);
    EXPECT_EQ (listener.notLoaded[0].presetName, "Nowhere");
}

// A slot lit while the previous sound plays on tells a player on stage the wrong sound: whatever chooses the
// slot, it becomes current only when its preset loaded, or when it holds none.
TEST_F (StageModeControl, ASlotBecomesCurrentOnlyOnceItsPresetHasLoaded)
{
    placePreset (presets ("User/Stage Good.xml"), BinaryData::Jazz_Clean_xml, BinaryData::Jazz_Clean_xmlSize);
    const auto broken = presets ("User/Broken.xml");
    torva::test::writeTextFile (broken, "a text file, not a preset");
    createdFiles.push_back (broken);

    // Scene 1 ends on a missing preset, scene 3 starts with a file that is not one; scene 2 (index 1) holds
    // every kind of slot.
    processor->assignSlotPreset ("Stage Gone", 5);
    processor->currentScene = 2;
    processor->assignSlotPreset ("Broken", 0);
    processor->currentScene = 1;
    processor->assignSlotPreset ("Stage Good", 0);
    processor->assignSlotPreset ("Stage Gone", 2);
    processor->assignSlotPreset ("Broken", 3);

    struct Case
    {
        const char* what;
        int startSlot; // in scene 2, index 1
        std::function<void()> choose;
        int scene, slot;     // current afterwards
        bool loads;          // the sound is Stage Good's afterwards
        int failedScene = -1; // the slot reported as not loaded
        int failedSlot = -1;
        const char* failedName = "";
    };
    const Case cases[] = {
        { "a preset that loads", 1, [&] { processor->loadSceneSlot (0); }, 1, 0, true },
        { "a slot without a preset", 0, [&] { processor->loadSceneSlot (1); }, 1, 1, false },
        { "a missing preset", 0, [&] { processor->loadSceneSlot (2); }, 1, 0, false, 1, 2, "Stage Gone" },
        { "a file that is not a preset", 0, [&] { processor->loadSceneSlot (3); }, 1, 0, false, 1, 3, "Broken" },
        { "the slot action onto a file that is not a preset", 0,
          [&] { processor->performStageAction (action::slot3 + 1); }, 1, 0, false, 1, 3, "Broken" },
        { "next slot onto a missing preset", 1, [&] { processor->performStageAction (action::nextSlot); }, 1, 1, false,
          1, 2, "Stage Gone" },
        { "previous slot onto a file that is not a preset", 4,
          [&] { processor->performStageAction (action::prevSlot); }, 1, 4, false, 1, 3, "Broken" },
        { "next slot past the scene's end onto a file that is not a preset", 5,
          [&] { processor->performStageAction (action::nextSlot); }, 1, 5, false, 2, 0, "Broken" },
        { "previous slot past the scene's start onto a missing preset", 0,
          [&] { processor->performStageAction (action::prevSlot); }, 1, 0, false, 0, 5, "Stage Gone" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->currentScene = 1;
        ASSERT_TRUE (processor->loadSceneSlot (c.startSlot));
        processor->loadPreset (processor->getDefaultPresetFile(), true, false);
        setValue ("gain_1", 0.123f); // no preset here has this value
        const float gainBefore = value ("gain_1");
        const auto activeBefore = processor->getActivePresetPath();
        const int callsBefore = listener.calls;
        listener.notLoaded.clear();

        const auto log = torva::test::captureLogOutput ([&] { c.choose(); });

        EXPECT_EQ (processor->currentScene, c.scene);
        EXPECT_EQ (processor->currentSlot, c.slot);
        if (c.loads)
        {
            EXPECT_EQ (processor->getActivePresetPath(), presets ("User/Stage Good.xml").getFullPathName());
            expectSoundOf (BinaryData::Jazz_Clean_xml, BinaryData::Jazz_Clean_xmlSize);
        }
        else
        {
            EXPECT_EQ (processor->getActivePresetPath(), activeBefore);
            EXPECT_EQ (value ("gain_1"), gainBefore);
        }

        const bool fails = c.failedSlot >= 0;
        EXPECT_EQ (listener.calls, callsBefore + (fails ? 0 : 1));
        EXPECT_EQ (torva::test::countOf (log, "not loaded"), fails ? 1 : 0) << log;
        ASSERT_EQ (listener.notLoaded.size(), fails ? 1u : 0u);
        if (fails)
        {
            EXPECT_EQ (listener.notLoaded[0].scene, c.failedScene);
            EXPECT_EQ (listener.notLoaded[0].slot, c.failedSlot);
            EXPECT_EQ (listener.notLoaded[0].presetName, c.failedName);
        }
    }
}

// A slot names its preset without the suffix; the file is looked up by that name alone, exactly as a listing
// of the folders would have matched it.
TEST (SlotPresetFile, FindsTheNamedFileFactoryFirstAndNothingElse)
{
    char pattern[] = "/tmp/torva-slot-presets-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    ASSERT_NE (made, nullptr);
    const juce::File folder (made);
    const auto file = [&] (const char* path) { return folder.getChildFile (path); };

    for (const auto* path : { "Default.xml", "Factory/Twin.xml", "User/Twin.xml", "User/Lead.XML",
                              "User/v1.2.xml", "User/~Tilde.xml", "User/.Hidden.xml", "User/Lower.xml",
                              "Outside.xml", "User/Back\\slash.xml" })
        torva::test::writeTextFile (file (path), "any bytes: loading checks them");
    ASSERT_TRUE (file ("User/Folder.xml").createDirectory());
    ASSERT_TRUE (file ("User/Folder.XML").createDirectory());

    struct Case
    {
        const char* name;
        const char* found; // relative to the preset folder; empty: nothing
    };
    const Case cases[] = {
        { "Default", "Default.xml" },
        { "Twin", "Factory/Twin.xml" },      // the factory preset wins over a user preset of its name
        { "Lead", "User/Lead.XML" },         // the suffix in any case
        { "v1.2", "User/v1.2.xml" },         // only the last dot starts the suffix
        { "~Tilde", "User/~Tilde.xml" },     // never read as the home folder
        { ".Hidden", "User/.Hidden.xml" },
        { "Back\\slash", "User/Back\\slash.xml" },
        { "lower", "" },                     // the name compares exactly
        { "Lower.xml", "" },
        { "Folder", "" },                    // a folder is no preset file
        { "../Outside", "" },                // a name never leads out of the folders
        { "../User/Twin", "" },
        { "Nowhere", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = juce::String (c.found).isEmpty() ? juce::File() : file (c.found);
        EXPECT_EQ (findSlotPresetFile (folder, c.name).getFullPathName(), expected.getFullPathName());
    }

    // Beside another spelling of the suffix, the plain one is taken.
    torva::test::writeTextFile (file ("User/Lead.xml"), "any bytes");
    EXPECT_EQ (findSlotPresetFile (folder, "Lead"), file ("User/Lead.xml"));
    ASSERT_TRUE (file ("Default.xml").deleteFile());
    EXPECT_EQ (findSlotPresetFile (folder, "Default"), juce::File());
    folder.deleteRecursively();
}

TEST_F (StageModeControl, TunerActionReadsThePageFromTheParameter)
{
    // Without an editor currentPage is stale: here it claims the tuner while the modulation page shows.
    setValue (ParamId::fxVisible, 2.0f);
    processor->currentPage = 0;

    processor->performStageAction (action::tuner);
    EXPECT_EQ (value (ParamId::fxVisible), 0.0f);
    EXPECT_EQ (processor->currentPage.load(), 0);

    processor->performStageAction (action::tuner);
    EXPECT_EQ (value (ParamId::fxVisible), 1.0f); // home, not back to modulation
    EXPECT_EQ (processor->currentPage.load(), 1);
}

TEST_F (StageModeControl, AHostProgramRunsOnceOnTheMessageThreadAfterTheHostsNextBlock)
{
    const auto funkyClean = placePreset (presets ("Factory/Funky_Clean.xml"), BinaryData::Funky_Clean_xml,
                                         BinaryData::Funky_Clean_xmlSize);

    processor->setCurrentProgram (3); // action 2: slot 1 of scene 1
    processor->handleAsyncUpdate();
    EXPECT_EQ (processor->currentSlot, -1); // waits for the block that carries the program
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    processOneBlock();
    processor->handleAsyncUpdate();
    EXPECT_EQ (processor->currentSlot, 0);
    EXPECT_EQ (processor->getActivePresetPath(), funkyClean.getFullPathName());
    expectSoundOf (BinaryData::Funky_Clean_xml, BinaryData::Funky_Clean_xmlSize);

    // From a host thread the action waits for the message thread (its poller).
    const float compressorBefore = value (ParamId::isCompOn);
    std::thread host (
        [&]
        {
        processor->setCurrentProgram (12);
        processOneBlock();
    });
    host.join();
    EXPECT_EQ (value (ParamId::isCompOn), compressorBefore);
    EXPECT_TRUE (torva::test::waitUntil ([&] { return value (ParamId::isCompOn) != compressorBefore; }));

    // The host setting its program parameter to the current program again is no change, however often.
    for (int echo = 0; echo < 3; ++echo)
        hostChooses (12);
    EXPECT_EQ (value (ParamId::isCompOn), 1.0f - compressorBefore);

    // "Default" runs nothing, and makes the compressor program a change again.
    hostChooses (0);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (value (ParamId::isCompOn), 1.0f - compressorBefore);
    hostChooses (12);
    EXPECT_EQ (value (ParamId::isCompOn), compressorBefore);

    // A program change still waiting when the processor goes must not touch it.
    processor->setCurrentProgram (13);
    processOneBlock();
    processor.reset();
    torva::test::runPendingMessages();
}

// Hosts restore into a live instance too (revert, undo, a host preset): every restore stands against the host
// replaying its program, before or after the restore, round after round and after a program chosen by hand.
TEST_F (StageModeControl, EveryRestoreStandsAgainstTheHostReplayingItsProgram)
{
    placePreset (presets ("Factory/Funky_Clean.xml"), BinaryData::Funky_Clean_xml, BinaryData::Funky_Clean_xmlSize);

    struct Case
    {
        const char* name;
        int program;
        std::function<void()> changeAfterwards;
        std::function<bool()> holdsSavedValues;
    };
    const Case cases[] = {
        { "Compressor, then switched back off", 12, [&] { setValue (ParamId::isCompOn, 0.0f); },
          [&] { return value (ParamId::isCompOn) == 0.0f; } },
        { "Slot 1, then Gain_1 0.9 and the reverb off", 3,
          [&]
          {
        setValue (ParamId::gain[0], 0.9f);
        setValue (ParamId::isReverbOn, 0.0f);
    },
          [&] { return std::abs (value (ParamId::gain[0]) - 0.9f) < 1.0e-4f && value (ParamId::isReverbOn) == 0.0f; } },
        { "Tuner, then back to the amplifier page", 11, [&] { setValue (ParamId::fxVisible, 1.0f); },
          [&] { return value (ParamId::fxVisible) == 1.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hostChooses (0);
        hostChooses (c.program);
        c.changeAfterwards();
        ASSERT_TRUE (c.holdsSavedValues());
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto restore = [&] { processor->setStateInformation (state.getData(), (int) state.getSize()); };

        for (int round = 1; round <= 3; ++round)
        {
            SCOPED_TRACE ("round " + juce::String (round));
            processor->setCurrentProgram (c.program);
            restore();
            processor->setCurrentProgram (c.program);
            hostChooses (c.program);
            EXPECT_TRUE (c.holdsSavedValues());
            EXPECT_EQ (processor->getCurrentProgram(), c.program);
        }

        // After a choice by hand the host's program, set before the restore, is a change: the restore drops it.
        hostChooses (0);
        processor->setCurrentProgram (c.program);
        restore();
        hostChooses (c.program);
        EXPECT_TRUE (c.holdsSavedValues());

        // Chosen by hand after "Default", the program runs, once.
        hostChooses (0);
        hostChooses (c.program);
        EXPECT_FALSE (c.holdsSavedValues());
        hostChooses (c.program);
        EXPECT_FALSE (c.holdsSavedValues());
    }
}

TEST_F (StageModeControl, SwitchingTheSlotOffKeepsTheSoundAndTellsTheListeners)
{
    const auto funkyClean = placePreset (presets ("Factory/Funky_Clean.xml"), BinaryData::Funky_Clean_xml,
                                         BinaryData::Funky_Clean_xmlSize);
    processor->loadSceneSlot (0);
    ASSERT_EQ (processor->currentSlot, 0);
    const int callsBefore = listener.calls;

    // Whatever the slot switched off would load, the sound must stay as it is.
    processor->assignSlotPreset ("Modern_Metal", 0);
    setValue ("gain_1", value ("gain_1") > 0.5f ? 0.1f : 0.9f);
    const float gain = value ("gain_1");

    processor->loadSceneSlot (-1);
    EXPECT_EQ (processor->currentSlot, -1);
    EXPECT_EQ (listener.calls, callsBefore + 1);
    EXPECT_EQ (processor->getActivePresetPath(), funkyClean.getFullPathName());
    EXPECT_EQ (value ("gain_1"), gain);

    // Indices that name no slot at all change nothing.
    for (int slot : { -2, 6 })
    {
        processor->loadSceneSlot (slot);
        EXPECT_EQ (processor->currentSlot, -1);
        EXPECT_EQ (listener.calls, callsBefore + 1);
    }
}

TEST_F (StageModeControl, StateRestoreThatClearsTheSlotTellsTheListenersOnTheMessageThread)
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // On the message thread the listeners hear of it before the restore returns.
    processor->loadSceneSlot (2);
    int callsBefore = listener.calls;
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor->currentSlot, -1);
    EXPECT_EQ (listener.calls, callsBefore + 1);

    // A restore that leaves no slot to clear tells nobody.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (listener.calls, callsBefore + 1);

    // A host restoring on its own thread: the listeners (editor components) hear of it on the message thread.
    struct ThreadCheckingListener : ZkPluginAudioProcessor::StageModeListener
    {
        void stageModeChanged() override
        {
            ++calls;
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }
        int calls = 0;
        bool onMessageThread = false;
    } threadChecking;
    processor->addStageModeListener (&threadChecking);

    processor->loadSceneSlot (4);
    callsBefore = threadChecking.calls;
    std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    EXPECT_EQ (processor->currentSlot, -1);
    EXPECT_EQ (threadChecking.calls, callsBefore);
    EXPECT_TRUE (torva::test::waitUntil ([&] { return threadChecking.calls > callsBefore; }));
    torva::test::runPendingMessages();
    EXPECT_EQ (threadChecking.calls, callsBefore + 1);
    EXPECT_TRUE (threadChecking.onMessageThread);
    processor->removeStageModeListener (&threadChecking);
}

TEST_F (StageModeControl, SceneEditsSaveOnlyRealChangesAndRecreateALostScene)
{
    const auto scene = [this] (int number)
    {
        const auto scenes = juce::JSON::parse (stageFile()).getProperty ("scenes", {});
        return scenes.getProperty ("scene_" + juce::String (number), {});
    };

    // Storing what is already stored writes nothing: the file deleted here stays away.
    ASSERT_TRUE (stageFile().deleteFile());
    processor->assignSlotPreset ("Funky_Clean", 0);
    processor->renameScene ("SCENE 1");
    processor->renameSlot (1, "SLOT 2");
    EXPECT_FALSE (stageFile().exists());

    processor->renameSlot (1, "LEAD");
    ASSERT_TRUE (stageFile().existsAsFile());
    EXPECT_EQ (scene (1).getProperty ("slot_2_name", {}).toString(), "LEAD");
    EXPECT_EQ (scene (1).getProperty ("slot_1_preset", {}).toString(), "Funky_Clean");

    // A scene the file lost comes back with its default names, and the edit is kept.
    const auto loseScene = [] (const char* key)
    {
        auto data = juce::JSON::parse (stageFile());
        data.getProperty ("scenes", {}).getDynamicObject()->removeProperty (key);
        ASSERT_TRUE (stageFile().replaceWithText (juce::JSON::toString (data)));
    };
    loseScene ("scene_8");
    processor->currentScene = 7;
    processor->renameScene ("VERSE");
    const auto recreated = scene (8);
    EXPECT_EQ (recreated.getProperty ("name", {}).toString(), "VERSE");
    EXPECT_EQ (recreated.getProperty ("slot_6_name", {}).toString(), "SLOT 6");
    EXPECT_TRUE (recreated.hasProperty ("slot_6_preset"));

    loseScene ("scene_9");
    processor->currentScene = 8;
    processor->renameSlot (0, "CLEAN");
    EXPECT_EQ (scene (9).getProperty ("name", {}).toString(), "SCENE 9");
    EXPECT_EQ (scene (9).getProperty ("slot_1_name", {}).toString(), "CLEAN");
}

//==============================================================================
TEST_F (StageModeControl, TwoInstancesOnOneDataFolderKeepEachOthersEdits)
{
    // A second track of the same project: its own processor on the same files, started before any edit.
    ZkPluginAudioProcessor other;
    const auto onDisk = [this] { return juce::JSON::parse (stageFile()); };
    const auto sceneText = [] (const juce::var& data, int number, const char* key)
    {
        return data.getProperty ("scenes", {}).getProperty ("scene_" + juce::String (number), {}).getProperty (key, {})
            .toString();
    };

    ASSERT_TRUE (processor->renameScene ("INTRO"));
    other.currentScene = 1;
    ASSERT_TRUE (other.renameSlot (2, "SOLO"));
    processor->midiLearnIndex = action::tuner;
    receive ({ { 0xc0, 5 } }); // slot 3 had program change 5: it moves to 20
    ASSERT_EQ (processor->unsavedLearnAction, -1);
    other.currentScene = 2;
    ASSERT_TRUE (other.assignSlotPreset ("Jazz_Clean", 0));

    const auto file = onDisk();
    EXPECT_EQ (sceneText (file, 1, "name"), "INTRO");
    EXPECT_EQ (sceneText (file, 2, "slot_3_name"), "SOLO");
    EXPECT_EQ (sceneText (file, 3, "slot_1_preset"), "Jazz_Clean");
    EXPECT_EQ (file.getProperty ("MIDI", {}).getProperty ("tuner", {}).toString(), "PC 5");
    EXPECT_EQ (file.getProperty ("MIDI", {}).getProperty ("slot_3", {}).toString(), "PC 20");

    // The instance that edited last holds what the file holds, the other's names and bindings included.
    EXPECT_EQ (sceneText (other.stageModeData, 1, "name"), "INTRO");
    EXPECT_EQ (other.stageMidiMap.getMessageText (action::tuner, true), "PC 5");
    EXPECT_EQ (other.stageMidiMap.getMessageText (action::slot3, true), "PC 20");

    // Learning in one instance moves a binding that the other instance gave the same message meanwhile.
    processor->midiLearnIndex = action::compressor;
    receive ({ { 0xc0, 20 } });
    EXPECT_EQ (onDisk().getProperty ("MIDI", {}).getProperty ("compressor", {}).toString(), "PC 20");
    EXPECT_EQ (onDisk().getProperty ("MIDI", {}).getProperty ("slot_3", {}).toString(), "PC 21");

    // The layout stays the file's own: two spaces per level, CR LF line ends.
    const auto text = stageFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\r\n  \"MIDI\": {\r\n    \"next_scene\": \"PC 1\",\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));
}

TEST_F (StageModeControl, AnEditTheFileCannotTakeIsReportedOnceAndNotKept)
{
    const auto intact = stageFile().loadFileAsString();
    const struct
    {
        const char* what;
        bool diskFull;
        std::function<void()> breakFile; // leaves on disk what must stay there
    } cases[] = {
        { "a full disk", true, [] {} },
        { "a file that is not a stage-mode file", false,
          [] { ASSERT_TRUE (stageFile().replaceWithText ("{ \"MIDI\": [ 1, 2")); } },
        { "a folder in place of the file", false,
          [] { ASSERT_TRUE (stageFile().deleteFile() && stageFile().createDirectory()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.breakFile();
        const auto left = stageFile().existsAsFile() ? stageFile().loadFileAsString() : juce::String();

        bool renamed = true;
        const auto log = torva::test::captureLogOutput (
            [&]
            {
            std::optional<torva::test::FileSizeLimit> full;
            if (c.diskFull)
                full.emplace (torva::test::fullDiskBytes);
            renamed = processor->renameScene ("VERSE");
            processor->midiLearnIndex = action::tuner;
            receive ({ { 0xc0, 5 } });
        });

        EXPECT_FALSE (renamed);
        EXPECT_EQ (torva::test::countOf (log, "Stage-mode change not saved"), 2) << log;
        EXPECT_EQ (stageFile().existsAsFile() ? stageFile().loadFileAsString() : juce::String(), left);

        // Memory holds what the file holds: the old name, the old bindings, and which learning was lost.
        EXPECT_EQ (processor->stageModeData.getProperty ("scenes", {}).getProperty ("scene_1", {}).getProperty ("name", {})
                       .toString(),
                   "SCENE 1");
        EXPECT_EQ (processor->stageMidiMap.getMessageText (action::tuner, true), "PC 11");
        EXPECT_EQ (processor->stageMidiMap.getMessageText (action::slot3, true), "PC 5");
        EXPECT_EQ (processor->unsavedLearnAction, action::tuner);

        stageFile().deleteRecursively();
        ASSERT_TRUE (stageFile().replaceWithText (intact));
    }

    // Once the file can be written again, the same edits are saved.
    EXPECT_TRUE (processor->renameScene ("VERSE"));
    processor->midiLearnIndex = action::tuner;
    receive ({ { 0xc0, 5 } });
    EXPECT_EQ (processor->unsavedLearnAction, -1);
    EXPECT_EQ (juce::JSON::parse (stageFile()).getProperty ("MIDI", {}).getProperty ("tuner", {}).toString(), "PC 5");
}
