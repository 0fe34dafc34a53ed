#pragma once

#include "dsp/StageInterface.h"

// Cabinet impulse-response convolution. (Placeholder: passes audio through.)
class CabinetConvolver
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double, int) {}
    void reset() {}
    bool isOn() const noexcept { return false; }
    bool hasPendingChange() const noexcept { return false; }
    void loadPendingImpulseResponse() {}
    void process (float* const*, int, int) {}

    void setDefaultImpulseResponse (const juce::File& file) { current = file; }
    void setImpulseResponseFile (const juce::File& file) { current = file; }
    juce::File getImpulseResponseFile() const { return current; }

private:
    juce::File current;
};
