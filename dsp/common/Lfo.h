#pragma once

// Sine-like low-frequency oscillator: two parabolas, one per half period, scaled by depth. Cheaper than
// sin() per sample and never more than about 0.056 away from it.
struct Lfo
{
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = (float) newSampleRate;
        phaseIncrement = frequency * twoPi / sampleRate;
    }

    void setFrequency (float hz) noexcept
    {
        frequency = hz;
        phaseIncrement = hz * twoPi / sampleRate;
    }

    float next() noexcept
    {
        constexpr float pi = 3.1415927f;
        constexpr float inversePi = 0.31830987f;

        float y;
        if (phase > pi)
        {
            const float x = (phase - pi) * inversePi;
            y = -4.0f * x * (1.0f - x);
        }
        else
        {
            const float x = phase * inversePi;
            y = 4.0f * x * (1.0f - x);
        }

        phase += phaseIncrement;
        if (phase >= twoPi)
        {
            phase -= twoPi;
            if (! (phase < twoPi)) // only an absurd frequency steps over a whole period
                phase = 0.0f;
        }

        return y * depth;
    }

    void reset() noexcept { phase = 0.0f; }

    float twoPi = 6.2831855f;
    float sampleRate = 48000.0f;
    float frequency = 440.0f;
    float phase = 0.0f;
    float phaseIncrement = 0.057595868f;
    float depth = 1.0f;
};
