#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it and the pages come at first write as before
#endif

// A zero-filled float array on a 32-byte boundary. Small arrays come from the heap (std::aligned_alloc wants
// the byte count to be a multiple of the alignment, so the allocation is rounded up; the extra floats are
// never used). Large ones are mapped straight from the system, whose fresh pages read as zero and only take
// memory once written: a long line costs what its owner actually uses, not its capacity.
//
// Allocating (construction, reallocate) is for set-up only, never the audio thread.
class AlignedFloatBuffer
{
public:
    static constexpr std::size_t alignment = 32;
    // From this size on the array is mapped page by page.
    static constexpr std::size_t mappedFromBytes = 64 * 1024;

    explicit AlignedFloatBuffer (int numFloats) { allocate (numFloats); }
    ~AlignedFloatBuffer() { release(); }

    AlignedFloatBuffer (const AlignedFloatBuffer&) = delete;
    AlignedFloatBuffer& operator= (const AlignedFloatBuffer&) = delete;

    // A fresh zero-filled array of the new size; the old contents are gone.
    void reallocate (int numFloats)
    {
        AlignedFloatBuffer fresh (numFloats);
        std::swap (data, fresh.data);
        std::swap (count, fresh.count);
        std::swap (mapped, fresh.mapped);
    }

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

    // Off the audio thread: has the system hand out every page of a mapped array now, as a first write would,
    // without touching the contents (so the audio thread may use the array meanwhile). Its first pass through
    // the array then takes no page faults.
    void mapAllPages() noexcept
    {
        if (mapped)
            ::madvise (data, roundedBytes (count), MADV_POPULATE_WRITE);
    }

private:
    void allocate (int numFloats)
    {
        count = numFloats > 0 ? numFloats : 1;
        const std::size_t bytes = roundedBytes (count);
        mapped = bytes >= mappedFromBytes;
        if (mapped)
        {
            void* pages = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (pages == MAP_FAILED)
                throw std::bad_alloc();
            // Huge pages would hand out two megabytes at the first write.
            ::madvise (pages, bytes, MADV_NOHUGEPAGE);
            data = static_cast<float*> (pages);
            return;
        }

        data = static_cast<float*> (std::aligned_alloc (alignment, bytes));
        if (data == nullptr)
            throw std::bad_alloc();
        std::memset (data, 0, bytes);
    }

    void release() noexcept
    {
        if (data == nullptr)
            return;
        if (mapped)
            ::munmap (data, roundedBytes (count));
        else
            std::free (data);
        data = nullptr;
    }

    int count = 0;
    float* data = nullptr;
    bool mapped = false;
};
