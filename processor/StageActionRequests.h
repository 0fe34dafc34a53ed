#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

// Stage actions asked for on another thread (the OSC receiver's), run later on the message thread.
// Requests are kept per place, not queued: each place holds at most its latest request, so a flood of any
// size leaves at most one action per place to run. The caller chooses the places; the actions that load a
// preset share one, so at most one preset load waits and the newest request wins. A drain runs the pending
// actions in the order they were last asked for. No locks and no allocation: a request is one store.
//
// Threads: request() on any thread; hasPending() and drain() on the message thread.
class StageActionRequests
{
public:
    static constexpr int numPlaces = 20;

    // Both in 0 to numPlaces - 1; the caller checks them.
    void request (int action, int place) noexcept
    {
        const auto stamp = nextStamp.fetch_add (1, std::memory_order_relaxed);
        places[(size_t) place].store ((stamp << actionBits) | (std::uint64_t) action, std::memory_order_release);
    }

    bool hasPending() const noexcept
    {
        return std::any_of (places.begin(), places.end(),
                            [] (const auto& place) { return place.load (std::memory_order_acquire) != 0; });
    }

    // Takes every pending request and hands its action to runAction, oldest first. Requests arriving
    // meanwhile wait for the next drain.
    template <typename Callback>
    void drain (Callback&& runAction)
    {
        std::array<std::uint64_t, numPlaces> taken {};
        int numTaken = 0;
        for (auto& place : places)
            if (const auto entry = place.exchange (0, std::memory_order_acq_rel); entry != 0)
                taken[(size_t) numTaken++] = entry;

        std::sort (taken.begin(), taken.begin() + numTaken);
        for (int i = 0; i < numTaken; ++i)
            runAction ((int) (taken[(size_t) i] & actionMask));
    }

private:
    static constexpr int actionBits = 8;
    static constexpr std::uint64_t actionMask = (1u << actionBits) - 1u;

    // Starts at 1, so an entry is never 0 (0 marks an empty place).
    std::atomic<std::uint64_t> nextStamp { 1 };
    std::array<std::atomic<std::uint64_t>, numPlaces> places {};
};
