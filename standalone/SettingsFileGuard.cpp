#include "standalone/SettingsFileGuard.h"

#include "processor/Log.h"

namespace
{
// JUCE's settings files: an XML document with the root "PROPERTIES", or its binary forms.
bool isReadableSettingsFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return false;

    if (juce::parseXMLIfTagMatches (file, "PROPERTIES") != nullptr)
        return true;

    juce::FileInputStream in (file);
    char magic[4] = {};
    return in.openedOk() && in.read (magic, 4) == 4
           && (juce::String (magic, 4) == "PROP" || juce::String (magic, 4) == "CPRP");
}
} // namespace

bool setAsideDamagedSettingsFile (const juce::File& settingsFile)
{
    if (! settingsFile.exists() || isReadableSettingsFile (settingsFile))
        return true;

    const auto keptAs = settingsFile.getSiblingFile (settingsFile.getFileName() + ".damaged").getNonexistentSibling();
    if (settingsFile.moveFileTo (keptAs))
    {
        logToConsole (1, "The settings file %s could not be read: kept as %s, starting with default settings",
                      settingsFile.getFullPathName().toRawUTF8(), keptAs.getFullPathName().toRawUTF8());
        return true;
    }

    logToConsole (2,
                  "The settings file %s could not be read nor moved aside: starting with default settings, "
                  "which will not be saved",
                  settingsFile.getFullPathName().toRawUTF8());
    return false;
}
