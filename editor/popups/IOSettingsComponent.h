#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZkPluginAudioProcessor;

// The audio-settings pop-up: covers the whole editor (it is opaque). Frame until its controls land.
class IOSettingsComponent : public juce::Component
{
public:
    explicit IOSettingsComponent (ZkPluginAudioProcessor&);

    void paint (juce::Graphics&) override;

private:
    ZkPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOSettingsComponent)
};
