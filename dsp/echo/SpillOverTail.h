#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

// The spill-over tail of an effect that was switched off: a flag the audio thread reads, ended by a one-shot
// timer on the message thread a fixed time after it began.
//
// begin() and end() come from parameter callbacks, which may run on any thread, the host's audio thread
// included, where starting or stopping a JUCE timer would take a lock. So they only change one atomic word
// (a change count and the active bit); a small timer that always runs on the message thread sees the change
// and starts or stops the one-shot there. Called on the message thread, they do that at once. The count
// makes sure a one-shot that fires just as a new tail begins cannot end the new tail.
class SpillOverTail : private juce::Timer
{
public:
    static constexpr int defaultLengthMs = 15000;

    SpillOverTail();
    ~SpillOverTail() override;

    void begin() noexcept;
    void end() noexcept;
    bool isActive() const noexcept { return (state.load (std::memory_order_relaxed) & 1u) != 0; }

    // How long a tail rings; read when a tail begins.
    std::atomic<int> lengthMs { defaultLengthMs };

private:
    void timerCallback() override;
    void change (bool active) noexcept;
    void serviceChange(); // message thread only

    struct Watcher : juce::Timer
    {
        explicit Watcher (SpillOverTail& t)
            : tail (t)
        {
        }
        void timerCallback() override { tail.serviceChange(); }
        SpillOverTail& tail;
    };

    // (number of changes << 1) | active
    std::atomic<std::uint32_t> state { 0 };
    std::uint32_t servicedState = 0; // message thread only
    Watcher watcher { *this };

    JUCE_DECLARE_NON_COPYABLE (SpillOverTail)
};
