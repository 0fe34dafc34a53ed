#pragma once

#include "dsp/StageInterface.h"

// Low cut before the gate and high cut after the cabinet. (Placeholder: passes audio through.)
class ZkPrePostEQ_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double) {}
    void reset() {}
    void processLowCut (float* const*, int, int) {}
    void processHighCut (float* const*, int, int) {}
    void parameterChanged (const juce::String&, float) override {}

    bool isLowCutOn() const noexcept { return false; }
    bool isHighCutOn() const noexcept { return false; }
};
