/*
 * Ends a spill-over tail once its length in samples has been played. begin and end bump a change
 * count packed with the active bit, and advance starts a fresh count whenever that word differs
 * from the one it counted.
 */
#include "dsp/echo/SpillOverTail.h"

#include <cmath>

void SpillOverTail::change (bool active) noexcept
{
    auto current = state.load (std::memory_order_relaxed);
    // Adding 2 and clearing bit 0 raises the count by one whatever the old bit: state 5 (count 2,
    // active) becomes 6, then the active bit is or-ed in.
    std::uint32_t next;
    do
        next = ((current + 2u) & ~1u) | (active ? 1u : 0u);
    while (! state.compare_exchange_weak (current, next, std::memory_order_acq_rel, std::memory_order_relaxed));
}

void SpillOverTail::advance (int numSamples, double sampleRate) noexcept
{
    auto current = state.load (std::memory_order_acquire);
    if ((current & 1u) == 0)
        return;

    if (current != countedState)
    {
        countedState = current;
        const int ms = lengthMs.load (std::memory_order_relaxed);
        samplesLeft = (long long) std::ceil ((double) (ms > 0 ? ms : 0) * 0.001 * sampleRate);
    }

    samplesLeft -= numSamples > 0 ? numSamples : 0;
    if (samplesLeft > 0)
        return;

    // Ends the tail that was counted, unless a change slipped in since (that one is counted next time).
    const std::uint32_t ended = (current + 2u) & ~1u;
    if (state.compare_exchange_strong (current, ended, std::memory_order_acq_rel, std::memory_order_relaxed))
        countedState = ended;
}
