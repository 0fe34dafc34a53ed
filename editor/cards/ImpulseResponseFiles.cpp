#include "editor/cards/ImpulseResponseFiles.h"

#include "dsp/common/RegularFile.h"
#include "editor/files/FileListing.h"

namespace
{
const juce::String irSuffix (".wav");

// Copies a folder's files and sub-folders; symbolic links are skipped so a link cannot make it loop or
// reach outside. A file that fails to copy is removed rather than left half-written.
bool copyFolderContent (const juce::File& source, const juce::File& target)
{
    if (! target.createDirectory())
        return false;

    bool ok = true;
    for (const auto& entry : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        if (entry.isSymbolicLink())
            continue;

        const auto destination = filelisting::childNamed (target, entry.getFileName());
        if (entry.isDirectory())
            ok = copyFolderContent (entry, destination) && ok;
        else if (isRegularFile (entry) && ! entry.copyFileTo (destination))
        {
            destination.deleteFile();
            ok = false;
        }
    }
    return ok;
}
} // namespace

void ImpulseResponseList::scan (const juce::File& irFolder)
{
    files = filelisting::listFiles (irFolder, irSuffix);
    numTopLevelFiles = files.size();
    subFolders.clear();

    for (const auto& folder : filelisting::listFolders (irFolder))
    {
        const auto inFolder = filelisting::listFiles (folder, irSuffix);
        if (inFolder.isEmpty())
            continue;

        subFolders.add ({ folder.getFileNameWithoutExtension(), files.size(), inFolder.size() });
        files.addArray (inFolder);
    }
}

void ImpulseResponseList::fill (juce::ComboBox& box) const
{
    box.clear (juce::dontSendNotification);

    for (int i = 0; i < numTopLevelFiles; ++i)
        box.addItem (files.getReference (i).getFileNameWithoutExtension(), i + 1);

    for (const auto& folder : subFolders)
    {
        juce::PopupMenu menu;
        for (int i = folder.firstIndex; i < folder.firstIndex + folder.numFiles; ++i)
            menu.addItem (i + 1, files.getReference (i).getFileNameWithoutExtension());
        box.getRootMenu()->addSubMenu (folder.name, menu);
    }
}

int ImpulseResponseList::findId (const juce::File& file) const
{
    if (file.getFullPathName().isEmpty())
        return 0;
    return files.indexOf (file) + 1;
}

juce::File ImpulseResponseList::getFile (int itemId) const
{
    return files[itemId - 1];
}

int ImpulseResponseList::step (int baseId, int delta) const noexcept
{
    const int target = baseId + delta;
    if (target > files.size())
        return 1;
    if (target < 1)
        return files.size();
    return target;
}

namespace irfiles
{
juce::File importIntoFolder (const juce::File& chosen, const juce::File& irFolder)
{
    if (chosen.getFullPathName().isEmpty() || ! chosen.exists() || irFolder.getFullPathName().isEmpty())
        return {};

    // Inside the IR folder already, the folder itself, or a folder holding it.
    if (filelisting::liesInside (chosen, irFolder) || filelisting::isSamePlace (chosen, irFolder)
        || filelisting::liesInside (irFolder, chosen))
        return {};

    const bool isFolder = chosen.isDirectory();
    if (! isFolder && ! (isRegularFile (chosen) && chosen.getFileName().endsWithIgnoreCase (irSuffix)))
        return {};

    const auto extension = isFolder ? juce::String() : chosen.getFileExtension();
    const auto base = chosen.getFileNameWithoutExtension();
    const auto name = filelisting::uniqueName (base.isNotEmpty() ? base : juce::String ("IR"),
                                               [&] (const juce::String& candidate)
                                               { return filelisting::nameExistsIn (irFolder, candidate + extension); });

    const auto target = filelisting::childNamed (irFolder, name + extension);
    if (isFolder)
    {
        copyFolderContent (chosen, target);
        return target.isDirectory() ? target : juce::File();
    }

    if (! chosen.copyFileTo (target))
    {
        target.deleteFile();
        return {};
    }
    return target;
}

juce::File deletableFile (const juce::File& current, const juce::File& defaultFile, const juce::File& irFolder)
{
    if (current == defaultFile || filelisting::isSamePlace (current, defaultFile)
        || ! filelisting::liesInside (current, irFolder) || ! isRegularFile (current))
        return {};
    return current;
}

juce::File deletableFolder (const juce::File& current, const juce::File& irFolder)
{
    const auto folder = current.getParentDirectory();
    if (current.getFullPathName().isEmpty() || ! filelisting::liesInside (folder, irFolder) || folder.isSymbolicLink())
        return {};
    return folder;
}
} // namespace irfiles
