#pragma once

#include "dsp/StageInterface.h"

// Overdrive. (Placeholder: passes audio through.)
class ZkOverdrive_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double) {}
    void reset() {}
    void process (float* const*, int, int) {}
    void parameterChanged (const juce::String&, float) override {}

    bool isOn() const noexcept { return false; }
};
