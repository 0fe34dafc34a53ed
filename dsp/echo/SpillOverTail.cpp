#include "dsp/echo/SpillOverTail.h"

namespace
{
constexpr int kWatchIntervalMs = 20;

bool onMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

SpillOverTail::SpillOverTail()
{
    watcher.startTimer (kWatchIntervalMs);
}

SpillOverTail::~SpillOverTail()
{
    watcher.stopTimer();
    stopTimer();
}

void SpillOverTail::begin() noexcept
{
    change (true);
}

void SpillOverTail::end() noexcept
{
    change (false);
}

void SpillOverTail::change (bool active) noexcept
{
    auto current = state.load (std::memory_order_relaxed);
    std::uint32_t next;
    do
        next = ((current + 2u) & ~1u) | (active ? 1u : 0u);
    while (! state.compare_exchange_weak (current, next, std::memory_order_acq_rel, std::memory_order_relaxed));

    if (onMessageThread())
        serviceChange();
}

void SpillOverTail::serviceChange()
{
    const auto current = state.load (std::memory_order_acquire);
    if (current == servicedState)
        return;
    servicedState = current;

    if ((current & 1u) != 0)
        startTimer (juce::jmax (1, lengthMs.load (std::memory_order_relaxed)));
    else
        stopTimer();
}

void SpillOverTail::timerCallback()
{
    // A change not yet picked up decides instead (a new tail restarts the one-shot, an end stops it).
    const auto before = servicedState;
    serviceChange();
    if (servicedState != before)
        return;

    stopTimer();

    // Ends the tail this one-shot was started for, unless a change slipped in since.
    auto expected = servicedState;
    if ((expected & 1u) != 0)
    {
        const std::uint32_t ended = (expected + 2u) & ~1u;
        if (state.compare_exchange_strong (expected, ended, std::memory_order_acq_rel, std::memory_order_relaxed))
            servicedState = ended;
    }
}
