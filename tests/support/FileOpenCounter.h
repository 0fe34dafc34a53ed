#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace torva::test
{
// Counts how often files in a folder are opened, as the kernel reports it (inotify): every read of a file shows,
// whoever makes it, and a file replaced by another one of the same name still counts. The kernel queues the
// report while open() runs, so the count is complete as soon as the code that opened the file has returned.
class FileOpenCounter
{
public:
    explicit FileOpenCounter (const juce::File& folder);
    ~FileOpenCounter();

    // Opens of the file (directly inside the folder) since the last call for it, or since the counter began.
    int takeOpens (const juce::File& file);

private:
    void collect();

    int queue = -1;
    std::map<juce::String, int> opens;

    JUCE_DECLARE_NON_COPYABLE (FileOpenCounter)
};
} // namespace torva::test
