// The delay line and the oscillator shared by the time-based effects.
#include <gtest/gtest.h>

#include "dsp/common/DelayLine.h"
#include "dsp/common/Lfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
// Writes 1, 2, 3, ... into a line, reading before each write as every owner does.
void writeRamp (DelayLine& line, int count)
{
    for (int n = 1; n <= count; ++n)
    {
        line.read (1.0f, true);
        line.write ((float) n);
    }
}
} // namespace

// After n samples the history k back holds n + 1 - k, so a read at delay d must give n + 1 - d (with d clamped
// to 1 ... size - 1). Every fill length puts the read position somewhere else relative to the wrap.
TEST (DelayLine, ReadsAcrossTheWrapAtFractionalAndLimitDelays)
{
    constexpr int size = 8;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float delay;
        float effectiveDelay;
    };
    const Case cases[] = { { 1.0f, 1.0f }, { 2.5f, 2.5f },   { 6.25f, 6.25f }, { 6.999f, 6.999f }, { 7.0f, 7.0f },
                           { 7.5f, 7.0f }, { 1.0e9f, 7.0f }, { 0.3f, 1.0f },   { -4.0f, 1.0f },    { nan, 1.0f } };

    for (int filled = size; filled < 3 * size; ++filled)
        for (const auto& c : cases)
        {
            DelayLine line (size);
            writeRamp (line, filled);
            const float expected = (float) filled + 1.0f - c.effectiveDelay;
            EXPECT_NEAR (line.read (c.delay, false), expected, 1.0e-4f) << "filled " << filled << ", delay " << c.delay;
            EXPECT_EQ (line.lastDelay, c.effectiveDelay);
        }
}

// The run forms the effects use must give what the per-sample form gives: a run of reads taken first, then
// the run written, against a read (advancing), a second read one step ahead (not advancing, as the delay's
// clean tap) and a write per sample. Delays sweep across the whole line, beyond both limits and through
// not-a-number, so the runs are cut short by runLength and cross the wrap in every position.
TEST (DelayLine, RunFormsReadAndWriteAsSampleBySample)
{
    constexpr int size = 37;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t seed = 12345u;
    auto uniform = [&seed] (float low, float high)
    {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * (float) (seed >> 8) / 16777216.0f;
    };

    for (const bool heldEcho : { false, true })
    {
        DelayLine perSample (size), inRuns (size);
        for (int chunk = 0; chunk < 60; ++chunk)
        {
            const int n = 1 + chunk % 17;
            float swept[32], echo[32], input[32];
            const float held = chunk % 7 == 3 ? nan : uniform (0.0f, 40.0f);
            for (int c = 0; c < n; ++c)
            {
                swept[c] = c == 2 && chunk % 5 == 0 ? nan : uniform (0.5f, 38.0f);
                echo[c] = heldEcho ? held : uniform (0.5f, 38.0f);
                input[c] = uniform (-1.0f, 1.0f);
            }

            float expectedSwept[32], expectedEcho[32];
            for (int c = 0; c < n; ++c)
            {
                expectedSwept[c] = perSample.read (swept[c], true);
                expectedEcho[c] = perSample.read (echo[c], false);
                perSample.write (input[c]);
            }

            float clampedSwept[32], clampedEcho[32], sweptTaps[32], echoTaps[32];
            float shortest = inRuns.getLongestDelay();
            for (int c = 0; c < n; ++c)
            {
                clampedSwept[c] = DelayLine::clampDelay (swept[c], inRuns.getLongestDelay());
                clampedEcho[c] = DelayLine::clampDelay (echo[c], inRuns.getLongestDelay());
                shortest = std::min ({ shortest, clampedSwept[c], clampedEcho[c] });
            }
            const int run = std::min (DelayLine::runLength (shortest, 0, n), DelayLine::runLength (shortest, 1, n));
            for (int c = 0; c < n; c += run)
            {
                const int m = std::min (run, n - c);
                inRuns.readRun (clampedSwept + c, sweptTaps + c, m, 0);
                if (heldEcho)
                    inRuns.readRunAt (clampedEcho[0], echoTaps + c, m, 1);
                else
                    inRuns.readRun (clampedEcho + c, echoTaps + c, m, 1);
                inRuns.writeRun (input + c, m);
            }

            for (int c = 0; c < n; ++c)
            {
                ASSERT_EQ (sweptTaps[c], expectedSwept[c]) << "chunk " << chunk << ", sample " << c;
                ASSERT_EQ (echoTaps[c], expectedEcho[c]) << "chunk " << chunk << ", sample " << c;
            }
            ASSERT_EQ (inRuns.readIndex, perSample.readIndex);
            ASSERT_EQ (inRuns.writeIndex, perSample.writeIndex);
            ASSERT_EQ (inRuns.getWrittenSpan(), perSample.getWrittenSpan());
            ASSERT_EQ (inRuns.lastDelay, perSample.lastDelay);
        }
    }
}

