#pragma once

#include "dsp/StageInterface.h"

// Two neural amplifier channels inside their tone stacks. (Placeholder: passes audio through.)
class ZkAmp : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double) {}
    void reset (bool /*resetModels*/) {}
    // The selected channel: pre-model tone stack, model, post-model tone stack.
    void process (float* const*, int, int) {}
    void parameterChanged (const juce::String&, float) override {}

    bool isOn() const noexcept { return false; }
};
