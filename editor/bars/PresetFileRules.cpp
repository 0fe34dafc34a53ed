#include "editor/bars/PresetFileRules.h"

#include "dsp/common/RegularFile.h"
#include "editor/files/FileListing.h"
#include "processor/SafeFileWriter.h"
#include "processor/StateBlock.h"

namespace presetfiles
{
bool isOwnPresetFile (const juce::File& file, const PresetMenu& presets)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    if (file == presets.getDefaultFile())
        return true;

    const auto folder = file.getParentDirectory();
    return file.getFileName().endsWithIgnoreCase (".xml")
           && (folder == presets.getFactoryFolder() || folder == presets.getUserFolder());
}

juce::String checkSaveAsName (const juce::String& name, const PresetMenu& presets)
{
    if (name.trim().isEmpty())
        return "TYPE A NAME";

    if (name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return "NO / OR \\ OR .. IN A NAME";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return "NO CONTROL CHARACTERS IN A NAME";

    const auto file = userPresetFile (name, presets);
    if (file.getParentDirectory() != presets.getUserFolder() || file.isDirectory())
        return "NAME NOT ALLOWED";

    return {};
}

juce::File userPresetFile (const juce::String& name, const PresetMenu& presets)
{
    return filelisting::childNamed (presets.getUserFolder(), name + ".xml");
}

juce::File copyIntoUserFolder (const juce::File& source, juce::StringArray& takenNames, const PresetMenu& presets)
{
    if (! isRegularFile (source) || source.getSize() > stateblock::maxPresetFileBytes)
        return {};

    juce::MemoryBlock data;
    if (! source.loadFileAsData (data))
        return {};

    const auto extension = source.getFileExtension();
    const auto& userFolder = presets.getUserFolder();
    const auto name = filelisting::uniqueName (source.getFileNameWithoutExtension(),
                                               [&] (const juce::String& candidate) {
        return takenNames.contains (candidate) || filelisting::nameExistsIn (userFolder, candidate + extension);
    });

    takenNames.add (name);
    const auto target = filelisting::childNamed (userFolder, name + extension);
    return writeFileSafely (target, data) ? target : juce::File();
}
} // namespace presetfiles
