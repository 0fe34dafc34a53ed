#pragma once

#include <array>
#include <atomic>

// Hands whole objects (a filter design, a file path) from one writer to the audio thread without a lock and
// without tearing. The writer fills back() and publishes it; the reader takes the freshest published object
// into front(), which it keeps until it takes again. Neither side ever copies into the slot the other one
// uses, and an object the reader drops goes back to the writer, so the reader never frees anything.
// One writer at a time: writers on several threads serialise on a lock of their own.
template <typename T>
class TripleBuffer
{
public:
    // Writer.
    T& back() noexcept { return slots[(size_t) backIndex]; }
    void publish() noexcept
    {
        backIndex = middle.exchange (backIndex | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    // Reader.
    bool hasFresh() const noexcept { return (middle.load (std::memory_order_acquire) & freshBit) != 0; }
    bool takeFresh() noexcept
    {
        if (! hasFresh())
            return false;
        frontIndex = middle.exchange (frontIndex, std::memory_order_acq_rel) & indexMask;
        return true;
    }
    const T& front() const noexcept { return slots[(size_t) frontIndex]; }
    // A reader may also move what it took on to an owner that frees it elsewhere (never here).
    T& front() noexcept { return slots[(size_t) frontIndex]; }

private:
    static constexpr int freshBit = 4, indexMask = 3;

    std::array<T, 3> slots {};
    std::atomic<int> middle { 1 };
    int backIndex = 2;
    int frontIndex = 0;
};
