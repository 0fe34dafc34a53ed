#pragma once

#include "dsp/common/SwitchFade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

// A switch between two paths of the chain (a stage switched in or out, one amplifier channel or the other, the
// chain or its bypass) that moves while audio plays: for a few milliseconds the path it selects is crossfaded
// with the one it selected before, along SwitchFade's S-curve, so the switch changes the sound without a step.
//
// While the switch rests, only the selected path runs, so a switch that does not move costs nothing. While it
// fades both paths run, in chunks of the switch's own copy of the signal (any block length, no allocation).
// A stage that needs time to fill (a delay line cleared when it is switched on) can be given a lead-in:
// switched on, it runs unheard for that long before it fades in. Switched off, it fades out at once.
//
// Audio thread only (prepare and settle while no audio runs through it). The owner hands it the switch's
// state with every block.
class StageSwitch
{
public:
    static constexpr int maxChannels = 2;

    explicit StageSwitch (double leadInMilliseconds = 0.0) noexcept
        : leadInMs (leadInMilliseconds)
    {
        prepare (48000.0);
    }

    void prepare (double sampleRate) noexcept
    {
        fade.prepare (sampleRate);
        const double samplesPerMs = sampleRate > 0.0 ? sampleRate * 0.001 : 1.0;
        leadIn = juce::jlimit (0, 1 << 22, (int) std::lround (samplesPerMs * leadInMs));
        settle (on);
    }

    // Jumps to the given state (at a reset or a set-up, when nothing is playing through the switch).
    void settle (bool isOn) noexcept
    {
        on = isOn;
        leadInLeft = 0;
        fade.jumpTo (isOn);
    }

    // True while the switch rests in the given state.
    bool restsAt (bool isOn) const noexcept { return on == isOn && isResting(); }

    // Runs whenOn while the switch is on and whenOff while it is off, each in place on (channels, numSamples);
    // while the switch moves, both, crossfaded. Only the first two channels are faded: whenOff then gets those
    // two, whenOn all of them (up to 32), and the channels after the second follow whenOn.
    template <typename WhenOn, typename WhenOff>
    void process (bool isOn, float* const* channels, int numSamples, int numChannels, WhenOn&& whenOn,
                  WhenOff&& whenOff)
    {
        if (isOn != on)
            turn (isOn);

        if (isResting() || numSamples <= 0)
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

            fillWeights (length);
            for (int c = 0; c < numFaded; ++c)
                for (int i = 0; i < length; ++i)
                    onChannels[c][i] = offChannels[c][i] + (onChannels[c][i] - offChannels[c][i]) * weights[(size_t) i];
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

    bool isResting() const noexcept { return leadInLeft == 0 && ! fade.isMoving(); }

    void turn (bool isOn) noexcept
    {
        on = isOn;
        leadInLeft = on && fade.isOff() ? leadIn : 0;
        if (leadInLeft == 0)
            fade.fadeTo (on);
    }

    // The on path's share of the next samples: none through the lead-in, then the fade's.
    void fillWeights (int length) noexcept
    {
        const int held = juce::jmin (leadInLeft, length);
        std::fill (weights.begin(), weights.begin() + held, 0.0f);
        leadInLeft -= held;
        if (held > 0 && leadInLeft == 0)
            fade.fadeTo (true);
        fade.fill (weights.data() + held, length - held);
    }

    SwitchFade fade;
    double leadInMs = 0.0;
    int leadIn = 0;
    int leadInLeft = 0;
    bool on = false;
    std::array<float, chunkLength> weights {};
    std::array<std::array<float, chunkLength>, maxChannels> offCopy {};
};
