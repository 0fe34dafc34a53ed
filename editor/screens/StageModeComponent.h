#pragma once

#include "editor/look/ZkLookAndFeel.h"
#include "editor/screens/PresetListCheck.h"
#include "editor/screens/StageModeSettingsComponent.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The stage-mode screen for live use: one scene of the 64 with its name and six slots, each slot with its
// name, a switch that makes it current (and loads its preset) and a box that assigns a preset to it.
// Scene and slot names are edited in place. The screen keeps no scene state of its own: it follows every
// scene or slot change, whoever makes it (MIDI, OSC, host program, this screen), as a StageModeListener,
// and rebuilds its texts and switches from the processor. A name or preset choice that could not be saved
// shows "COULD NOT SAVE" in its place until the next refresh; a slot chosen from anywhere whose preset did
// not load says COULD NOT LOAD "NAME" in its preset box (in the scene name when the slot lies in another
// scene) until then. The slot boxes offer only files that read as presets. The bindings table lies inside it.
// Message thread only.
class StageModeComponent : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public ZkPluginAudioProcessor::StageModeListener
{
public:
    static constexpr int numSlots = 6;

    explicit StageModeComponent (ZkPluginAudioProcessor& processor);
    ~StageModeComponent() override;

    // Reads the preset folders into the slot boxes again, refreshes from the processor and shows the screen.
    void showStageMode();

    // Box item of a slot preset name (1 "Default", then factory, then user presets; 0 for none) and back.
    int getPresetItemId (const juce::String& presetName) const;
    juce::String getPresetName (int itemId) const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void stageModeChanged() override;
    void stageSlotNotLoaded (int scene, int slot, const juce::String& presetName) override;

private:
    void refreshPresetLists();
    void showSlotStates();
    void renameScene();
    void renameSlot (int slot);
    // After an edit of the stage-mode file: refreshes, and says where the edit was made if it was not saved.
    void showEditResult (bool saved, juce::Component& edited);
    // Shows a failure in place of a label's or a box's text, in the warning colour, until the next refresh:
    // the statement, then the name in quotes as much of it as fits.
    void showWarning (juce::Component& place, const juce::String& statement, const juce::String& name = {});
    juce::var getCurrentScene() const;

    ZkPluginAudioProcessor& processor;
    ZkLookAndFeel lookAndFeel;
    float cornerSize = 10.0f;
    float slotCornerSize = 50.0f;
    // The name fonts of the layout; a message that does not fit between the controls gets a smaller one.
    juce::Font sceneNameFont, slotNameFont;
    std::array<juce::Rectangle<float>, numSlots> slotAreas, slotHeaderAreas;
    std::array<juce::Colour, numSlots> slotColours, slotHeaderColours;
    PresetListCheck presetListCheck;
    juce::Array<juce::File> factoryPresetFiles, userPresetFiles;

public:
    // The children, declared after the look-and-feel they use; public so tests can drive them.
    StageModeSettingsComponent bindingsTable;
    juce::TextButton closeButton, settingsButton, previousSceneButton, nextSceneButton;
    juce::Label sceneLabel { "Scene 1", "Scene 1" };
    std::array<juce::Label, numSlots> slotLabels;
    std::array<juce::ToggleButton, numSlots> slotButtons;
    std::array<juce::ComboBox, numSlots> slotBoxes;

    juce::Rectangle<float> getSlotArea (int slot) const { return slotAreas[(size_t) slot]; }
    juce::Rectangle<float> getSlotHeaderArea (int slot) const { return slotHeaderAreas[(size_t) slot]; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModeComponent)
};
