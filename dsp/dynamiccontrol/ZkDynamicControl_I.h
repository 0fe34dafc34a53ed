#pragma once

#include "dsp/StageInterface.h"

class DynamicControlAnalyser
{
public:
    void process (const float*, int) {}
    void reset() {}
};

// Dynamic control: analyses the playing and morphs target parameters between rhythm and lead values.
// (Placeholder until the unit lands: never active.)
class ZkDynamicControl_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void setParameterTree (juce::AudioProcessorValueTreeState*) {}
    void prepare (double) {}
    void parameterChanged (const juce::String&, float) override {}

    bool isOn() const noexcept { return false; }
    bool isAnalyserActive() const noexcept { return false; }
    DynamicControlAnalyser& getAnalyser() noexcept { return analyser; }

private:
    DynamicControlAnalyser analyser;
};
