#include "standalone/SettingsFileGuard.h"

#include "dsp/common/RegularFile.h"
#include "processor/BoundedText.h"
#include "processor/Log.h"

#include <algorithm>
#include <cstring>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
// Far beyond any settings this program writes (a few kilobytes) and beyond the largest ones seen in use.
constexpr juce::int64 maxSettingsFileBytes = 256 * 1024 * 1024;

// JUCE's binary forms: "PROP", an entry count, then each key and value as text ending in a zero byte;
// "CPRP" and the same compressed. JUCE inserts each entry with a linear search, so their number is bounded
// as the XML form's is (an element and two attributes an entry), before JUCE reads them.
juce::String problemWithBinaryForm (const char* bytes, size_t numBytes, const juce::String& tooLarge)
{
    constexpr size_t maxEntries = boundedtext::maxXmlItems / 3;
    juce::MemoryBlock plain (bytes + 4, numBytes - 4);
    if (std::memcmp (bytes, "CPRP", 4) == 0)
    {
        juce::MemoryInputStream compressed (bytes + 4, numBytes - 4, false);
        juce::GZIPDecompressorInputStream gzip (compressed);
        plain.reset();
        gzip.readIntoMemoryBlock (plain, (ssize_t) maxSettingsFileBytes + 1);
        if ((juce::int64) plain.getSize() > maxSettingsFileBytes)
            return tooLarge;
    }

    const auto* begin = static_cast<const char*> (plain.getData());
    if ((size_t) std::count (begin, begin + plain.getSize(), 0) / 2 > maxEntries)
        return "more than " + juce::String ((int) maxEntries) + " entries";
    return {};
}

// The file's bytes, checked before any parser sees them: empty when fine, otherwise why not. Only this file
// is opened, and only when it is a regular file: a pipe or a device never blocks the start. The XML form is
// checked whole, bytes and all: a string would stop at a zero byte, JUCE's reader need not.
juce::String problemWithBytes (const juce::File& file)
{
    const auto tooLarge = "larger than " + juce::String (maxSettingsFileBytes / (1024 * 1024)) + " MB";
    if (! isRegularFile (file))
        return "not a regular file";
    if (file.getSize() == 0)
        return "empty";
    if (file.getSize() > maxSettingsFileBytes)
        return tooLarge;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return "cannot be opened";

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maxSettingsFileBytes + 1);
    if ((juce::int64) data.getSize() > maxSettingsFileBytes)
        return tooLarge;

    // The binary forms are a flat list of keys and texts; their texts are checked once JUCE has read them.
    const auto* bytes = static_cast<const char*> (data.getData());
    const bool isBinary = data.getSize() >= 4
                          && (std::memcmp (bytes, "PROP", 4) == 0 || std::memcmp (bytes, "CPRP", 4) == 0);
    return isBinary ? problemWithBinaryForm (bytes, data.getSize(), tooLarge)
                    : boundedtext::problemWithXml (bytes, data.getSize());
}

// JUCE's settings files: an XML document with the root "PROPERTIES", or its binary forms. Empty when the file
// reads as one of them and JUCE may load and save it; otherwise why not, for the log.
juce::String problemWithSettingsFile (const juce::File& file)
{
    if (auto problem = problemWithBytes (file); problem.isNotEmpty())
        return problem;

    // Now bounded and naming nothing to open, the file is read as JUCE reads it. JUCE parses every stored
    // text as XML again when it saves; one that does not start with '<' (a path, a number, base64) ends its
    // parse at the first character, any other passes the same check.
    juce::PropertiesFile::Options options;
    options.doNotSave = true;
    juce::PropertiesFile settings (file, options);
    if (! settings.isValidFile())
        return "not a readable settings document";

    const auto& all = settings.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        if (! boundedtext::isValidUtf8 (all.getAllKeys()[i]) || ! boundedtext::isValidUtf8 (all.getAllValues()[i]))
            return "a stored text is not valid UTF-8";

    for (const auto& value : all.getAllValues())
        if (value.trimStart().startsWithChar ('<'))
            if (auto problem = boundedtext::problemWithXml (value); problem.isNotEmpty())
                return "a stored value " + problem;
    return {};
}
} // namespace

bool setAsideDamagedSettingsFile (const juce::File& settingsFile)
{
    if (! settingsFile.exists())
        return true;

    const auto problem = problemWithSettingsFile (settingsFile);
    if (problem.isEmpty())
        return true;

    const auto keptAs = settingsFile.getSiblingFile (settingsFile.getFileName() + ".damaged").getNonexistentSibling();
    if (settingsFile.moveFileTo (keptAs))
    {
        logToConsole (1, "The settings file %s could not be read (%s): kept as %s, starting with default settings",
                      settingsFile.getFullPathName().toRawUTF8(), problem.toRawUTF8(),
                      keptAs.getFullPathName().toRawUTF8());
        return true;
    }

    logToConsole (2,
                  "The settings file %s could not be read (%s) nor moved aside: starting with default settings, "
                  "which will not be saved",
                  settingsFile.getFullPathName().toRawUTF8(), problem.toRawUTF8());
    return false;
}

std::unique_ptr<juce::PropertiesFile> openCheckedSettingsFile (juce::PropertiesFile::Options options)
{
    const auto file = options.getDefaultFile();
    if (setAsideDamagedSettingsFile (file))
        return std::make_unique<juce::PropertiesFile> (file, options);

    options.doNotSave = true;
    return std::make_unique<juce::PropertiesFile> (juce::File(), options);
}
