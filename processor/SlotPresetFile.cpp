#include "processor/SlotPresetFile.h"

#include "dsp/common/RegularFile.h"

namespace
{
// ".xml" first, then every other letter case of the suffix.
juce::StringArray suffixSpellings()
{
    juce::StringArray spellings;
    for (int upper = 0; upper < 8; ++upper)
    {
        juce::String suffix (".");
        suffix << ((upper & 1) != 0 ? "X" : "x") << ((upper & 2) != 0 ? "M" : "m") << ((upper & 4) != 0 ? "L" : "l");
        spellings.add (suffix);
    }
    return spellings;
}

juce::String swappedCase (const juce::String& text)
{
    juce::String swapped;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        swapped << juce::String::charToString (juce::CharacterFunctions::isUpperCase (c)
                                                   ? juce::CharacterFunctions::toLowerCase (c)
                                                   : juce::CharacterFunctions::toUpperCase (c));
    }
    return swapped;
}

// The entry of that name directly in the folder: unlike getChildFile, a name such as "~x" or ".." stays a
// name in the folder.
juce::File entryIn (const juce::File& folder, const juce::String& fileName)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

// True when the folder answers to a name in another letter case with the same file (as on the usual macOS
// and Windows volumes, or a case-folding Linux folder): the file found there may be spelt otherwise on disk.
bool ignoresCase (const juce::File& folder, const juce::File& found)
{
    const auto other = entryIn (folder, swappedCase (found.getFileName()));
    return other.getFileName() != found.getFileName() && other.exists()
           && other.getFileIdentifier() == found.getFileIdentifier();
}

// The folder's listing, compared exactly, for a folder that ignores case.
juce::File findListed (const juce::File& folder, const juce::String& presetName)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().endsWithIgnoreCase (".xml") && file.getFileNameWithoutExtension() == presetName
            && isRegularFile (file))
            return file;
    return {};
}

juce::File findIn (const juce::File& folder, const juce::String& presetName)
{
    static const auto spellings = suffixSpellings();
    for (const auto& suffix : spellings)
    {
        const auto file = entryIn (folder, presetName + suffix);
        if (! isRegularFile (file))
            continue;
        return ignoresCase (folder, file) ? findListed (folder, presetName) : file;
    }
    return {};
}
} // namespace

juce::File findSlotPresetFile (const juce::File& presetFolder, const juce::String& presetName)
{
    if (presetName.isEmpty() || presetFolder.getFullPathName().isEmpty())
        return {};
    if (presetName == "Default")
    {
        const auto file = presetFolder.getChildFile ("Default.xml");
        return isRegularFile (file) ? file : juce::File();
    }

    // No file in the folders has a separator in its name; such a name would lead out of them.
    if (presetName.containsChar ('/') || presetName.containsChar (juce::File::getSeparatorChar()))
        return {};

    for (const auto* folderName : { "Factory", "User" })
        if (auto file = findIn (presetFolder.getChildFile (folderName), presetName); file != juce::File())
            return file;
    return {};
}
