#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/filters/BiquadFilter.h"

#include <array>

// Low cut (second-order high-pass) on the raw input and high cut (second-order low-pass) after the
// cabinet, both with Q 0.707. A corner-frequency change from any thread is handed over as a value and the
// filters are redesigned by the processing thread at the start of the next block that uses them. The high
// cut's corner glides there to the new frequency: redesigned every few samples, with the coefficients moving
// sample by sample in between, so a sweep automated block by block makes no steps.
class ZkPrePostEQ_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ZkPrePostEQ_I();
    ~ZkPrePostEQ_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    // Not while processing runs (the processor's set-up).
    void prepare (double sampleRate);
    // Clears the four filters' state (audio thread, or while no audio runs).
    void reset() noexcept;
    // In place, 1 or 2 channels; each does nothing while its switch is off, unless evenWhenOff (the processor's
    // crossfade runs a cut while its switch fades).
    void processLowCut (float* const* channels, int numSamples, int numChannels, bool evenWhenOff = false) noexcept;
    void processHighCut (float* const* channels, int numSamples, int numChannels, bool evenWhenOff = false) noexcept;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    bool isLowCutOn() const noexcept { return isSwitchOn (lowCutOnParam); }
    bool isHighCutOn() const noexcept { return isSwitchOn (highCutOnParam); }

    // The designs in use (read on the processing thread, or while no audio runs).
    const BiquadFilter& getLowCutFilter (int channel) const noexcept { return lowCutFilters[(size_t) channel & 1u]; }
    const BiquadFilter& getHighCutFilter (int channel) const noexcept { return highCutFilters[(size_t) channel & 1u]; }

private:
    void designLowCut (float frequency) noexcept;
    void designHighCut (float frequency) noexcept;
    float usableFrequency (float frequency) const noexcept;
    void glideHighCut (float* const* channels, int numSamples, int numChannels) noexcept;

    std::array<BiquadFilter, 2> lowCutFilters;
    std::array<BiquadFilter, 2> highCutFilters;
    double sampleRate = 48000.0;

    // Processing thread: the high cut's corner in use and the one it glides to.
    float highCutCorner = 16000.0f, highCutTarget = 16000.0f;
    float highCutMiddleOctaves = 0.0f; // the glide's middle stage, in octaves from the target

    HandOff<float> lowCutFrequency { 60.0f }, highCutFrequency { 16000.0f };

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* lowCutOnParam = nullptr;
    std::atomic<float>* highCutOnParam = nullptr;
    std::atomic<float>* lowCutFreqParam = nullptr;
    std::atomic<float>* highCutFreqParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZkPrePostEQ_I)
};
