/*
 * Lists, names and places files by their paths. Containment and identity are judged on paths
 * resolved by weakly_canonical; an unresolvable path yields an empty path, and every check treats
 * that as a no.
 */
#include "editor/files/FileListing.h"

#include "dsp/common/RegularFile.h"

#include <filesystem>

namespace filelisting
{
namespace
{
// The path with every symbolic link and "." or ".." resolved, as far as the path exists.
std::filesystem::path resolvedPath (const juce::File& file)
{
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical (std::filesystem::u8path (file.getFullPathName().toStdString()),
                                                         error);
    // An empty path signals failure; callers must test for it.
    return error ? std::filesystem::path() : path;
}

void sortByNameIgnoringCase (juce::Array<juce::File>& files)
{
    std::stable_sort (files.begin(), files.end(),
                      [] (const juce::File& a, const juce::File& b)
                      {
        const int order = a.getFileName().compareIgnoreCase (b.getFileName());
        // Names equal up to case, such as "a.wav" and "A.wav", are ordered by exact comparison, so
        // the order stays the same from scan to scan.
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });
}
} // namespace

juce::Array<juce::File> listFiles (const juce::File& folder, const juce::String& suffix)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*"))
        if (file.getFileName().endsWithIgnoreCase (suffix) && isRegularFile (file))
            files.add (file);

    sortByNameIgnoringCase (files);
    return files;
}

juce::Array<juce::File> listFolders (const juce::File& folder)
{
    juce::Array<juce::File> folders;
    if (folder.isDirectory())
        folders = folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*");

    sortByNameIgnoringCase (folders);
    return folders;
}

juce::String uniqueName (const juce::String& base, const std::function<bool (const juce::String&)>& isTaken)
{
    auto candidate = base;
    // Each attempt extends the previous candidate: base, base_1, base_1_2.
    for (int attempt = 1; isTaken (candidate); ++attempt)
        candidate << "_" << attempt;
    return candidate;
}

juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

bool nameExistsIn (const juce::File& folder, const juce::String& fileName)
{
    // Hidden entries are included, so a hidden name still counts as taken.
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (child.getFileName().equalsIgnoreCase (fileName))
            return true;
    return false;
}

bool liesInside (const juce::File& item, const juce::File& folder)
{
    if (item.getFullPathName().isEmpty() || folder.getFullPathName().isEmpty())
        return false;

    const auto itemPath = resolvedPath (item);
    const auto folderPath = resolvedPath (folder);
    if (itemPath.empty() || folderPath.empty())
        return false;

    // Example with folder /a/b: /a/b/c gives "c" (inside), /a/b gives "." and /a/x gives "../x"
    // (both outside). An empty result means the two paths have no relation.
    auto remaining = itemPath.lexically_relative (folderPath);
    return ! remaining.empty() && remaining != "." && *remaining.begin() != "..";
}

bool isSamePlace (const juce::File& a, const juce::File& b)
{
    const auto pathA = resolvedPath (a);
    // Without the emptiness test, two unresolvable paths would compare equal.
    return ! pathA.empty() && pathA == resolvedPath (b);
}
} // namespace filelisting
