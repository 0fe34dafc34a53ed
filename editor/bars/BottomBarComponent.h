#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZkPluginAudioProcessor;

// The bottom bar: levels, gate, cut filters and meters. Frame until its controls land; it draws nothing itself (the editor's background shows through).
class BottomBarComponent : public juce::Component
{
public:
    explicit BottomBarComponent (ZkPluginAudioProcessor&);

    void paint (juce::Graphics&) override;

private:
    ZkPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBarComponent)
};
