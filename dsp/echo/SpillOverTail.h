#pragma once

#include <atomic>
#include <cstdint>

// The spill-over tail of an effect that was switched off: a flag that the audio thread reads, ended once the
// tail's length has been played, counted in samples processed (an offline render runs faster than the clock on
// the wall, a stopped transport not at all; either way the tail lasts as long in the audio).
//
// begin() and end() come from parameter callbacks, which may run on any thread; they change one atomic word (a
// change count and the active bit). The audio thread counts the samples (advance) and ends the tail it counted
// for; the count makes sure that a tail begun again meanwhile starts its own count instead of being ended.
class SpillOverTail
{
public:
    static constexpr int defaultLengthMs = 15000;

    void begin() noexcept { change (true); }
    void end() noexcept { change (false); }
    bool isActive() const noexcept { return (state.load (std::memory_order_relaxed) & 1u) != 0; }

    // Audio thread: numSamples of an active tail were played at this rate.
    void advance (int numSamples, double sampleRate) noexcept;

    // How long a tail rings; read when the audio thread first counts a tail.
    std::atomic<int> lengthMs { defaultLengthMs };

private:
    void change (bool active) noexcept;

    // (number of changes << 1) | active
    std::atomic<std::uint32_t> state { 0 };
    std::uint32_t countedState = 0; // audio thread
    long long samplesLeft = 0;      // audio thread
};
