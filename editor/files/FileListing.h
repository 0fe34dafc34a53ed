#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Folder listings, import names and containment checks shared by the preset browser and the cabinet's
// impulse-response list.
namespace filelisting
{
// The regular files directly in a folder whose names end in the suffix (".xml", ".wav"; any letter case),
// sorted by name with case ignored (exact order breaks ties). Hidden files are left out.
juce::Array<juce::File> listFiles (const juce::File& folder, const juce::String& suffix);

// The folders directly in a folder, sorted by name with case ignored. Hidden folders are left out.
juce::Array<juce::File> listFolders (const juce::File& folder);

// The first of base, base_1, base_1_2, base_1_2_3, ... for which isTaken is false: each attempt appends
// "_" and its number to the previous candidate.
juce::String uniqueName (const juce::String& base, const std::function<bool (const juce::String&)>& isTaken);

// The entry of that name directly in the folder. Unlike juce::File::getChildFile the name is never read as
// a path: "~x" stays a name in the folder.
juce::File childNamed (const juce::File& folder, const juce::String& name);

// True when a file or folder of that name, in any letter case, lies directly in the folder: on a file
// system that ignores case it would be the same file.
bool nameExistsIn (const juce::File& folder, const juce::String& fileName);

// True when the file or folder lies somewhere below the folder (not the folder itself), judged on the
// paths with symbolic links resolved, so a link cannot lead a deletion out of the folder.
bool liesInside (const juce::File& item, const juce::File& folder);

// True when both name the same place once symbolic links are resolved.
bool isSamePlace (const juce::File& a, const juce::File& b);
} // namespace filelisting
