#include "editor/files/FileCopy.h"

#include "dsp/common/RegularFile.h"

namespace filecopy
{
bool copyFile (const juce::File& source, const juce::File& target, const StopCheck& stop)
{
    if (! isRegularFile (source) || target.exists())
        return false;

    bool copied = false;
    {
        juce::FileInputStream in (source);
        juce::FileOutputStream out (target);
        if (in.openedOk() && out.openedOk())
        {
            constexpr int pieceSize = 1 << 20;
            juce::HeapBlock<char> piece (pieceSize);
            juce::int64 total = 0;
            bool failed = false;
            while (! failed && ! in.isExhausted() && ! stop())
            {
                const int numRead = in.read (piece.get(), pieceSize);
                failed = numRead <= 0 || ! out.write (piece.get(), (size_t) numRead);
                total += juce::jmax (0, numRead);
            }
            out.flush();
            copied = ! failed && in.isExhausted() && out.getStatus().wasOk() && total == source.getSize();
        }
    }

    if (! copied)
        target.deleteFile();
    return copied;
}
} // namespace filecopy
