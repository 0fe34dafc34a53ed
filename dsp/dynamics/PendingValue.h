#pragma once

#include <atomic>

// A control value that any thread may write (parameter callbacks arrive on the host's audio thread, the
// message thread or a host thread) and that the thread owning the coefficients takes up at the start of
// its next block. A single float never tears, and the owner recomputes a whole coefficient set from it,
// so the audio thread never sees a set that is half old and half new.
class PendingValue
{
public:
    explicit PendingValue (float initial = 0.0f) noexcept : value (initial) {}

    // Any thread.
    void set (float newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        changed.store (true, std::memory_order_release);
    }

    // The latest value written, taken or not.
    float get() const noexcept { return value.load (std::memory_order_relaxed); }

    // Owner thread: true (with the value) when something was written since the last take.
    bool take (float& result) noexcept
    {
        if (! changed.exchange (false, std::memory_order_acquire))
            return false;
        result = value.load (std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<float> value;
    std::atomic<bool> changed { false };
};
