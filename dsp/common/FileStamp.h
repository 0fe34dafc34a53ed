#pragma once

#include <juce_core/juce_core.h>

// One version of a regular file on disk: its path, where it lives (device and inode), its size, and when its
// content and its entry last changed, to the nanosecond. Writing the file, replacing it by another one or
// touching it gives a new stamp, so what was read from a file can be kept for as long as its stamp holds.
// (JUCE's modification time has whole seconds here, too coarse for a file saved twice in one second.)
struct FileStamp
{
    juce::String path;
    juce::int64 device = 0, inode = 0, size = -1, modifiedNs = 0, changedNs = 0;

    // The stamp of a regular file (a link is followed); an empty stamp for anything else.
    static FileStamp of (const juce::File& file);

    bool isEmpty() const noexcept { return path.isEmpty(); }
    bool operator== (const FileStamp& other) const noexcept;
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};
