// A stage slot switch beside 100,000 user presets, as a player with a large collection meets it on stage: the
// message thread's whole work for one pedal press (finding the slot's preset file, reading, checking and
// applying it, telling the listeners), for a slot holding a factory preset and for one holding a user preset.
// The finding must not grow with the number of presets.
//
// And what opening the stage-mode screen costs with that collection: the slot boxes offer only files that read
// as presets, so the first opening reads and checks each one, a later one only those that changed (run under
// Xvfb).
#include "bench/BenchSupport.h"

#include "BinaryData.h"
#include "editor/screens/StageModeComponent.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <memory>

namespace
{
constexpr int numUserPresets = 100000;

juce::String userPresetName (int index)
{
    return "User Preset " + juce::String (index).paddedLeft ('0', 6);
}

// The processor's data folders in a fresh home with numUserPresets real presets in the user folder, made
// once per run and removed when the run ends (they take some 400 MB).
void makeUserPresets()
{
    static BenchHome home;
    static const struct UserPresets
    {
        UserPresets()
        {
            ZkPluginAudioProcessor processor;
            folder = processor.presetFolder.getChildFile ("User");
            folder.createDirectory();
            for (int i = 0; i < numUserPresets; ++i)
                folder.getChildFile (userPresetName (i) + ".xml")
                    .replaceWithData (BinaryData::Jazz_Clean_xml, (size_t) BinaryData::Jazz_Clean_xmlSize);
        }
        ~UserPresets() { folder.deleteRecursively(); }
        juce::File folder;
    } presets;
}

// 0: scene 1's slot 1, the factory preset Funky_Clean; 1: slot 2, given a user preset from the middle.
void BM_SlotSwitchBeside100000UserPresets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    makeUserPresets();
    ZkPluginAudioProcessor processor;
    const int slot = (int) state.range (0);
    if (slot == 1)
        processor.assignSlotPreset (userPresetName (numUserPresets / 2), slot);

    for (auto _ : state)
        if (! processor.loadSceneSlot (slot))
            state.SkipWithError ("the slot's preset did not load");

    processor.assignSlotPreset ("Dynamic_Overdrive", 1);
    state.SetLabel (slot == 0 ? "factory preset" : "user preset");
}

// 0: a new screen opened, every file read; 1: the same screen opened again, only changed files read.
void BM_StageModeScreenShowBeside100000UserPresets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    makeUserPresets();
    ZkPluginAudioProcessor processor;
    const bool again = state.range (0) != 0;
    std::unique_ptr<StageModeComponent> screen;
    if (again)
    {
        screen = std::make_unique<StageModeComponent> (processor);
        screen->showStageMode();
    }

    for (auto _ : state)
    {
        if (! again)
        {
            state.PauseTiming();
            screen = std::make_unique<StageModeComponent> (processor);
            state.ResumeTiming();
        }
        screen->showStageMode();
    }
    state.SetLabel (again ? "opened again" : "first opened");
}
} // namespace

BENCHMARK (BM_SlotSwitchBeside100000UserPresets)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_StageModeScreenShowBeside100000UserPresets)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1);
