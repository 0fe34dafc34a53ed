#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// A zero-filled float array on a 32-byte boundary, allocated once. std::aligned_alloc wants the byte count
// to be a multiple of the alignment, so the allocation is rounded up (the extra floats are never used).
class AlignedFloatBuffer
{
public:
    static constexpr std::size_t alignment = 32;

    explicit AlignedFloatBuffer (int numFloats)
        : count (numFloats > 0 ? numFloats : 1)
    {
        const std::size_t bytes = roundedBytes (count);
        data = static_cast<float*> (std::aligned_alloc (alignment, bytes));
        if (data == nullptr)
            throw std::bad_alloc();
        std::memset (data, 0, bytes);
    }

    ~AlignedFloatBuffer() { std::free (data); }

    AlignedFloatBuffer (const AlignedFloatBuffer&) = delete;
    AlignedFloatBuffer& operator= (const AlignedFloatBuffer&) = delete;

    static constexpr std::size_t roundedBytes (int numFloats) noexcept
    {
        return ((std::size_t) numFloats * sizeof (float) + alignment - 1) / alignment * alignment;
    }

    float* get() noexcept { return data; }
    const float* get() const noexcept { return data; }
    float& operator[] (int index) noexcept { return data[index]; }
    float operator[] (int index) const noexcept { return data[index]; }
    int size() const noexcept { return count; }

    // Zeroes [start, start + length), clipped to the array.
    void clear (int start, int length) noexcept
    {
        if (start < 0)
        {
            length += start;
            start = 0;
        }
        if (start + length > count)
            length = count - start;
        if (length > 0)
            std::memset (data + start, 0, (std::size_t) length * sizeof (float));
    }

    void clear() noexcept { clear (0, count); }

private:
    int count;
    float* data = nullptr;
};
