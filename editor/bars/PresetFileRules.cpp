/*
 * Decides which files Save may overwrite, which Save as names pass, and how an import gets a fresh
 * name in the user folder. Paths are compared with the PresetMenu's default file and folders, and
 * names and copies go through the filelisting helpers and writeFileSafely.
 */
#include "editor/bars/PresetFileRules.h"

#include "editor/files/FileListing.h"
#include "processor/SafeFileWriter.h"

namespace presetfiles
{
namespace
{
const juce::String presetSuffix (".xml");
// The longest file name the usual file systems hold (ext4, APFS: bytes; NTFS: UTF-16 units, never more).
constexpr size_t maxFileNameBytes = 255;
} // namespace

bool isOwnPresetFile (const juce::File& file, const PresetMenu& presets)
{
    // An empty path or a folder is never a preset, even when it is named like one.
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    if (file == presets.getDefaultFile())
        return true;

    const auto folder = file.getParentDirectory();
    // Only direct children count: a file in a sub-folder of User has another parent and is
    // refused.
    return file.getFileName().endsWithIgnoreCase (presetSuffix)
           && (folder == presets.getFactoryFolder() || folder == presets.getUserFolder());
}

juce::String checkSaveAsName (const juce::String& name, const PresetMenu& presets)
{
    if (name.trim().isEmpty())
        return "TYPE A NAME";

    if (name.containsAnyOf ("/\\"))
        return "NO / OR \\ IN A NAME";

    // Hidden files are never listed, so such a preset would be saved out of sight ("." and ".." too).
    if (name.startsWithChar ('.'))
        return "NO . AT THE START OF A NAME";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return "NO CONTROL CHARACTERS IN A NAME";

    // Counted in UTF-8 bytes with the suffix: a 251-byte name plus the 4 bytes of ".xml" reaches
    // the 255 limit.
    if (name.getNumBytesAsUTF8() + presetSuffix.getNumBytesAsUTF8() > maxFileNameBytes)
        return "NAME TOO LONG";

    const auto file = userPresetFile (name, presets);
    // A name that childNamed resolves elsewhere, or that names an existing folder, is refused even
    // after every check above.
    if (file.getParentDirectory() != presets.getUserFolder() || file.isDirectory())
        return "NAME NOT ALLOWED";

    return {};
}

juce::File userPresetFile (const juce::String& name, const PresetMenu& presets)
{
    return filelisting::childNamed (presets.getUserFolder(), name + presetSuffix);
}

juce::File copyIntoUserFolder (const juce::File& source, const juce::MemoryBlock& checkedBytes,
                               juce::StringArray& takenNames, const PresetMenu& presets)
{
    const auto extension = source.getFileExtension();
    const auto& userFolder = presets.getUserFolder();
    const auto name = filelisting::uniqueName (source.getFileNameWithoutExtension(),
                                               [&] (const juce::String& candidate) {
        return takenNames.contains (candidate) || filelisting::nameExistsIn (userFolder, candidate + extension);
    });

    // Taken before writing, so a later file of the same import never picks this name, even when
    // this write fails.
    takenNames.add (name);
    const auto target = filelisting::childNamed (userFolder, name + extension);
    return writeFileSafely (target, checkedBytes).wasOk() ? target : juce::File();
}
} // namespace presetfiles
