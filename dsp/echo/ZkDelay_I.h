#pragma once

#include "dsp/StageInterface.h"

// Tempo-synced delay with spill-over tail. (Placeholder: passes audio through.)
class ZkDelay_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bindParameters (juce::AudioProcessorValueTreeState&) {}
    void prepare (double) {}
    void reset() {}
    void process (float* const*, int, int, bool /*tailOnly*/, bool /*stereoInput*/) {}
    void parameterChanged (const juce::String&, float) override {}

    bool isOn() const noexcept { return false; }
    bool isTailActive() const noexcept { return false; }

    // Tap-tempo timestamps in milliseconds of the high-resolution counter.
    double lastTapMs = juce::Time::getMillisecondCounterHiRes();
    double previousTapMs = 0.0;
};
