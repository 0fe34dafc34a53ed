#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZkPluginAudioProcessor;

// The stage-mode screen, shown over the top bar and the amplifier panel. Frame until its controls land.
class StageModeComponent : public juce::Component
{
public:
    explicit StageModeComponent (ZkPluginAudioProcessor&);

    void paint (juce::Graphics&) override;

private:
    ZkPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModeComponent)
};
