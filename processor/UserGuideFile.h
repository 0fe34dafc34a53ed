#pragma once

#include <juce_core/juce_core.h>

// The user guide: one HTML page inside the program, written into the data folder the first time it is opened
// so that a browser shows it from a file:// address, without a network. A file already there is kept unless it
// is an older guide of ours (its revision mark is below the built-in one): the user's own file of that name,
// and a guide the user edited, are never replaced. When the user's own file holds the name, the guide goes to
// a second name of its own. Message thread.
namespace userguide
{
constexpr const char* fileName = "UserGuide.html";
// Where the guide goes when something that is not ours is called fileName.
constexpr const char* ownFileName = "TORVA-UserGuide.html";

// The built-in guide's revision: the number in its <meta name="torva-user-guide"> mark.
int builtInRevision();
// The revision mark of a guide's text; -1 when it carries none.
int revisionOf (const juce::String& guideText);

// Makes sure the data folder holds the guide and returns its file: fileName, or ownFileName when fileName is
// not ours. An empty file when there is none to show (neither name free for us, or a failed write, each
// logged once).
juce::File install (const juce::File& dataFolder);
} // namespace userguide
