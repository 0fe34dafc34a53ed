/*
 * Lists the IR folder's responses for the cabinet card's box and imports chosen responses into it.
 * scan builds one flat array: the top-level files first, then each sub-folder's files as a run
 * recorded by its first index and count, so fill, findId, getFile and step all map item id i + 1
 * to index i of that array. An import checks the choice with canImport, copies into one temporary
 * entry in the IR folder through copyResponse, then renames that entry with moveToFreeName. Any
 * copy left under the temporary name is deleted before the import returns.
 */
#include "editor/cards/ImpulseResponseFiles.h"

#include "dsp/cabinet/CabinetConvolver.h"
#include "dsp/common/RegularFile.h"
#include "editor/files/FileListing.h"
#include "processor/SafeFileWriter.h"

namespace
{
// Compared case-insensitively wherever it is used, so "Room.WAV" counts.
const juce::String irSuffix (".wav");

// Picks the free name at the very end, so a long copy never holds a name another import could have taken.
juce::File moveToFreeName (const juce::File& temporary, const juce::File& irFolder, const juce::String& base,
                           const juce::String& extension)
{
    // An empty base falls back to "IR". Each candidate is checked with the extension added: with
    // "Cab.wav" taken, a chosen "Cab.wav" becomes "Cab_1.wav".
    const auto name = filelisting::uniqueName (base.isNotEmpty() ? base : juce::String ("IR"),
                                               [&] (const juce::String& candidate)
                                               { return filelisting::nameExistsIn (irFolder, candidate + extension); });
    const auto target = filelisting::childNamed (irFolder, name + extension);
    // A failed move gives an empty file, which the import reports as a failure.
    return temporary.moveFileTo (target) ? target : juce::File();
}

const juce::String diskFailure (" (the disk may be full or the folder read-only)");

// Copies one response if the cabinet can use it. A fault of the file's own is a refusal and the import goes
// on; false when the import must end: a write failed (result.failure says which) or stop turned true.
bool copyResponse (const juce::File& response, const juce::File& target, const filecopy::StopCheck& stop,
                   irfiles::ImportResult& result)
{
    const auto name = response.getFileName();
    // The fault check reads the file before any byte is copied. A faulty file is refused, but the
    // import goes on unless stop has turned true meanwhile.
    if (const auto fault = CabinetConvolver::findImpulseResponseFault (response); fault.isNotEmpty())
    {
        result.refused.add (name + ": " + fault);
        return ! stop();
    }

    // The byte bound stops a source that grows while it is copied.
    switch (filecopy::copyFile (response, target, stop, CabinetConvolver::maxImpulseResponseFileBytes))
    {
        case filecopy::Outcome::copied:
            ++result.numCopied;
            return true;
        // The source is at fault, not the disk, so only this file is refused.
        case filecopy::Outcome::sourceFailed:
            result.refused.add (name + ": it changed or could not be read while it was copied");
            return true;
        // A write failure ends the whole import and sets the failure text.
        case filecopy::Outcome::targetFailed:
            result.failure = "the copy of " + name + " could not be written" + diskFailure;
            return false;
        // A stopped copy leaves the switch and returns false below, ending the import without a
        // failure text.
        case filecopy::Outcome::stopped:
            break;
    }
    return false;
}
} // namespace

void ImpulseResponseList::scan (const juce::File& irFolder)
{
    // Top-level files take indices 0 to numTopLevelFiles - 1. Example: with 3 top-level files and
    // a folder "A" holding 2, "A" gets firstIndex 3 and numFiles 2, which are ids 4 and 5.
    files = filelisting::listFiles (irFolder, irSuffix);
    numTopLevelFiles = files.size();
    subFolders.clear();

    for (const auto& folder : filelisting::listFolders (irFolder))
    {
        const auto inFolder = filelisting::listFiles (folder, irSuffix);
        // An empty sub-folder gets no entry, so fill never builds an empty sub-menu.
        if (inFolder.isEmpty())
            continue;

        subFolders.add ({ folder.getFileNameWithoutExtension(), files.size(), inFolder.size() });
        files.addArray (inFolder);
    }
}

void ImpulseResponseList::fill (juce::ComboBox& box) const
{
    // No notification, so a refill does not fire the box's change handler.
    box.clear (juce::dontSendNotification);

    // Ids start at 1 because a ComboBox id of 0 means no selection.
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
    // An empty path and an unlisted file both give 0: indexOf returns -1 for the latter.
    if (file.getFullPathName().isEmpty())
        return 0;
    return files.indexOf (file) + 1;
}

juce::File ImpulseResponseList::getFile (int itemId) const
{
    // An out-of-range index into juce::Array gives a default, empty File.
    return files[itemId - 1];
}

