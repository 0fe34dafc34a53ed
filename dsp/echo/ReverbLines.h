#pragma once

#include "dsp/common/AlignedBuffer.h"
#include "dsp/common/DelayLine.h"
#include "dsp/common/Lfo.h"

#include <algorithm>
#include <array>
#include <cstddef>

// The line types of the plate reverb. prepare() sets each line's length for the sample rate and sizes its
// buffer to match (a new length gets a fresh buffer, all zeros: prepare runs at set-up, never on the audio
// thread). A position moves on by one per sample and wraps to 0 once it reaches the length (or more: after a
// drop of sample rate, nothing may run past the end).
//
// Lengths and positions are set by prepare() only. Clearing zeroes the part any length has used since the
// last clear, which is all that can ever be read.
//
// Besides sample by sample, the lines run a chunk of samples at a time: every read of the chunk first, then
// every write. That gives what the sample-by-sample order gives as long as no read lags its line's writes by
// less than the chunk (the lag functions tell each read's lag); the owner keeps chunks that short.

namespace reverb
{
// The most samples a chunk holds.
constexpr int maxChunk = 128;

// Truncated single-precision product of the rate and a time, limited to [0, limit].
inline int samplesFor (float sampleRate, float seconds, int limit) noexcept
{
    const float product = sampleRate * seconds;
    if (! (product > 0.0f))
        return 0;
    return product >= (float) limit ? limit : (int) product;
}

// Moves a position on by count samples, at most the length.
inline void moveOn (int& position, int length, int count) noexcept
{
    position += count;
    if (position >= length)
        position -= length;
}

// How many samples a read at `read` lags the write at `write` in a line of this length (a whole length when
// they meet: the read comes first and hears the oldest sample).
inline int lagBetween (int write, int read, int length) noexcept
{
    const int lag = (write - read) % length;
    return lag <= 0 ? lag + length : lag;
}

// The same for a tap read one on from `read` after the write, as a tap read after a sample's write and move on
// hears: 0 where it hears the sample just written.
inline int lagAfterWrite (int write, int read, int length) noexcept
{
    return lagBetween (write, read + 1, length) % length;
}

// count samples of a line from `start` on (start below twice the length, count at most the length), wrapping at
// its end: a pointer into the line where they lie in one piece, else into `scratch`, where they are copied.
inline float* span (AlignedFloatBuffer& buffer, int length, int start, int count, float* scratch) noexcept
{
    if (start >= length)
        start -= length;
    float* line = buffer.get();
    if (start + count <= length)
        return line + start;
    const int first = length - start;
    std::copy (line + start, line + length, scratch);
    std::copy (line, line + (count - first), scratch + first);
    return scratch;
}

// Puts back a span that span() handed out in `scratch` (one in place needs nothing).
inline void putBack (AlignedFloatBuffer& buffer, int length, int start, int count, const float* spanData) noexcept
{
    float* line = buffer.get();
    if (spanData == line + start)
        return;
    const int first = length - start;
    std::copy (spanData, spanData + first, line + start);
    std::copy (spanData + first, spanData + count, line);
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

    // What position j holds now.
    float at (int j) const noexcept { return buffer[positions[(size_t) j]]; }

    // A chunk: what at (j) would give at each sample before its write, and after it (the tap one on); then the
    // chunk's writes.
    const float* tapSpan (int j, int count, float* scratch) noexcept
    {
        return reverb::span (buffer, length, positions[(size_t) j], count, scratch);
    }

    const float* tapSpanAfterWrite (int j, int count, float* scratch) noexcept
    {
        return reverb::span (buffer, length, positions[(size_t) j] + 1, count, scratch);
    }

    void writeAndMoveOn (const float* samples, int count, float* scratch) noexcept
    {
        workAtWritePosition (count, scratch,
                             [samples, count] (float* line) { std::copy (samples, samples + count, line); });
    }

    // Hands `work` the chunk's span of the line from position 0, puts it back and moves every position on.
    template <typename Work>
    void workAtWritePosition (int count, float* scratch, Work&& work) noexcept
    {
        float* line = reverb::span (buffer, length, positions[0], count, scratch);
        work (line);
        reverb::putBack (buffer, length, positions[0], count, line);
        for (auto& p : positions)
            reverb::moveOn (p, length, count);
    }

    int lag (int j) const noexcept { return reverb::lagBetween (positions[0], positions[(size_t) j], length); }
    int lagAfterWrite (int j) const noexcept
    {
        return reverb::lagAfterWrite (positions[0], positions[(size_t) j], length);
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

    // A chunk in place, no longer than the length.
    void process (float* samples, int count, float* scratch) noexcept
    {
        float* line = reverb::span (buffer, length, position, count, scratch);
        allpassChunk (line, samples, count, gain);
        reverb::putBack (buffer, length, position, count, line);
        reverb::moveOn (position, length, count);
    }

    // One all-pass step per sample over a span of its line: each line sample is read, then overwritten.
    static void allpassChunk (float* line, float* samples, int count, float gain) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float d = line[i];
            const float v = samples[i] - gain * d;
            line[i] = v;
            samples[i] = gain * v + d;
        }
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
struct TapAllpass : TapDelay<4>
{
    void prepare (float fs, float lengthSeconds, int maxLength, const std::array<float, 4>& offsets, float newGain)
    {
        TapDelay<4>::prepare (fs, lengthSeconds, maxLength, offsets);
        gain = newGain;
    }

    // A chunk in place; read its taps (tapSpanAfterWrite) first.
    void process (float* samples, int count, float* scratch) noexcept
    {
        workAtWritePosition (count, scratch,
                             [this, samples, count] (float* line)
                             { Diffuser::allpassChunk (line, samples, count, gain); });
    }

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

    // A chunk in place, no longer than shortestLag() nor reverb::maxChunk: its taps are read before its writes.
    void process (float* samples, int count) noexcept
    {
        float delays[reverb::maxChunk], taps[reverb::maxChunk];
        const float longest = line.getLongestDelay();
        for (int i = 0; i < count; ++i)
            delays[i] = DelayLine::clampDelay (baseDelay + lfo.next(), longest);
        line.readRun (delays, taps, count, 0);
        for (int i = 0; i < count; ++i)
        {
            const float v = samples[i] + gain * taps[i];
            samples[i] = taps[i] - gain * v;
            taps[i] = v;
        }
        line.writeRun (taps, count);
    }

    // The fewest samples back the sweep reads (a read between two samples counts the nearer).
    int shortestLag() const noexcept
    {
        const int lag = (int) (baseDelay - lfo.depth) - 1;
        return lag < 1 ? 1 : lag;
    }

    // History the sweep can reach.
    int reach() const noexcept { return DelayLine::spanForDelay (baseDelay + lfo.depth + 1.0f); }

    float sampleRate = 48000.0f;
    float gain = 0.8f;
    float baseDelay = 960.0f;
    DelayLine line { 2 };
    Lfo lfo;
};
