#include "processor/SafeFileWriter.h"

#if ! JUCE_WINDOWS
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

juce::Result writeFileSafely (const juce::File& requested, const void* data, size_t numBytes)
{
    const auto fail = [] (const juce::String& why) { return juce::Result::fail (why); };
    if (requested.getFullPathName().isEmpty())
        return fail ("no file was named");
    if (data == nullptr && numBytes > 0)
        return fail ("there is nothing to write");

    // A link (to a file in a synced folder, say) stays a link: the file it names gets the new content.
    const auto target = destinationOf (requested);
    if (target == juce::File())
        return fail ("the links at " + requested.getFullPathName()
                     + " go round in a circle or run longer than the system follows");
    const auto path = target.getFullPathName();

    if (target.isDirectory())
        return fail (path + " is a folder");

#if ! JUCE_WINDOWS
    // What the new file must keep of the old one. Only a regular file is ever replaced: renaming over a named
    // pipe or a device would take it away from whatever uses it, and the save would claim a success.
    struct stat replaced
    {
    };
    const bool replaces = ::stat (path.toRawUTF8(), &replaced) == 0;
    if (replaces && ! S_ISREG (replaced.st_mode))
        return fail (path + " is not a regular file (a named pipe, a device or a socket)");
#endif

    if (target.existsAsFile() && isProtectedFromWriting (target))
        return fail (path + " is read-only");

    // Folders are made only for the name asked for: a link whose folder is gone (a drive not mounted) fails
    // rather than growing a folder tree where the drive would be.
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && (target != requested || ! folder.createDirectory().wasOk()))
        return fail ("the folder " + folder.getFullPathName() + " does not exist and cannot be made");

    const auto temporary = makeTemporaryEntry (folder);
    if (temporary == juce::File())
        return fail ("no hidden name for the new content is free in " + folder.getFullPathName());

#if ! JUCE_WINDOWS
    // The new content of a file only its owner may read is never readable by others, not even for a moment:
    // its copy starts private and takes the old file's permissions once written.
    if (replaces)
    {
        const int created = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    S_IRUSR | S_IWUSR);
        if (created < 0)
            return fail ("the new content cannot be written beside " + path);
        ::close (created);
    }
#endif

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
    if (! written)
    {
        temporary.deleteFile();
        return fail ("could not write " + path + " (is the disk full?)");
    }

#if ! JUCE_WINDOWS
    if (replaces)
    {
        // Owner and group first (changing them may clear permission bits); only root may give a file away,
        // and a user only to a group of their own, so what cannot be kept of them stays this process's.
        const auto temporaryName = temporary.getFullPathName();
        const auto* temporaryPath = temporaryName.toRawUTF8();
        if (::chown (temporaryPath, replaced.st_uid, replaced.st_gid) != 0)
            (void) ::chown (temporaryPath, (uid_t) -1, replaced.st_gid);
        if (::chmod (temporaryPath, replaced.st_mode & 0777) != 0)
        {
            temporary.deleteFile();
            return fail ("the permissions of " + path + " could not be kept");
        }
    }
#endif

    // On this platform the rename replaces the target in one step: readers see old or new, never a mix.
    if (temporary.replaceFileIn (target))
        return juce::Result::ok();

    temporary.deleteFile();
    return fail (path + " could not be replaced");
}
