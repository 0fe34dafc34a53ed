#pragma once

// Counts heap allocations and releases made on the calling thread while a scope is open. The test program
// replaces the global operator new and delete and wraps malloc, calloc, realloc, free, mmap and munmap (linker
// --wrap), so JUCE's own heap blocks and directly mapped memory are seen as well as C++ objects.
namespace torva::test
{
struct HeapCalls
{
    long allocations = 0;
    long releases = 0;
};

class ScopedHeapCallCounter
{
public:
    ScopedHeapCallCounter();
    ~ScopedHeapCallCounter();

    // Calls made on this thread since the scope opened.
    HeapCalls calls() const;
};
} // namespace torva::test
