#include "processor/SafeFileWriter.h"

#if ! JUCE_WINDOWS
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#endif

namespace
{
// A file the user marked read-only stays as it is, also for a process that could rename over it anyway
// (root on Linux ignores permissions).
bool isProtectedFromWriting (const juce::File& file)
{
    if (! file.hasWriteAccess())
        return true;

#if ! JUCE_WINDOWS
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
#endif
    return false;
}

// As many links in a row as the system itself follows before it gives up.
constexpr int maxLinksFollowed = 40;

// The folder itself, through any links on its path, so that a relative link inside it ("../x") is read as
// the system reads it.
juce::File physicalFolder (const juce::File& folder)
{
#if ! JUCE_WINDOWS
    char resolved[PATH_MAX];
    if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::CharPointer_UTF8 (resolved));
#endif
    return folder;
}

// The file a write to `target` must replace: `target` itself, or the file its chain of symbolic links
// names, which need not exist yet. Empty when the links go round in a circle or run longer than the system
// follows.
juce::File destinationOf (const juce::File& target)
{
    auto file = target;
    for (int followed = 0; file.isSymbolicLink(); ++followed)
    {
        if (followed == maxLinksFollowed)
            return {};
        file = physicalFolder (file.getParentDirectory()).getChildFile (file.getNativeLinkedTarget());
    }
    return file;
}
} // namespace

juce::File makeTemporaryEntry (const juce::File& folder)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        auto candidate = folder.getChildFile (
            ".partial-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        if (! candidate.exists())
            return candidate;
    }
    return {};
}

bool writeFileSafely (const juce::File& requested, const void* data, size_t numBytes)
{
    if (requested.getFullPathName().isEmpty() || (data == nullptr && numBytes > 0))
        return false;

    // A link (to a file in a synced folder, say) stays a link: the file it names gets the new content.
    const auto target = destinationOf (requested);
    if (target == juce::File())
        return false;

    if (target.isDirectory() || (target.existsAsFile() && isProtectedFromWriting (target)))
        return false;

    // Folders are made only for the name asked for: a link whose folder is gone (a drive not mounted) fails
    // rather than growing a folder tree where the drive would be.
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && (target != requested || ! folder.createDirectory().wasOk()))
        return false;

    const auto temporary = makeTemporaryEntry (folder);
    if (temporary == juce::File())
        return false;

    bool written = false;
    {
        juce::FileOutputStream out (temporary, 16384);
        if (out.openedOk())
        {
            written = (numBytes == 0 || out.write (data, numBytes));
            out.flush(); // also forces the bytes to disk before the rename makes them visible
            written = written && out.getStatus().wasOk();
        }
    }

    written = written && temporary.getSize() == (juce::int64) numBytes;

    // On this platform the rename replaces the target in one step: readers see old or new, never a mix.
    if (written && temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}
