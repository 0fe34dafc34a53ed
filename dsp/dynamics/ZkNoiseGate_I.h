#pragma once

#include "dsp/StageInterface.h"

// Noise gate: detection before the input gain, gain after the high cut. (Placeholder: always open.)
class ZkNoiseGate_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double, int) {}
    void reset() {}
    void detect (float* const*, int, int) {}
    void applyGain (float* const*, int, int) {}
    void parameterChanged (const juce::String&, float) override {}
};
