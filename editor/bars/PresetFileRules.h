#pragma once

#include "editor/bars/PresetMenu.h"

// Where the preset browser may write: the rules behind Save, Save as and Import. Message thread only.
namespace presetfiles
{
// True for the files Save may overwrite: the default preset itself, or a ".xml" file directly in the
// factory or the user folder. Any other path (a restored state may name any file) is never written; Save
// then asks for a name as Save as does.
bool isOwnPresetFile (const juce::File& file, const PresetMenu& presets);

// Empty when a user preset may be saved under this name; otherwise the reason, shown in the save-as box.
// Refused: empty or blank names, names with a path separator or a control character, names starting with
// "." (hidden, never listed), names too long for a file name, and names that would not give a file
// directly in the user folder.
juce::String checkSaveAsName (const juce::String& name, const PresetMenu& presets);

// The user preset file for a name that checkSaveAsName accepted.
juce::File userPresetFile (const juce::String& name, const PresetMenu& presets);

// Writes an imported preset's bytes (read and checked by the caller: the copy holds exactly what was
// checked) into the user folder under the source's name, made one that neither takenNames (updated here) nor
// any file there (in any letter case) already uses: Lead, Lead_1, Lead_1_2, ... An existing file is never
// replaced. Returns the new file, or an empty file when it could not be written.
juce::File copyIntoUserFolder (const juce::File& source, const juce::MemoryBlock& checkedBytes,
                               juce::StringArray& takenNames, const PresetMenu& presets);
} // namespace presetfiles
