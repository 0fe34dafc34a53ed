#pragma once

#include "editor/files/FileCopy.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The impulse-response files of the IR folder as the cabinet card offers them, and the rules for importing
// and deleting them. Message thread only, except the import's copy, which runs on the importer's worker.
class ImpulseResponseList
{
public:
    // Lists the ".wav" files (suffix in any case) directly in the folder, then those of each direct
    // sub-folder; files and sub-folders sorted by name with case ignored. Only one level of sub-folders.
    void scan (const juce::File& irFolder);

    // Clears the box without a change notification and fills it: the top-level files, then one sub-menu per
    // sub-folder that holds files. The item id of getFiles()[i] is i + 1.
    void fill (juce::ComboBox& box) const;

    const juce::Array<juce::File>& getFiles() const noexcept { return files; }
    int getNumItems() const noexcept { return files.size(); }

    // The item id of this file, 0 when it is not listed.
    int findId (const juce::File& file) const;
    // The file of an item id; an empty file when out of range.
    juce::File getFile (int itemId) const;

    // The id delta places away from base, wrapping at both ends; from no selection (0) Next gives the last
    // item and Previous the one before it, as stepping from 0 by delta would.
    int step (int baseId, int delta) const noexcept;

private:
    struct SubFolder
    {
        juce::String name;
        int firstIndex = 0, numFiles = 0;
    };

    juce::Array<juce::File> files;
    int numTopLevelFiles = 0;
    juce::Array<SubFolder> subFolders;
};

namespace irfiles
{
// Whether a chosen file or folder may be imported (quick: nothing is read). Refused: nothing chosen or
// nothing there; anything inside the IR folder; the IR folder itself or a folder that contains it (it would
// copy without end); a file that is not a regular ".wav" file.
bool canImport (const juce::File& chosen, const juce::File& irFolder);

struct ImportResult
{
    juce::File imported;       // the new file or folder in the IR folder; empty when nothing was imported
    int numCopied = 0;         // responses copied
    juce::StringArray refused; // each ".wav" file not copied: its name, ": " and why
    int numOtherEntries = 0;   // entries of a chosen folder that are not ".wav" files directly in it
    juce::String failure;      // why the import stopped and removed all it had written; empty when it did not
};

// Copies what canImport accepts into the IR folder under a free name (X, X_1, X_1_2, ...; a name in use in
// any letter case counts as taken, so nothing is ever replaced). Of a folder only the ".wav" files directly
// in it are copied, as the list shows no more; a folder without any gives nothing. Only responses the cabinet
// can use are copied, each checked before its copy and never read past the largest response file: the
// others are refused, with the reason. The copy is made under a hidden name and renamed when complete; a
// write that fails (a full disk) ends the import and removes everything it wrote, and when stop turns true
// it ends at the next piece and leaves nothing. Slow for large files: the card runs it on a worker
// (ImpulseResponseImporter).
ImportResult importIntoFolder (
    const juce::File& chosen, const juce::File& irFolder, const filecopy::StopCheck& stop = [] { return false; });

// Where the import dialog opens: the folder of the last import while it exists, else the desktop, else the
// home folder. Always an existing folder: given a missing one, the dialog puts its name in the file field
// and then opens nothing.
juce::File importStartFolder (const juce::String& lastImportFolder);

// The file "Delete IR" may remove: the current response when it lies inside the IR folder and is not the
// default; otherwise an empty file (nothing is deleted).
juce::File deletableFile (const juce::File& current, const juce::File& defaultFile, const juce::File& irFolder);

// The folder "Delete Folder" may remove: the current response's folder when it is a sub-folder inside the
// IR folder (never the IR folder itself, never a place outside it); otherwise an empty file.
juce::File deletableFolder (const juce::File& current, const juce::File& irFolder);
} // namespace irfiles
