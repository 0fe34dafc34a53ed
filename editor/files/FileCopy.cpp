/*
 * Copies a file one 1 MB piece at a time, asking stop before each piece, and removes the target on
 * any outcome but copied.
 */
#include "editor/files/FileCopy.h"

#include "dsp/common/RegularFile.h"

namespace filecopy
{
Outcome copyFile (const juce::File& source, const juce::File& target, const StopCheck& stop, juce::int64 maxBytes)
{
    if (! isRegularFile (source))
        return Outcome::sourceFailed;
    // Refusing an existing target means a copy never overwrites anything.
    if (target.exists())
        return Outcome::targetFailed;

    auto outcome = Outcome::copied;
    {
        juce::FileInputStream in (source);
        if (! in.openedOk())
            return Outcome::sourceFailed;
        juce::FileOutputStream out (target);
        if (! out.openedOk())
            outcome = Outcome::targetFailed;

        constexpr int pieceSize = 1 << 20;
        juce::HeapBlock<char> piece (pieceSize);
        juce::int64 total = 0;
        while (outcome == Outcome::copied && ! in.isExhausted())
        {
            if (stop())
            {
                outcome = Outcome::stopped;
                break;
            }
            const int numRead = in.read (piece.get(), pieceSize);
            total += juce::jmax (0, numRead);
            // Example with maxBytes at 10 MB: an 11 MB source is refused when its 11th piece lifts
            // the total past the bound.
            if (numRead <= 0 || total > maxBytes)
                outcome = Outcome::sourceFailed;
            else if (! out.write (piece.get(), (size_t) numRead))
                outcome = Outcome::targetFailed;
        }

        if (outcome == Outcome::copied)
        {
            out.flush();
            // A source that changed size after the copy began fails here.
            if (! out.getStatus().wasOk())
                outcome = Outcome::targetFailed;
            else if (total != source.getSize())
                outcome = Outcome::sourceFailed;
        }
    }

    if (outcome != Outcome::copied)
        target.deleteFile();
    return outcome;
}
} // namespace filecopy
