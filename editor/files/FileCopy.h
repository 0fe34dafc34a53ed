#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Copies made off the message thread, in pieces, so a copy can be stopped between them. Callers copy to a
// hidden name (makeTemporaryEntry) and rename when done, so nothing half-copied ever shows in a list.
namespace filecopy
{
// Asked between pieces; true stops the copy.
using StopCheck = std::function<bool()>;

enum class Outcome
{
    copied,
    sourceFailed, // the source is not a regular file, cannot be read, changed size or is longer than allowed
    targetFailed, // the target exists already, or cannot be created or written (a full disk)
    stopped
};

// Copies a regular file of at most maxBytes to a target that does not exist yet, 1 MB at a time. Anything
// but copied leaves no target behind. The bound holds while copying: a source that grows (or a link to a
// huge sparse file) is never read past it.
Outcome copyFile (const juce::File& source, const juce::File& target, const StopCheck& stop, juce::int64 maxBytes);
} // namespace filecopy
