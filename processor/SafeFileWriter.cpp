#include "processor/SafeFileWriter.h"

#if ! JUCE_WINDOWS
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

bool writeFileSafely (const juce::File& target, const void* data, size_t numBytes)
{
    if (target.getFullPathName().isEmpty() || (data == nullptr && numBytes > 0))
        return false;

    if (target.isDirectory() || (target.existsAsFile() && isProtectedFromWriting (target)))
        return false;

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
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
