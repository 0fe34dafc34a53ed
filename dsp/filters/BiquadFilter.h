#pragma once

#include "dsp/filters/FlushTiny.h"

#include <array>

// Second-order section (transposed direct form II) designed by type, frequency, Q and gain.
// The owner writes twoPiOverFs and the design fields, then calls updateCoefficients().
struct BiquadFilter
{
    enum Type : int
    {
        highPass = 0,
        lowPass = 1,
        lowShelf = 2,
        highShelf = 3,
        peak = 4
    };

    void updateCoefficients() noexcept;
    void process (float* samples, int numSamples) noexcept;

    // One sample, for filters inside a per-sample loop; tiny states are dropped at every step.
    float processSample (float x) noexcept
    {
        const float y = step (x, z1, z2);
        z1 = flushTiny (z1);
        z2 = flushTiny (z2);
        return y;
    }

    // One sample with histories the caller keeps (in registers, for loops that run several sections and
    // channels at once); process() is this step over a block, the histories flushed at its end.
    float step (float x, float& s1, float& s2) const noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void clearState() noexcept { z1 = z2 = 0.0f; }

    // Takes back the histories a loop kept (see step): tiny and not-a-number values dropped (flushTiny), and a
    // state that ran off to infinity cleared, as it would otherwise stay in for good.
    void keepState (float s1, float s2) noexcept;

    float twoPiOverFs = 0.00013089969f; // 2 pi / 48000
    float a1 = 0.0f, a2 = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
    float frequency = 5.0f;
    float gainDb = 0.0f;
    float q = 0.707f;
    int type = 0;
};

// Stores 2 pi / fs the way every owner does before a design.
inline float twoPiOver (double sampleRate) noexcept
{
    return (float) (6.283185307179586 / sampleRate);
}

// The first two channels (null ones left out), each through its own section of the pair, in one sample loop so
// that the two recursions overlap, two samples per step in double (a faster form than process(), and closer to
// exact arithmetic). A state that turned not-a-number is cleared.
void processChannelPair (std::array<BiquadFilter, 2>& filters, float* const* channels, int numSamples,
                         int numChannels) noexcept;
