// Reading the files every start reads: the stage-mode file, as the processor loads it, and the standalone
// program's settings file, checked and then loaded as the application does. Each is timed for the largest
// file the program itself writes and for files just under the size caps that hold many members or elements
// (these must be loaded or refused promptly, not in minutes).
#include "bench/BenchSupport.h"

#include "BinaryData.h"

#include "processor/BoundedText.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "standalone/SettingsFileGuard.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
// numObjects objects in "scenes" of numKeys keys each, every key a name of its own.
juce::String stageModeWithManyKeys (int numKeys, int numObjects = 1)
{
    juce::MemoryOutputStream out;
    out << "{\"MIDI\":{},\"OSC\":{},\"scenes\":{";
    for (int object = 0; object < numObjects; ++object)
    {
        out << (object > 0 ? "," : "") << "\"o" << object << "\":{";
        for (int i = 0; i < numKeys; ++i)
            out << (i > 0 ? "," : "") << "\"k" << object << "_" << i << "\":0";
        out << "}";
    }
    out << "}}";
    return out.toString();
}

// Every scene and slot named and given a preset, at lengths a user could type.
juce::String largestOwnStageMode (int numScenes)
{
    auto data = juce::JSON::parse (juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize));
    auto* scenes = new juce::DynamicObject();
    for (int scene = 1; scene <= numScenes; ++scene)
    {
        auto* members = new juce::DynamicObject();
        members->setProperty ("name", "SCENE NAMED AT SOME LENGTH " + juce::String (scene));
        for (int slot = 1; slot <= 6; ++slot)
        {
            members->setProperty ("slot_" + juce::String (slot) + "_name", "SLOT NAMED AT SOME LENGTH " + juce::String (slot));
            members->setProperty ("slot_" + juce::String (slot) + "_preset", "A_User_Preset_With_A_Long_Name");
        }
        scenes->setProperty ("scene_" + juce::String (scene), juce::var (members));
    }
    data.getDynamicObject()->setProperty ("scenes", juce::var (scenes));
    return juce::JSON::toString (data);
}

juce::String stageModeText (int kind)
{
    switch (kind)
    {
        case 0: return largestOwnStageMode (64);
        case 1: return largestOwnStageMode (10000);
        case 2: return stageModeWithManyKeys (600000);
        case 3: return stageModeWithManyKeys (boundedtext::maxJsonMembersPerObject);
        default: return stageModeWithManyKeys (boundedtext::maxJsonNames / 3 - 10, 3);
    }
}

void BM_LoadStageModeFile (benchmark::State& state)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    ZkPluginAudioProcessor processor;
    const auto text = stageModeText ((int) state.range (0));
    state.counters["MB"] = (double) text.getNumBytesAsUTF8() / (1024.0 * 1024.0);

    for (auto _ : state)
    {
        state.PauseTiming();
        processor.stageModeFile.replaceWithText (text);
        processor.stageModeFile.getSiblingFile ("StageMode.unreadable.json").deleteFile();
        state.ResumeTiming();
        processor.loadStageModeJson();
    }
}

juce::String settingsWithManyEntries (int numEntries)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (int i = 0; i < numEntries; ++i)
        out << "  <VALUE name=\"key" << i << "\" val=\"a value of some length\"/>\n";
    out << "</PROPERTIES>\n";
    return out.toString();
}

// What the program writes: the device setup, the mute flag, a full processor state, the last state file and
// the window position.
juce::String largestOwnSettings()
{
    static BenchHome home;
    ZkPluginAudioProcessor processor;
    juce::MemoryBlock stateBlock;
    processor.getStateInformation (stateBlock);

    juce::TemporaryFile file (".settings");
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile settings (file.getFile(), options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "HDA Intel PCH, ALC3246 Analog; Direct hardware device");
        setup.setAttribute ("audioInputDeviceName", "HDA Intel PCH, ALC3246 Analog; Direct hardware device");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceBufferSize", 256);
        for (int i = 0; i < 16; ++i)
            setup.createNewChildElement ("MIDIINPUT")->setAttribute ("type", "MIDI controller number " + juce::String (i));
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("shouldMuteInput", false);
        settings.setValue ("filterState", stateBlock.toBase64Encoding());
        settings.setValue ("lastStateFile", "/home/someone/Music/TORVA states/Ständige Einstellungen für die Bühne.xml");
        settings.setValue ("windowX", 120);
        settings.setValue ("windowY", 80);
        settings.save();
    }
    return file.getFile().loadFileAsString();
}

void BM_CheckAndLoadSettingsFile (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto kind = state.range (0);
    const auto text = kind == 0 ? largestOwnSettings()
                                : settingsWithManyEntries (kind == 1 ? 200000 : boundedtext::maxXmlItems / 3);
    state.counters["MB"] = (double) text.getNumBytesAsUTF8() / (1024.0 * 1024.0);

    juce::TemporaryFile file (".settings");
    for (auto _ : state)
    {
        state.PauseTiming();
        file.getFile().replaceWithText (text);
        state.ResumeTiming();

        juce::PropertiesFile::Options options;
        options.doNotSave = ! setAsideDamagedSettingsFile (file.getFile());
        juce::PropertiesFile settings (file.getFile(), options);
        benchmark::DoNotOptimize (settings.getAllProperties().size());

        state.PauseTiming();
        file.getFile().getSiblingFile (file.getFile().getFileName() + ".damaged").deleteFile();
        state.ResumeTiming();
    }
}
} // namespace

// 0: 64 scenes, every name and preset filled; 1: 10,000 such scenes; 2: 600,000 keys in "scenes"; 3: as many
// keys as one object may hold; 4: as many names as the whole file may hold, in 3 objects.
BENCHMARK (BM_LoadStageModeFile)->DenseRange (0, 4)->Iterations (1)->Unit (benchmark::kMillisecond);
// 0: the program's own settings; 1: 200,000 entries; 2: as many entries as the check lets through.
BENCHMARK (BM_CheckAndLoadSettingsFile)->DenseRange (0, 2)->Iterations (1)->Unit (benchmark::kMillisecond);
