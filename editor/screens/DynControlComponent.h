#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZkPluginAudioProcessor;

// The dynamic-control panel, shown over the top bar and the amplifier panel. Frame until its controls land.
class DynControlComponent : public juce::Component
{
public:
    explicit DynControlComponent (ZkPluginAudioProcessor&);

    void paint (juce::Graphics&) override;

private:
    ZkPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynControlComponent)
};
