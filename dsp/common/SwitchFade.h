#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

// A switch that moves while audio plays: for a few milliseconds what the switch selects is crossfaded with
// what it selected before, so switching a stage in or out (or from one path to another) changes the sound
// without a step. The fade follows a raised cosine, whose slope is zero at both ends: a straight ramp leaves a
// kink at each end that a low, pure tone makes audible as a click.
//
// While the switch rests, only the selected path runs, so a switch that does not move costs nothing. While it
// fades both paths run, in chunks of the fade's own copy of the signal (any block length, no allocation).
// A stage that needs time to fill (a delay line cleared when it is switched on) can be given a lead-in: switched
// on, it runs unheard for that long before it fades in. Switched off, it fades out at once.
//
// Audio thread only (prepare and settle while no audio runs through it). The owner hands it the switch's
// state with every block.
class SwitchFade
{
public:
    static constexpr double fadeMs = 8.0;
    static constexpr int maxChannels = 2;

    explicit SwitchFade (double leadInMilliseconds = 0.0) noexcept
        : leadInMs (leadInMilliseconds)
    {
        prepare (48000.0);
    }

    void prepare (double sampleRate) noexcept
    {
        const double samplesPerMs = sampleRate > 0.0 ? sampleRate * 0.001 : 1.0;
        fadeLength = juce::jlimit (1, 1 << 20, (int) std::lround (samplesPerMs * fadeMs));
        leadIn = juce::jlimit (0, 1 << 20, (int) std::lround (samplesPerMs * leadInMs));
        settle (on);
    }

    // Jumps to the given state (at a reset or a set-up, when nothing is playing through the switch).
    void settle (bool isOn) noexcept
    {
        on = isOn;
        position = on ? end() : 0;
    }

    // True while the switch rests in the given state.
    bool restsAt (bool isOn) const noexcept { return on == isOn && position == (isOn ? end() : 0); }

    // Runs whenOn while the switch is on and whenOff while it is off, each in place on (channels, numSamples);
    // while the switch moves, both, crossfaded. Only the first two channels are faded: whenOff then gets those
    // two, whenOn all of them (up to 32), and the channels after the second follow whenOn.
    template <typename WhenOn, typename WhenOff>
    void process (bool isOn, float* const* channels, int numSamples, int numChannels, WhenOn&& whenOn,
                  WhenOff&& whenOff)
    {
        on = isOn;
        // Switched off during the lead-in, nothing was heard yet.
        if (! on && position <= leadIn)
            position = 0;
        if (position == (on ? end() : 0) || numSamples <= 0)
        {
            if (on)
                whenOn (channels, numSamples);
            else
                whenOff (channels, numSamples);
            return;
        }

        const int numOn = juce::jlimit (0, 32, numChannels);
        const int numFaded = juce::jmin (maxChannels, numOn);
        for (int start = 0; start < numSamples; start += chunkLength)
        {
            const int length = juce::jmin (chunkLength, numSamples - start);
            float* onChannels[32] {};
            float* offChannels[maxChannels] {};
            for (int c = 0; c < numOn; ++c)
                onChannels[c] = channels[c] + start;
            for (int c = 0; c < numFaded; ++c)
            {
                offChannels[c] = offCopy[(size_t) c].data();
                juce::FloatVectorOperations::copy (offChannels[c], onChannels[c], length);
            }
            whenOn (onChannels, length);
            whenOff (offChannels, length);
            crossfade (onChannels, offChannels, numFaded, length);
        }
    }

    // A stage switched in and out: off, the signal passes as it is.
    template <typename Stage>
    void process (bool isOn, float* const* channels, int numSamples, int numChannels, Stage&& stage)
    {
        process (isOn, channels, numSamples, numChannels, stage, [] (float* const*, int) {});
    }

private:
    static constexpr int chunkLength = 256;

    int end() const noexcept { return leadIn + fadeLength; }

    // Mixes the off path into the on path while the position moves towards the switch's state.
    void crossfade (float* const* onChannels, const float* const* offChannels, int numChannels, int length) noexcept
    {
        const int step = on ? 1 : -1;
        const double piOverLength = juce::MathConstants<double>::pi / (double) fadeLength;
        int moved = position;
        for (int c = 0; c < numChannels; ++c)
        {
            moved = position;
            float* out = onChannels[c];
            const float* off = offChannels[c];
            for (int i = 0; i < length; ++i)
            {
                moved = juce::jlimit (0, end(), moved + step);
                const int faded = juce::jmax (0, moved - leadIn);
                const float weight = (float) (0.5 - 0.5 * std::cos (piOverLength * (double) faded));
                out[i] = off[i] + (out[i] - off[i]) * weight;
            }
        }
        if (numChannels == 0)
            moved = juce::jlimit (0, end(), position + step * length);
        if (! on && moved <= leadIn)
            moved = 0;
        position = moved;
    }

    double leadInMs = 0.0;
    int leadIn = 0;
    int fadeLength = 1;
    // Samples from off (0) through the lead-in to on (leadIn + fadeLength).
    int position = 0;
    bool on = false;
    std::array<std::array<float, chunkLength>, maxChannels> offCopy {};
};
