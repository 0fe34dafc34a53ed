#pragma once

#include "dsp/common/SwitchFade.h"
#include "dsp/echo/SpillOverTail.h"

#include <algorithm>
#include <atomic>

// The switch of an effect whose sound outlasts its input (the delay, the reverb), on the audio thread: it fades
// the input in and out and the effect's own sound (its wet part) out, so neither a switch nor the end of a tail
// steps. Switched off with spill-over, the wet part rings on for the tail's length; without, it fades out. A
// switch-on asks for the effect's memory to be cleared: at once when nothing sounds, after the wet part has
// faded out otherwise.
//
// Audio thread, apart from isSounding (any thread).
class TailSwitch
{
public:
    void prepare (double sampleRate) noexcept
    {
        rate = sampleRate;
        input.prepare (sampleRate);
        wet.prepare (sampleRate);
    }

    // Set-up and resets: on, or off (ringing on while a tail is active), at once.
    void jumpTo (bool on, bool tailActive) noexcept
    {
        input.jumpTo (on);
        wet.jumpTo (on || tailActive);
        clearAfterFade = false;
        sounding.store (on, std::memory_order_relaxed);
    }

    // Whether the effect still sounds (running, or fading out).
    bool isSounding() const noexcept { return sounding.load (std::memory_order_relaxed); }

    // One block: running or not, whether it was switched on since the last block, and the effect's clear and its
    // run over part of the block (first sample, number of samples), which reads the fades below.
    template <typename Clear, typename Run>
    void play (int numSamples, bool running, bool switchedOn, SpillOverTail& tail, Clear&& clear, Run&& run)
    {
        if (switchedOn)
        {
            if (wet.isOff())
                clear();
            else
                clearAfterFade = true;
        }
        if (numSamples <= 0)
            return;

        int done = 0;
        if (clearAfterFade)
        {
            input.fadeTo (false);
            wet.fadeTo (false);
            done = std::min (numSamples, wet.samplesLeft());
            run (0, done);
            if (wet.isOff())
            {
                clear();
                clearAfterFade = false;
            }
        }
        if (! clearAfterFade && done < numSamples)
        {
            input.fadeTo (running);
            wet.fadeTo (running || tail.isActive());
            run (done, numSamples - done);
        }

        // The tail is counted in samples played.
        if (! running)
            tail.advance (numSamples, rate);
        sounding.store (running || ! wet.isOff() || ! input.isOff(), std::memory_order_relaxed);
    }

    SwitchFade input, wet;

private:
    double rate = 48000.0;
    bool clearAfterFade = false;
    std::atomic<bool> sounding { false };
};
