#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The presets a browser offers, numbered the way every preset box of the editor numbers them: id 1 is the
// default preset, ids 2 onward the factory presets, then the user presets; each folder sorted by name with
// case ignored. Id 0 means nothing selected. The top bar's browser and the stage-mode slot boxes share it.
// Message thread only.
class PresetMenu
{
public:
    static constexpr int defaultPresetId = 1;

    PresetMenu() = default;
    // The default preset is "Default.xml" in the preset folder; factory and user presets live in its
    // sub-folders "Factory" and "User". Scans both folders.
    explicit PresetMenu (const juce::File& presetFolder);

    // Reads both folders again: their regular ".xml" files (suffix in any case), not recursive.
    void rescan();

    // Clears the box (without a change notification) and the two sub-menus, then fills them: "Default",
    // then the sub-menus "Factory" and "User" (present even when empty).
    void fill (juce::ComboBox& box, juce::PopupMenu& factoryMenu, juce::PopupMenu& userMenu) const;

    int getNumItems() const noexcept { return 1 + factoryFiles.size() + userFiles.size(); }
    int getNumFactoryPresets() const noexcept { return factoryFiles.size(); }
    int getNumUserPresets() const noexcept { return userFiles.size(); }

    // The file of an item; an empty file for 0 or an id out of range.
    juce::File getFile (int itemId) const;
    // The item id of the file at this full path (exact text), 0 when it is not listed.
    int findId (const juce::String& fullPath) const;

    // The id delta places away from base, wrapping: past the last item comes "Default", before "Default"
    // the last item.
    int step (int baseId, int delta) const noexcept;

    const juce::File& getDefaultFile() const noexcept { return defaultFile; }
    const juce::File& getFactoryFolder() const noexcept { return factoryFolder; }
    const juce::File& getUserFolder() const noexcept { return userFolder; }
    const juce::Array<juce::File>& getFactoryFiles() const noexcept { return factoryFiles; }
    const juce::Array<juce::File>& getUserFiles() const noexcept { return userFiles; }

    // What a menu shows for a preset file: its name without the suffix.
    static juce::String presetName (const juce::File& file) { return file.getFileNameWithoutExtension(); }

private:
    juce::File defaultFile, factoryFolder, userFolder;
    juce::Array<juce::File> factoryFiles, userFiles;
};
