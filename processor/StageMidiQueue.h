#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Carries incoming MIDI from the audio thread to the message thread without locks or allocation.
// The audio thread pushes what fits and drops the rest; the message thread drains everything.
class StageMidiQueue
{
public:
    static constexpr int capacity = 1024;
    static constexpr int maxMessageBytes = 8; // longer messages (system exclusive) are cut: none can match a binding

    // Audio thread. Returns false when the event did not fit.
    bool push (const juce::uint8* data, int numBytes) noexcept;

    // Message thread: hands every queued event, in order, to the callback as a juce::MidiMessage.
    template <typename Callback>
    void drain (Callback&& callback)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        auto handle = [&] (int start, int size)
        {
            for (int i = start; i < start + size; ++i)
                callback (juce::MidiMessage (events[(size_t) i].bytes, events[(size_t) i].size, 0.0));
        };
        handle (scope.startIndex1, scope.blockSize1);
        handle (scope.startIndex2, scope.blockSize2);
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    struct Event
    {
        juce::uint8 bytes[maxMessageBytes] {};
        int size = 0;
    };

    juce::AbstractFifo fifo { capacity };
    std::array<Event, capacity> events {};
};
