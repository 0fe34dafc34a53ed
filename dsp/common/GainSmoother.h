#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Per-sample coefficient of a one-pole glide in which a step falls to 1 % in the given time: the way level
// changes in the chain glide (the amplifier's volume, the input and output gains).
inline float glideCoefficient (float samplesPerMs, float milliseconds) noexcept
{
    return std::pow (0.01f, 1.0f / (samplesPerMs * milliseconds));
}

// A linear gain that glides to each new target instead of jumping, so a host automating it block by block
// gives no steps. A float one-pole stalls a little short of its target (some 1e-5 of it at 48 kHz); from there
// the gain goes on to the target itself, so a steady gain multiplies by exactly its value.
//
// Audio thread only (set-up while no audio runs); the owner hands it the target once per block.
class GainSmoother
{
public:
    static constexpr float glideMs = 20.0f;

    GainSmoother() noexcept { prepare (48000.0); }

    void prepare (double sampleRate) noexcept
    {
        if (sampleRate > 0.0)
            coefficient = glideCoefficient ((float) (sampleRate * 0.001), glideMs);
    }

    void setTarget (float gain) noexcept { target = gain; }
    // Jumps to the target (after a reset or a new set-up, when nothing is playing through it).
    void settle() noexcept { current = target; }
    float getCurrent() const noexcept { return current; }

    // Every channel through the same glide.
    void apply (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        if (current == target)
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (channels[c], target, numSamples);
            return;
        }

        float gain = current;
        bool stalled = false;
        for (int c = 0; c < numChannels; ++c)
        {
            float* samples = channels[c];
            gain = current;
            for (int i = 0; i < numSamples; ++i)
            {
                const float next = target + (gain - target) * coefficient;
                stalled = next == gain;
                gain = next;
                samples[i] *= gain;
            }
        }
        current = stalled ? target : gain;
    }

private:
    float coefficient = 0.0f;
    float target = 1.0f;
    float current = 1.0f;
};
