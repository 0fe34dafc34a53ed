/*
 * Counts, per thread, the heap calls made while a ScopedHeapCallCounter is open. The linker's
 * --wrap option sends the C library's allocation calls to the __wrap_ functions, and the replaced
 * global operator new and delete land here too. Each one bumps the thread's counters and then
 * passes the call to the __real_ function underneath. The counters are thread-local, so calls on
 * other threads never show, and counting happens only between a counter's construction and
 * destruction.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

// Under --wrap these names reach the C library's own functions, so calling them skips the counting
// wrappers.
extern "C"
{
    void* __real_malloc (std::size_t size);
    void* __real_calloc (std::size_t count, std::size_t size);
    void* __real_realloc (void* pointer, std::size_t size);
    void __real_free (void* pointer);
    int __real_posix_memalign (void** result, std::size_t alignment, std::size_t size);
    void* __real_aligned_alloc (std::size_t alignment, std::size_t size);
    void* __real_memalign (std::size_t alignment, std::size_t size);
    void* __real_mmap (void* address, std::size_t length, int protection, int flags, int fd, long offset);
    int __real_munmap (void* address, std::size_t length);
}

namespace
{
// Plain thread-local words: reading them allocates nothing and needs no initialisation at run time.
thread_local bool isCounting = false;
thread_local long allocationCount = 0;
thread_local long releaseCount = 0;

inline void countAllocation() noexcept
{
    if (isCounting)
        ++allocationCount;
}

inline void countRelease (void* pointer) noexcept
{
    // A null pointer releases nothing, so free(nullptr) and deleting a null pointer are not
    // counted.
    if (isCounting && pointer != nullptr)
        ++releaseCount;
}

// Serves the plain operator new forms. It counts once, then calls __real_malloc rather than
// malloc, so the wrapper does not count the same request again. Size 0 becomes 1 because malloc(0)
// may return null, which would throw here for a valid request.
void* allocateOrThrow (std::size_t size)
{
    countAllocation();
    if (void* p = __real_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    // The attempt is counted before memory is requested, so a request that fails and throws still
    // adds one.
    countAllocation();
    void* p = nullptr;
    // posix_memalign needs an alignment that is a multiple of sizeof(void*). On a 64-bit build an
    // alignment of 4 becomes 8, while 64 stays 64. It returns 0 on success.
    if (__real_posix_memalign (&p, std::max ((std::size_t) alignment, sizeof (void*)), size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace torva::test
{
// Resetting before switching on means calls() counts only from here on. A second counter opened on
// the same thread restarts the shared counts.
ScopedHeapCallCounter::ScopedHeapCallCounter()
{
    allocationCount = 0;
    releaseCount = 0;
    isCounting = true;
}

ScopedHeapCallCounter::~ScopedHeapCallCounter()
{
    // The counts keep their values; only later calls stop being counted.
    isCounting = false;
}

HeapCalls ScopedHeapCallCounter::calls() const
{
    return { allocationCount, releaseCount };
}
} // namespace torva::test

extern "C"
{
    void* __wrap_malloc (std::size_t size)
    {
        countAllocation();
        return __real_malloc (size);
    }

    void* __wrap_calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __real_calloc (count, size);
    }

    void* __wrap_realloc (void* pointer, std::size_t size)
    {
        countAllocation();
        // Each realloc counts as one allocation and no release, whatever it does with the old
        // block.
        return __real_realloc (pointer, size);
    }

    void __wrap_free (void* pointer)
    {
        countRelease (pointer);
        __real_free (pointer);
    }

    int __wrap_posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __real_posix_memalign (result, alignment, size);
    }

    void* __wrap_aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __real_aligned_alloc (alignment, size);
    }

    // The obsolete form some C libraries still use for their aligned buffers (FFTW does).
    void* __wrap_memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __real_memalign (alignment, size);
    }

    // Memory mapped straight from the system (long delay lines) counts too; the C library's own maps are not seen.
    void* __wrap_mmap (void* address, std::size_t length, int protection, int flags, int fd, long offset)
    {
        // Every map is counted, whatever its flags or file.
        countAllocation();
        return __real_mmap (address, length, protection, flags, fd, offset);
    }

    int __wrap_munmap (void* address, std::size_t length)
    {
        countRelease (address);
        return __real_munmap (address, length);
    }
}

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // A failed allocation has already been counted before its bad_alloc is turned into a null
    // result.
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The memory goes back through __real_free directly, because new took it from __real_malloc or
// __real_posix_memalign. Going through free would count this release a second time.
void operator delete (void* p) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete[] (void* p) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    countRelease (p);
    __real_free (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    countRelease (p);
    __real_free (p);
}
