#pragma once

#include "dsp/common/AlignedBuffer.h"

// One channel of delay memory read with a fractional, clamped delay. Both indices run downwards; an owner
// that reads (advancing once per sample) before it writes keeps them equal, and a read with delay d then
// returns the input of d samples ago, interpolated between the samples floor(d) and floor(d) + 1 back.
//
// The owner sets the capacity at set-up (setCapacity, never on the audio thread). Long lines are not wiped
// whole on a reset: clearRecent() zeroes only the history the owner can reach now, and ensureCleared()
// zeroes more of it, just before the owner first reaches further back. validSpan counts how much of the
// history holds what a complete clear would hold (zeros or samples written since), so the output is the same
// as a full wipe. Nor is memory zeroed that was never written: the history beyond writtenSpan is still the
// zero of a fresh buffer, whose pages (for long lines) the system has not even handed out yet.
class DelayLine
{
public:
    explicit DelayLine (int capacity)
        : buffer (capacity < 2 ? 2 : capacity)
    {
        setCapacity (capacity);
    }

    // A fresh line of this capacity, all zeros; the same capacity keeps the line as it is.
    void setCapacity (int capacity)
    {
        if (capacity < 2)
            capacity = 2;
        if (capacity != buffer.size())
            buffer.reallocate (capacity);
        else if (size == capacity)
            return;

        size = capacity;
        maxDelay = size - 1;
        maxDelayAsFloat = (float) maxDelay;
        writeIndex = 0;
        readIndex = 0;
        validSpan = size;
        writtenSpan = 0;
    }

    float read (float delay, bool advance) noexcept
    {
        const float d = clampDelay (delay, maxDelayAsFloat);
        lastDelay = d;

        delayInt = (int) d; // d >= 1, so truncation is the floor
        fraction = d - (float) delayInt;

        int i1 = readIndex + delayInt;
        int i2 = i1 + 1;
        if (i2 >= size)
        {
            if (i1 >= size)
                i1 -= size;
            i2 -= size;
        }

        const float a = buffer[i1];
        const float result = a + (buffer[i2] - a) * fraction;

        if (advance && --readIndex < 0)
            readIndex += size;

        return result;
    }

    // A delay held to [1, longest], in a form that is a single max instruction; not-a-number lands on the lower
    // limit instead of an index far outside the line. The run forms below take delays clamped by it.
    static float clampDelay (float delay, float longest) noexcept
    {
        const float d = delay > 1.0f ? delay : 1.0f;
        return d > longest ? longest : d;
    }

    // The largest delay a read takes, as a float.
    float getLongestDelay() const noexcept { return maxDelayAsFloat; }

    // Block form for owners that read each sample's taps before its write and keep the two indices equal:
    // the reads of a run of samples are all taken first, then the run is written. Sample c of the run reads
    // as read (delays[c], ...) would after c samples (plus stepsAhead advancing reads of sample c itself),
    // so the output is that of the per-sample form, as long as no read reaches a sample the run writes:
    // runLength() gives runs that short. Loops over runs vectorise where the per-sample form cannot.

    // The longest run, up to `wanted` samples, that reads only history older than itself when no clamped
    // delay in it is below `smallest`. At least one sample, which always holds.
    static int runLength (float smallest, int stepsAhead, int wanted) noexcept
    {
        const int lag = (int) smallest - stepsAhead;
        return lag >= wanted ? wanted : (lag > 1 ? lag : 1);
    }

    // Taps of a run (delays clamped by clampDelay); leaves the fields the last read of the run would.
    void readRun (const float* delays, float* taps, int n, int stepsAhead) noexcept
    {
        if (n <= 0)
            return;

        const float* data = buffer.get();
        const int base = readIndex - stepsAhead;
        const int length = size;
        for (int c = 0; c < n; ++c)
        {
            const float d = delays[c];
            const int whole = (int) d;
            const float f = d - (float) whole;
            int i1 = base - c + whole; // the run is shorter than the line: one wrap either way at most
            i1 += i1 < 0 ? length : 0;
            i1 -= i1 >= length ? length : 0;
            int i2 = i1 + 1;
            i2 -= i2 >= length ? length : 0;
            const float a = data[i1];
            taps[c] = a + (data[i2] - a) * f;
        }

        lastDelay = delays[n - 1];
        delayInt = (int) lastDelay;
        fraction = lastDelay - (float) delayInt;
    }

