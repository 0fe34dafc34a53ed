#pragma once

#include "dsp/StageInterface.h"

// Plate reverb with spill-over tail. (Placeholder: passes audio through.)
class ZkReverb_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double) {}
    void reset() {}
    void process (float* const*, int, int, bool /*tailOnly*/) {}
    void parameterChanged (const juce::String&, float) override {}

    bool isOn() const noexcept { return false; }
    bool isTailActive() const noexcept { return false; }
};
