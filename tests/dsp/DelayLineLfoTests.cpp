// The delay line and the oscillator shared by the time-based effects.
#include <gtest/gtest.h>

#include "dsp/common/DelayLine.h"
#include "dsp/common/Lfo.h"

#include <cmath>
#include <cstdint>
#include <limits>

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
    const Case cases[] = { { 1.0f, 1.0f },  { 2.5f, 2.5f },  { 6.25f, 6.25f }, { 6.999f, 6.999f }, { 7.0f, 7.0f },
                           { 7.5f, 7.0f },  { 1.0e9f, 7.0f }, { 0.3f, 1.0f },   { -4.0f, 1.0f },    { nan, 1.0f } };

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
