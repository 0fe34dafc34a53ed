#pragma once

#include "dsp/StageInterface.h"

// Pitch detector of the tuner page. (Placeholder until the detector lands: never active.)
class ZkTuner : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double, int) {}
    void reset() {}
    void analyse (float* const*, int, int) {}
    void parameterChanged (const juce::String&, float) override {}

    bool isActive() const noexcept { return false; }
    bool isMuted() const noexcept { return false; }
    float getDetectedFrequency() const noexcept { return 1.0f; }
};
