#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Copies made off the message thread, in pieces, so a copy can be stopped between them. Callers copy to a
// hidden name (makeTemporaryEntry) and rename when done, so nothing half-copied ever shows in a list.
namespace filecopy
{
// Asked between pieces; true stops the copy.
using StopCheck = std::function<bool()>;

// Copies a regular file to a target that does not exist yet, 1 MB at a time. False, with the target
// removed, when the source cannot be read, the target cannot be written, the copy is short, or stop turned
// true.
bool copyFile (const juce::File& source, const juce::File& target, const StopCheck& stop);
} // namespace filecopy
