#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZkPluginAudioProcessor;

// The cabinet card. Frame until its controls land; the editor paints its background.
class CabComponent : public juce::Component
{
public:
    explicit CabComponent (ZkPluginAudioProcessor&);

    void paint (juce::Graphics&) override;

private:
    ZkPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabComponent)
};
