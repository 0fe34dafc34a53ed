#include "processor/UserGuideFile.h"

#include "BinaryData.h"
#include "dsp/common/RegularFile.h"
#include "processor/Log.h"
#include "processor/SafeFileWriter.h"

namespace userguide
{
namespace
{
const juce::String revisionMark ("<meta name=\"torva-user-guide\" content=\"");

// The mark sits in the page's head: a file in the way is read this far and no further.
constexpr int headBytes = 4096;

juce::String readHead (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};
    juce::MemoryBlock head;
    stream.readIntoMemoryBlock (head, headBytes);
    return juce::String::fromUTF8 (static_cast<const char*> (head.getData()), (int) head.getSize());
}

void refuse (const char* why, const juce::File& target)
{
    if (isLoggingAllowedOnThisThread())
        logToConsole (1, "User guide not written: %s %s", target.getFullPathName().toRawUTF8(), why);
}

// Writes the guide to target unless something there is not ours, or is ours and up to date. The guide's
// file, or an empty file when target cannot hold it.
juce::File installAs (const juce::File& target)
{
    if (target.exists())
    {
        if (! isRegularFile (target))
        {
            refuse ("is not a plain file", target);
            return {};
        }
        const int found = revisionOf (readHead (target));
        if (found < 0)
        {
            refuse ("is someone else's file", target);
            return {};
        }
        if (found >= builtInRevision())
            return target;
    }

    if (const auto written = writeFileSafely (target, BinaryData::UserGuide_html,
                                              (size_t) BinaryData::UserGuide_htmlSize);
        ! written)
    {
        if (isLoggingAllowedOnThisThread())
            logToConsole (1, "User guide not written: %s", written.getErrorMessage().toRawUTF8());
        return {};
    }
    return target;
}
} // namespace

int revisionOf (const juce::String& guideText)
{
    const int at = guideText.indexOf (revisionMark);
    if (at < 0)
        return -1;
    const auto digits = guideText.substring (at + revisionMark.length()).initialSectionContainingOnly ("0123456789");
    return digits.isNotEmpty() && digits.length() <= 6 ? digits.getIntValue() : -1;
}

int builtInRevision()
{
    return revisionOf (juce::String::fromUTF8 (BinaryData::UserGuide_html, BinaryData::UserGuide_htmlSize));
}

juce::File install (const juce::File& dataFolder)
{
    for (const auto* name : { fileName, ownFileName })
        if (const auto guide = installAs (dataFolder.getChildFile (name)); guide != juce::File())
            return guide;
    return {};
}
} // namespace userguide
