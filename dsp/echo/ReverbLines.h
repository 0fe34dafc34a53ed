#pragma once

#include "dsp/common/AlignedBuffer.h"
#include "dsp/common/DelayLine.h"
#include "dsp/common/Lfo.h"

#include <array>
#include <cstddef>

// The line types of the plate reverb. prepare() sets each line's length for the sample rate and sizes its
// buffer to match (a new length gets a fresh buffer, all zeros: prepare runs at set-up, never on the audio
// thread). A position moves on by one per sample and wraps to 0 once it reaches the length (or more: after a
// drop of sample rate, nothing may run past the end).
//
// Lengths and positions are set by prepare() only. Clearing zeroes the part any length has used since the
// last clear, which is all that can ever be read.

namespace reverb
{
// Truncated single-precision product of the rate and a time, limited to [0, limit].
inline int samplesFor (float sampleRate, float seconds, int limit) noexcept
{
    const float product = sampleRate * seconds;
    if (! (product > 0.0f))
        return 0;
    return product >= (float) limit ? limit : (int) product;
}

inline void moveOn (int& position, int length) noexcept
{
    if (++position >= length)
        position = 0;
}

// Sets the length of a line at this rate (at least 1, at most maxLength) and fits its buffer to it.
inline void fitLength (AlignedFloatBuffer& buffer, float fs, float lengthSeconds, int maxLength, int& length,
                       int& usedLength)
{
    length = samplesFor (fs, lengthSeconds, maxLength);
    if (length < 1)
        length = 1;
    if (buffer.size() != length)
    {
        buffer.reallocate (length);
        usedLength = 1;
    }
    if (length > usedLength)
        usedLength = length;
}
} // namespace reverb

// Multi-tap delay: the value at position 0 is the sample written `length` samples ago; new samples go in at
// position 0; a tap at offset o read before the write lags by length - o samples.
template <std::size_t NumPositions>
struct TapDelay
{
    // Offsets in seconds, offset 0 first; maxLength is the largest length allowed.
    void prepare (float fs, float lengthSeconds, int maxLength, const std::array<float, NumPositions>& offsets)
    {
        sampleRate = fs;
        reverb::fitLength (buffer, fs, lengthSeconds, maxLength, length, usedLength);
        for (std::size_t j = 0; j < NumPositions; ++j)
        {
            // A tap beyond the length (very high rates) stays at the last sample of the line.
            const int p = reverb::samplesFor (fs, offsets[j], maxLength);
            positions[j] = p < length ? p : length - 1;
        }
    }

    float at (int j) const noexcept { return buffer[positions[(size_t) j]]; }

    void writeAndMoveOn (float x) noexcept
    {
        buffer[positions[0]] = x;
        for (auto& p : positions)
            reverb::moveOn (p, length);
    }

    void clear() noexcept
    {
        buffer.clear (0, usedLength);
        usedLength = length;
    }

    float sampleRate = 48000.0f;
    AlignedFloatBuffer buffer { 1 };
    std::array<int, NumPositions> positions {};
    int length = 1;
    int usedLength = 1;
};

// Single all-pass section: d = buffer[position]; v = x - gain d; buffer[position] = v; result gain v + d.
struct Diffuser
{
    void prepare (float fs, float lengthSeconds, int maxLength, float newGain)
    {
        sampleRate = fs;
        reverb::fitLength (buffer, fs, lengthSeconds, maxLength, length, usedLength);
        gain = newGain;
        position = 0; // an old position may lie beyond a shorter new length
    }

    float process (float x) noexcept
    {
        const float d = buffer[position];
        const float v = x - gain * d;
        buffer[position] = v;
        reverb::moveOn (position, length);
        return gain * v + d;
    }

    void clear() noexcept
    {
        buffer.clear (0, usedLength);
        usedLength = length;
    }

    float sampleRate = 48000.0f;
    AlignedFloatBuffer buffer { 1 };
    int position = 0;
    int length = 1;
    int usedLength = 1;
    float gain = 0.0f;
};

// All-pass section like Diffuser, working at position 0, with further positions to tap.
struct TapAllpass
{
    void prepare (float fs, float lengthSeconds, int maxLength, const std::array<float, 4>& offsets, float newGain)
    {
        sampleRate = fs;
        reverb::fitLength (buffer, fs, lengthSeconds, maxLength, length, usedLength);
        gain = newGain;
        for (size_t j = 0; j < 4; ++j)
        {
            const int p = reverb::samplesFor (fs, offsets[j], maxLength);
            positions[j] = p < length ? p : length - 1;
        }
    }

    float at (int j) const noexcept { return buffer[positions[(size_t) j]]; }

    float process (float x) noexcept
    {
        const float d = buffer[positions[0]];
        const float v = x - gain * d;
        buffer[positions[0]] = v;
        for (auto& p : positions)
            reverb::moveOn (p, length);
        return gain * v + d;
    }

    void clear() noexcept
    {
        buffer.clear (0, usedLength);
        usedLength = length;
    }

    float sampleRate = 48000.0f;
    AlignedFloatBuffer buffer { 1 };
    std::array<int, 4> positions {};
    int length = 1;
    int usedLength = 1;
    float gain = 0.0f;
};

// All-pass section whose delay is swept by its oscillator; the sign convention is the opposite of the two
// above: v = x + gain tap; result tap - gain v.
struct ModulatedAllpass
{
    // Base delay and sweep depth in samples; the line is sized for the longest delay the sweep reaches.
    void prepare (float fs, float newBaseDelay, float depth)
    {
        sampleRate = fs;
        baseDelay = newBaseDelay;
        lfo.prepare ((double) fs);
        lfo.depth = depth;
        line.setCapacity (reach() + 2);
    }

    float process (float x) noexcept
    {
        const float tap = line.read (baseDelay + lfo.next(), true);
        const float v = x + gain * tap;
        line.write (v);
        return tap - gain * v;
    }

    // History the sweep can reach.
    int reach() const noexcept { return DelayLine::spanForDelay (baseDelay + lfo.depth + 1.0f); }

    float sampleRate = 48000.0f;
    float gain = 0.8f;
    float baseDelay = 960.0f;
    DelayLine line { 2 };
    Lfo lfo;
};
