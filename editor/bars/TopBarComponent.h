#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZkPluginAudioProcessor;

// The top bar: preset browser and panel buttons. Frame until the preset browser lands.
class TopBarComponent : public juce::Component
{
public:
    explicit TopBarComponent (ZkPluginAudioProcessor&);

    // Set by the editor; the top bar's panel buttons call them.
    std::function<void()> onShowDynamicControl;
    std::function<void()> onShowStageMode;
    std::function<void()> onShowAudioSettings;

    void paint (juce::Graphics&) override;

private:
    ZkPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
