#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Checks the standalone program's settings file before it is loaded. A file that cannot be read as settings
// (empty, damaged, or a folder where the file should be) is renamed to a ".damaged" sibling, so the program
// starts with defaults and the next save does not overwrite what the user might still want to recover; the
// log says so once. Returns false when such a file could not be moved aside: the caller must then not save
// over it. A missing or readable file is left alone (true).
bool setAsideDamagedSettingsFile (const juce::File& settingsFile);

// The settings file the options name, as the program reads it: checked first, and never parsed when the
// check refused it. When such a file could not be moved aside, the program runs on defaults held in memory
// only, so neither JUCE's reader nor a save ever touches it.
std::unique_ptr<juce::PropertiesFile> openCheckedSettingsFile (juce::PropertiesFile::Options options);