// A reset of a long line zeroes only the newest history; what lies further back is zeroed before any read can
// reach it, so the line reads exactly as if it had been wiped whole.
TEST (DelayLine, PartialClearReadsLikeAFullClear)
{
    constexpr int size = 16;
    DelayLine line (size);
    writeRamp (line, 40);

    line.clearRecent (3);
    for (float v : { 100.0f, 200.0f })
    {
        line.read (1.0f, true);
        line.write (v);
    }

    line.ensureCleared (size);
    EXPECT_EQ (line.read (1.0f, false), 200.0f);
    EXPECT_EQ (line.read (2.0f, false), 100.0f);
    for (int d = 3; d < size; ++d)
        EXPECT_EQ (line.read ((float) d, false), 0.0f) << "delay " << d;
}

// Line memory sits on a 32-byte boundary and its allocation is rounded up to whole 32-byte units (aligned
// allocation wants that); every sample of an odd capacity is usable (the sanitizer build checks the accesses).
TEST (DelayLine, MemoryIsAlignedAndCoversOddCapacities)
{
    for (int capacity : { 3, 20001, 1316572 })
    {
        EXPECT_EQ (AlignedFloatBuffer::roundedBytes (capacity) % 32, 0u);
        EXPECT_GE (AlignedFloatBuffer::roundedBytes (capacity), (std::size_t) capacity * sizeof (float));

        DelayLine line (capacity);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (line.buffer.get()) % 32, 0u);
        writeRamp (line, capacity + 1);
        EXPECT_EQ (line.read ((float) (capacity - 1), false), 3.0f); // (capacity + 1) + 1 - (capacity - 1)
    }
}

// A new capacity gives a fresh line, all zeros and read from the start; the same capacity keeps the history.
TEST (DelayLine, NewCapacityStartsFreshAndTheSameKeepsTheHistory)
{
    DelayLine line (8);
    writeRamp (line, 5);
    line.setCapacity (8);
    EXPECT_EQ (line.read (1.0f, false), 5.0f);

    for (int capacity : { 5000, 3, 8 })
    {
        line.setCapacity (capacity);
        EXPECT_EQ (line.getSize(), capacity);
        EXPECT_EQ (line.getMaxDelay(), capacity - 1);
        for (int d = 1; d < capacity; d += 1 + capacity / 7)
            EXPECT_EQ (line.read ((float) d, false), 0.0f) << "capacity " << capacity << ", delay " << d;
        writeRamp (line, capacity + 2);
        EXPECT_EQ (line.read ((float) (capacity - 1), false), 4.0f) << "capacity " << capacity;
    }
}

// A long line takes memory only where it is written: its pages stay with the system until then, and clearing
// never writes zeros over history that was never written.
TEST (DelayLine, LongLineTouchesOnlyTheMemoryItWrites)
{
    constexpr int capacity = 1 << 21; // 8 MB
    constexpr int written = 20000;
    DelayLine line (capacity);
    const long pageSize = ::sysconf (_SC_PAGESIZE);
    const auto residentPages = [&line, pageSize]
    {
        const auto pages = (std::size_t) ((AlignedFloatBuffer::roundedBytes (capacity) + (std::size_t) pageSize - 1)
                                          / (std::size_t) pageSize);
        std::vector<unsigned char> resident (pages);
        if (::mincore (line.buffer.get(), pages * (std::size_t) pageSize, resident.data()) != 0)
            return -1;
        int count = 0;
        for (auto page : resident)
            count += page & 1;
        return count;
    };

    EXPECT_EQ (residentPages(), 0);
    line.clearRecent (capacity);
    line.ensureCleared (capacity);
    writeRamp (line, written);
    line.clearRecent (capacity / 2);
    line.ensureCleared (capacity);

    // The writes run downwards from the start, wrapping to the end once: two stretches of pages.
    const int writtenPages = (int) ((std::size_t) written * sizeof (float) / (std::size_t) pageSize) + 3;
    EXPECT_GT (residentPages(), 0);
    EXPECT_LE (residentPages(), writtenPages);
    for (int d : { 1, 100, written, written + 1, capacity - 1 })
        EXPECT_EQ (line.read ((float) d, false), 0.0f) << "delay " << d;
}

// With a quarter period per step the oscillator must land on 0, 1, 0, -1, 0, scaled by its depth.
TEST (Lfo, HitsItsQuarterPoints)
{
    Lfo lfo;
    lfo.prepare (4.0);
    lfo.setFrequency (1.0f);
    lfo.depth = 2.5f;

    const float expected[] = { 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 1.0f };
    for (float e : expected)
        EXPECT_NEAR (lfo.next(), 2.5f * e, 1.0e-5f);
}

TEST (Lfo, StaysWithinAPointZeroFiveSevenOfASine)
{
    Lfo lfo;
    lfo.prepare (48000.0);
    lfo.setFrequency (3.0f);

    double worst = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const double phase = (double) lfo.phase;
        worst = std::max (worst, std::abs ((double) lfo.next() - std::sin (phase)));
    }
    EXPECT_LT (worst, 0.057);
    EXPECT_GT (worst, 0.05); // the parabolas, not a library sine
}
