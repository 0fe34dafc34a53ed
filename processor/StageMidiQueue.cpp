/*
 * Copies one MIDI event into one reserved ring slot, cut to the slot's size.
 */
#include "processor/StageMidiQueue.h"

bool StageMidiQueue::push (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes <= 0)
        return false;

    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    // A one-slot write has exactly one non-empty block.
    auto& event = events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    event.size = juce::jmin (numBytes, maxMessageBytes);
    std::memcpy (event.bytes, data, (size_t) event.size);
    return true;
}
