#pragma once

#include "dsp/common/GainSmoother.h"

// A level inside a stage's own sample loop (a mix gain, a feedback, a threshold) that glides to each new target,
// taken once per block, instead of stepping. Two one-poles in a row: the level's rate of change never jumps, not
// even when a host moves the target block by block, so a sweep leaves no corner in the sound at the block edges.
// A step settles to 1 % in about glideMs; a float glide stalls a little short of its target, and from there it
// goes on to the target itself, so a steady level is exactly its value.
//
// Audio thread only (set-up while no audio runs).
class LevelGlide
{
public:
    static constexpr float glideMs = GainSmoother::glideMs;

    LevelGlide() noexcept { prepare (48000.0); }

    void prepare (double sampleRate) noexcept
    {
        // Two poles that each take 0.7 of the time reach 1 % together in about the time.
        if (sampleRate > 0.0)
            coefficient = glideCoefficient ((float) (sampleRate * 0.001), glideMs * 0.7f);
    }

    void setTarget (float value) noexcept { target = value; }
    // Jumps to the target (after a reset or a new set-up).
    void settle() noexcept { middle = current = target; }
    float getCurrent() const noexcept { return current; }
    bool isGliding() const noexcept { return current != target || middle != target; }

    // The next n values.
    void fill (float* values, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            if (isGliding())
            {
                const float nextMiddle = target + (middle - target) * coefficient;
                const float next = nextMiddle + (current - nextMiddle) * coefficient;
                if (nextMiddle == middle && next == current)
                    middle = current = target;
                else
                    middle = nextMiddle, current = next;
            }
            values[i] = current;
        }
    }

private:
    float coefficient = 0.0f;
    float target = 1.0f;
    float middle = 1.0f;
    float current = 1.0f;
};
