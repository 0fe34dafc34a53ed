#pragma once

#include <juce_core/juce_core.h>

// The file a stage slot's preset name stands for. A slot stores a preset by its name without the suffix:
// "Default" is Default.xml in the preset folder; any other name is "<name>.xml", the suffix in any letter
// case, directly in the folder "Factory", else in "User". The name itself matches exactly, case and all.
// The file is looked up by its name, never by listing a folder (a user may keep many thousands of presets);
// only a folder that ignores letter case is listed, to make sure the name on disk is the slot's own.
// Returns an empty file when no such regular file exists. Any thread but the audio thread.
juce::File findSlotPresetFile (const juce::File& presetFolder, const juce::String& presetName);
