/*
 * Counts opens of files in one folder from a non-blocking inotify queue. The constructor sets the
 * watch; takeOpens first drains every queued event into a tally keyed by file name, then hands out
 * one name's count and zeroes it.
 */
#include "FileOpenCounter.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace torva::test
{
FileOpenCounter::FileOpenCounter (const juce::File& folder)
{
    queue = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    // Closes are watched too, so two opens of one file are never merged into one report.
    const bool watching = queue >= 0
                          && ::inotify_add_watch (queue, folder.getFullPathName().toRawUTF8(),
                                                  IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE)
                                 >= 0;
    EXPECT_TRUE (watching) << "cannot watch " << folder.getFullPathName();
}

FileOpenCounter::~FileOpenCounter()
{
    if (queue >= 0)
        ::close (queue);
}

int FileOpenCounter::takeOpens (const juce::File& file)
{
    collect();
    // The exchange returns the count so far and leaves zero, so a second call with no new opens
    // gives 0, as does a name never opened.
    return std::exchange (opens[file.getFileName()], 0);
}

void FileOpenCounter::collect()
{
    alignas (inotify_event) char buffer[16 * 1024];
    for (;;)
    {
        // Once the queue is empty the non-blocking read fails, which ends the loop; without a
        // queue nothing is read.
        const auto length = queue >= 0 ? ::read (queue, buffer, sizeof (buffer)) : -1;
        if (length <= 0)
            return;

        for (ssize_t at = 0; at < length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
            if ((event->mask & IN_OPEN) != 0 && event->len > 0)
                ++opens[juce::String::fromUTF8 (event->name)];
            // Each event is the fixed header plus len bytes of name, so the next one starts after
            // both.
            at += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }
}
} // namespace torva::test
