#pragma once

#include "dsp/StageInterface.h"

// Chorus, working at the one stage point its placement parameter selects. (Placeholder: passes audio through.)
class ZkChorus_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double) {}
    void reset() {}
    void process (float* const*, int, int, int /*point*/) {}
    void parameterChanged (const juce::String&, float) override {}
};
