#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZkPluginAudioProcessor;

// The amplifier panel. Frame until its controls land; the editor paints its background halves and circles.
class AmpComponent : public juce::Component
{
public:
    explicit AmpComponent (ZkPluginAudioProcessor&);

    void paint (juce::Graphics&) override;

private:
    ZkPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpComponent)
};
