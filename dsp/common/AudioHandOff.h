#pragma once

#include <atomic>
#include <type_traits>

// A value that any thread may write (parameter callbacks arrive on the host's audio thread, the message
// thread or a host thread) and that the audio thread takes up at the start of its next block. The value is
// one lock-free atomic word, so it never tears; nothing is lost: a value written while the audio thread takes
// the previous one is taken by the next block (at worst the same value is taken twice).
//
// HandOff<void> carries a request without a value (a reset, a redesign from values kept elsewhere).
template <typename T>
class HandOff
{
    static_assert (std::is_trivially_copyable_v<T> && std::atomic<T>::is_always_lock_free,
                   "the value must fit one lock-free atomic word");

public:
    explicit HandOff (T initial = T {}) noexcept
        : value (initial)
    {
    }

    // Any thread.
    void set (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        pending.store (true, std::memory_order_release);
    }

    // The latest value written, taken or not.
    T get() const noexcept { return value.load (std::memory_order_relaxed); }

    // Taking thread: true, with the latest value, when something was written since the last take.
    bool take (T& result) noexcept
    {
        if (! pending.load (std::memory_order_relaxed) || ! pending.exchange (false, std::memory_order_acquire))
            return false;
        result = value.load (std::memory_order_relaxed);
        return true;
    }

    // Taking thread, while it sets up from get(): what was written so far counts as taken.
    void discard() noexcept { pending.store (false, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
    std::atomic<bool> pending { false };
};

template <>
class HandOff<void>
{
public:
    // Any thread.
    void request() noexcept { pending.store (true, std::memory_order_release); }

    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

    // Taking thread: true once per request (requests made before the take count as one).
    bool take() noexcept
    {
        return pending.load (std::memory_order_relaxed) && pending.exchange (false, std::memory_order_acquire);
    }

    // Taking thread, while it carries out the request itself (a reset while no audio runs).
    void discard() noexcept { pending.store (false, std::memory_order_relaxed); }

private:
    std::atomic<bool> pending { false };
};
