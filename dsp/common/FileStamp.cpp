/*
 * Builds a FileStamp from the platform's view of a file: on Windows through JUCE's file queries,
 * elsewhere through one stat() call that also gives device, inode and nanosecond times. A missing
 * entry, a failed call or anything but a regular file returns the default stamp.
 */
#include "dsp/common/FileStamp.h"

#include "dsp/common/RegularFile.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

FileStamp FileStamp::of (const juce::File& file)
{
    FileStamp stamp;
#if JUCE_WINDOWS
    if (! isRegularFile (file))
        return stamp;
    stamp.size = file.getSize();
    // JUCE gives milliseconds, so they are scaled to nanoseconds; for example, 1500 ms becomes
    // 1500000000.
    stamp.modifiedNs = file.getLastModificationTime().toMilliseconds() * 1000000;
    stamp.changedNs = file.getCreationTime().toMilliseconds() * 1000000;
#else
    struct stat info
    {
    };
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0
        || ! S_ISREG (info.st_mode))
        return stamp;
    stamp.device = (juce::int64) info.st_dev;
    stamp.inode = (juce::int64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
    // The cast comes before the multiply, so the product is computed in 64 bits.
    stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
#endif
    // The path is set only once a regular file was found, so a non-empty path marks a filled
    // stamp.
    stamp.path = file.getFullPathName();
    return stamp;
}

bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    // The path is compared too, so the same file reached by another path gives a different stamp.
    return path == other.path && device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}
