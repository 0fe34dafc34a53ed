#pragma once

#include <juce_core/juce_core.h>

// Writes a whole file so that a reader only ever sees the old content or the complete new content: the
// bytes go to a hidden sibling file first, are flushed to disk, checked for size, and then renamed over the
// target in one step. The new file keeps the permissions of the one it replaces (and its owner and group
// where the system lets this process give them). A failed write leaves the previous file exactly as it was
// and returns why, for the caller to say where the write was asked for. Missing parent folders are created.
// An existing target that is a folder, anything else but a regular file (a named pipe, a device), or a file
// without write permission, is refused and left alone. A target that is a symbolic link stays one: the file
// at the end of its links (at most 40, as the system follows) is replaced the same way, or created if its
// folder exists.
juce::Result writeFileSafely (const juce::File& target, const void* data, size_t numBytes);

inline juce::Result writeFileSafely (const juce::File& target, const juce::MemoryBlock& data)
{
    return writeFileSafely (target, data.getData(), data.getSize());
}

// A hidden name in the folder that nothing uses yet, for a file or folder still being written: short whatever
// the final name (a name near the file system's 255-byte limit still gets one) and never ending in a suffix
// the program lists (".xml", ".wav", ".json"). Empty when none was found.
juce::File makeTemporaryEntry (const juce::File& folder);
