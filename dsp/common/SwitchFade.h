#pragma once

#include <algorithm>
#include <cmath>

// The gain of a switch that crossfades instead of cutting: it moves between 0 and 1 over fadeMs along a smooth
// S-curve (3p^2 - 2p^3 of a position p that moves in a straight line), which starts and ends with zero slope,
// so neither end of the fade clicks. Turned round half-way, it goes back from where it is.
//
// Audio thread only (set-up while no audio runs).
class SwitchFade
{
public:
    static constexpr float fadeMs = 10.0f;

    SwitchFade() noexcept { prepare (48000.0); }

    void prepare (double sampleRate) noexcept
    {
        if (sampleRate > 0.0)
            step = (float) (1000.0 / (sampleRate * fadeMs));
    }

    void fadeTo (bool on) noexcept { target = on ? 1.0f : 0.0f; }
    // Set-up and resets: at the end at once.
    void jumpTo (bool on) noexcept { target = position = on ? 1.0f : 0.0f; }

    bool isMoving() const noexcept { return position != target; }
    bool isOff() const noexcept { return position == 0.0f; }
    bool isOn() const noexcept { return position == 1.0f; }
    // Samples until the fade has arrived.
    int samplesLeft() const noexcept { return (int) std::ceil (std::abs (target - position) / step); }

    // The next n gains.
    void fill (float* gains, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            if (position != target)
                position = target > position ? std::min (target, position + step) : std::max (target, position - step);
            gains[i] = position * position * (3.0f - 2.0f * position);
        }
    }

private:
    float step = 0.0f;
    float position = 0.0f;
    float target = 0.0f;
};
