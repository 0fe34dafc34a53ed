/*
 * Puts the Documents/TORVA folder back to its state at the start of each test. OnTestStart
 * records, keyed by path, every folder and the content of each regular file up to 4 MiB below it.
 * OnTestEnd walks the folder again and removes every entry that was not recorded or has changed
 * kind, then recreates recorded folders and rewrites recorded files that are missing or differ.
 * Links and larger files are never recorded, so any found at the end are removed.
 */
#include "UserFolderGuard.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace torva::test
{
namespace
{
namespace fs = std::filesystem;

// Larger files (sparse files standing for hostile ones) are never part of the folder a test starts from.
constexpr std::uintmax_t largestKeptFile = 4 * 1024 * 1024;

std::string contentOf (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeContent (const fs::path& file, const std::string& content)
{
    std::error_code error;
    fs::create_directories (file.parent_path(), error);
    fs::remove (file, error); // a folder, a pipe or a link left in its place
    std::ofstream (file, std::ios::binary | std::ios::trunc) << content;
}

// Removes an entry a test left, first giving back the rights a test may have taken from it.
void removeLeftOver (const fs::path& path)
{
    std::error_code error;
    // remove_all returns static_cast<uintmax_t>(-1) on failure; when nothing blocked it, the
    // repair below is skipped.
    if (fs::remove_all (path, error) != static_cast<std::uintmax_t> (-1) && ! error)
        return;
    // An ancestor missing write or search rights stops the entry from being unlinked, so owner
    // rights are added on each one up to the root.
    for (auto parent = path; ! parent.empty() && parent != parent.root_path(); parent = parent.parent_path())
        fs::permissions (parent, fs::perms::owner_all, fs::perm_options::add, error);
    // Links are skipped so that the rights of their targets, which may lie outside the folder, are
    // left untouched.
    if (fs::is_directory (fs::symlink_status (path, error)))
        for (const auto& inside : fs::recursive_directory_iterator (path, error))
            if (! fs::is_symlink (inside.symlink_status (error)))
                fs::permissions (inside.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all (path, error);
}
} // namespace

void UserFolderGuard::OnTestStart (const testing::TestInfo&)
{
    folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                 .getChildFile ("TORVA")
                 .getFullPathName()
                 .toStdString();
    before.clear();
    std::error_code error;
    if (! fs::is_directory (folder, error))
        return;
    // The folder itself is recorded so that it is recreated if a test deletes it.
    before[folder] = { true, std::nullopt };
    for (const auto& entry : fs::recursive_directory_iterator (folder, error))
    {
        const auto status = entry.symlink_status (error);
        // If file_size fails, it returns -1 cast to uintmax_t, which exceeds the limit, so that
        // file is not recorded.
        if (fs::is_directory (status))
            before[entry.path()] = { true, std::nullopt };
        else if (fs::is_regular_file (status) && entry.file_size (error) <= largestKeptFile)
            before[entry.path()] = { false, contentOf (entry.path()) };
    }
}

void UserFolderGuard::OnTestEnd (const testing::TestInfo&)
{
    std::error_code error;
    std::vector<fs::path> leftOver;
    if (fs::exists (fs::symlink_status (folder, error)))
    {
        if (! fs::is_directory (fs::symlink_status (folder, error)))
            leftOver.push_back (folder);
        else
            for (auto it = fs::recursive_directory_iterator (folder, error); it != fs::recursive_directory_iterator();
                 it.increment (error))
            {
                const auto status = it->symlink_status (error);
                const auto known = before.find (it->path());
                // An entry is kept only if it has the recorded kind; a recorded file that is now a
                // link or a pipe is removed and written back.
                const bool kept = known != before.end() && known->second.isFolder == fs::is_directory (status)
                                  && (known->second.isFolder || fs::is_regular_file (status));
                if (! kept)
                {
                    leftOver.push_back (it->path());
                    // The whole folder is removed, so its contents need no listing.
                    if (fs::is_directory (status))
                        it.disable_recursion_pending();
                }
            }
    }
    // Removal waits until the walk ends so that the iterator is not invalidated.
    for (const auto& path : leftOver)
        removeLeftOver (path);

    for (const auto& [path, entry] : before)
    {
        if (entry.isFolder)
        {
            fs::create_directories (path, error);
            // A test may have taken rights away from a recorded folder, so owner rights are added
            // back.
            fs::permissions (path, fs::perms::owner_all, fs::perm_options::add, error);
        }
        else if (entry.content.has_value()
                 && (! fs::is_regular_file (fs::symlink_status (path, error)) || contentOf (path) != *entry.content))
            writeContent (path, *entry.content);
    }
}
} // namespace torva::test