    // The same for one delay (clamped) over the whole run: the samples read are contiguous, so the loads
    // vectorise too.
    void readRunAt (float delay, float* taps, int n, int stepsAhead) noexcept
    {
        if (n <= 0)
            return;

        const float* data = buffer.get();
        const int whole = (int) delay;
        const float f = delay - (float) whole;
        int p = readIndex - stepsAhead + whole;
        p += p < 0 ? size : 0;
        p -= p >= size ? size : 0;

        for (int c = 0; c < n;)
        {
            if (p == size - 1) // the pair straddles the end of the line
            {
                const float a = data[p];
                taps[c++] = a + (data[0] - a) * f;
                --p;
                continue;
            }
            const int count = p + 1 < n - c ? p + 1 : n - c;
            const float* from = data + p;
            float* to = taps + c;
            for (int k = 0; k < count; ++k)
            {
                const float a = from[-k];
                to[k] = a + (from[1 - k] - a) * f;
            }
            c += count;
            p -= count;
            if (p < 0)
                p += size;
        }

        lastDelay = delay;
        delayInt = whole;
        fraction = f;
    }

    // Writes a run; the reads move on with it, as each sample's advancing read did.
    void writeRun (const float* samples, int n) noexcept
    {
        if (n <= 0)
            return;

        for (int c = 0; c < n;)
        {
            const int count = writeIndex + 1 < n - c ? writeIndex + 1 : n - c;
            float* to = buffer.get() + writeIndex;
            for (int k = 0; k < count; ++k)
                to[-k] = samples[c + k];
            c += count;
            writeIndex -= count;
            if (writeIndex < 0)
                writeIndex += size;
        }

        readIndex -= n % size;
        if (readIndex < 0)
            readIndex += size;
        validSpan = validSpan < size - n ? validSpan + n : size;
        writtenSpan = writtenSpan < size - n ? writtenSpan + n : size;
    }

    void write (float sample) noexcept
    {
        buffer[writeIndex] = sample;
        if (--writeIndex < 0)
            writeIndex += size;
        if (validSpan < size)
            ++validSpan;
        if (writtenSpan < size)
            ++writtenSpan;
    }

    // The whole line to zero, indices back to 0.
    void clear() noexcept
    {
        clearRecent (size);
        writeIndex = 0;
        readIndex = 0;
        writtenSpan = 0;
    }

    // Zeroes the newest `span` samples of history (1 = the last sample written); older history counts as
    // stale until ensureCleared() reaches it.
    void clearRecent (int span) noexcept
    {
        validSpan = 0;
        ensureCleared (span);
    }

    // Makes sure the newest `span` samples of history are what a full clear would have left.
    void ensureCleared (int span) noexcept
    {
        if (span > size)
            span = size;
        if (span <= validSpan)
            return;

        // History k samples back lives at (writeIndex + k) mod size; zero k = validSpan + 1 ... span, as far
        // as anything was ever written there.
        const int written = span < writtenSpan ? span : writtenSpan;
        if (written > validSpan)
        {
            int start = writeIndex + validSpan + 1;
            if (start >= size)
                start -= size;
            const int count = written - validSpan;
            const int first = count < size - start ? count : size - start;
            buffer.clear (start, first);
            buffer.clear (0, count - first);
        }
        validSpan = span;
    }

    // Newest history a read with this largest delay can touch.
    static int spanForDelay (float largestDelay) noexcept
    {
        if (! (largestDelay < 2.0e9f))
            return 0x7fffffff;
        return (largestDelay > 1.0f ? (int) largestDelay : 1) + 2;
    }

    int getSize() const noexcept { return size; }
    int getMaxDelay() const noexcept { return maxDelay; }
    int getValidSpan() const noexcept { return validSpan; }
    int getWrittenSpan() const noexcept { return writtenSpan; }

    AlignedFloatBuffer buffer;
    int writeIndex = 0;
    int readIndex = 0;
    float lastDelay = 0.0f;
    float fraction = 0.0f;
    int delayInt = 0;

private:
    int size = 0;
    int maxDelay = 1;
    float maxDelayAsFloat = 1.0f;
    int validSpan = 0;
    // History further back than this was never written since the line was fresh or last wiped whole.
    int writtenSpan = 0;
};