int ImpulseResponseList::step (int baseId, int delta) const noexcept
{
    // With 5 items: step(5, +1) wraps to 1, step(1, -1) wraps to 5, step(0, +1) gives 1 and
    // step(0, -1) gives 5.
    const int target = baseId + delta;
    if (target > files.size())
        return 1;
    if (target < 1)
        return files.size();
    return target;
}

namespace irfiles
{
bool canImport (const juce::File& chosen, const juce::File& irFolder)
{
    // A missing choice or an unset IR folder is refused before any path is resolved.
    if (chosen.getFullPathName().isEmpty() || ! chosen.exists() || irFolder.getFullPathName().isEmpty())
        return false;

    // Inside the IR folder already, the folder itself, or a folder holding it.
    if (filelisting::liesInside (chosen, irFolder) || filelisting::isSamePlace (chosen, irFolder)
        || filelisting::liesInside (irFolder, chosen))
        return false;

    // Any folder passes; a file must be a regular file whose name ends in ".wav" in any case.
    return chosen.isDirectory() || (isRegularFile (chosen) && chosen.getFileName().endsWithIgnoreCase (irSuffix));
}

ImportResult importIntoFolder (const juce::File& chosen, const juce::File& irFolder, const filecopy::StopCheck& stop)
{
    ImportResult result;
    // A refused choice returns an empty result with no failure text.
    if (! canImport (chosen, irFolder))
        return result;

    const auto temporary = makeTemporaryEntry (irFolder);
    // An empty file means no temporary name could be found in the IR folder.
    if (temporary == juce::File())
    {
        result.failure = "no free name for a copy in " + irFolder.getFullPathName();
        return result;
    }

    // Only what the list shows: the responses directly in a chosen folder. Anything else (other files, deeper
    // folders) would lie in the IR folder out of sight of both the list and its deletions.
    const bool isFolder = chosen.isDirectory();
    // A single chosen file is the one response; a folder gives its listed ".wav" files.
    const auto responses = isFolder ? filelisting::listFiles (chosen, irSuffix) : juce::Array<juce::File> { chosen };
    if (isFolder)
        result.numOtherEntries = chosen.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size()
                                 - responses.size();
    // Nothing to copy: the import returns with numCopied 0 and no failure.
    if (responses.isEmpty())
        return result;

    // For a folder the temporary entry becomes a directory that holds the copies; for one file it
    // is the copy's own target.
    if (isFolder && ! temporary.createDirectory())
    {
        result.failure = "no folder could be made in " + irFolder.getFullPathName() + diskFailure;
        return result;
    }

    // Copying stops at the first response that ends the import.
    for (const auto& response : responses)
        if (! copyResponse (response, isFolder ? filelisting::childNamed (temporary, response.getFileName()) : temporary,
                            stop, result))
            break;

    // stop is asked again, so a stop after the last piece still leaves nothing behind.
    if (result.numCopied > 0 && result.failure.isEmpty() && ! stop())
    {
        result.imported = moveToFreeName (temporary, irFolder, chosen.getFileNameWithoutExtension(),
                                          isFolder ? juce::String() : chosen.getFileExtension());
        if (result.imported == juce::File())
            result.failure = "the copy could not be given its name in " + irFolder.getFullPathName() + diskFailure;
    }
    // Without a renamed entry nothing was imported, so no copies are reported.
    if (result.imported == juce::File())
        result.numCopied = 0;
    // Removes whatever is still under the temporary name; after a successful rename nothing is
    // left there.
    temporary.deleteRecursively (false);
    return result;
}

juce::File importStartFolder (const juce::String& lastImportFolder)
{
    // A relative or vanished last folder is not used.
    if (juce::File::isAbsolutePath (lastImportFolder) && juce::File (lastImportFolder).isDirectory())
        return juce::File (lastImportFolder);

    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File deletableFile (const juce::File& current, const juce::File& defaultFile, const juce::File& irFolder)
{
    // Refused when the file is the default (directly or through a link), lies outside the IR
    // folder, or is not a regular file.
    if (current == defaultFile || filelisting::isSamePlace (current, defaultFile)
        || ! filelisting::liesInside (current, irFolder) || ! isRegularFile (current))
        return {};
    return current;
}

juce::File deletableFolder (const juce::File& current, const juce::File& irFolder)
{
    const auto folder = current.getParentDirectory();
    // A top-level file's parent is the IR folder itself, which liesInside rejects. A folder
    // reached through a symbolic link is refused as well.
    if (current.getFullPathName().isEmpty() || ! filelisting::liesInside (folder, irFolder) || folder.isSymbolicLink())
        return {};
    return folder;
}
} // namespace irfiles
