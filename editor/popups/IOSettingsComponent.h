#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZkPluginAudioProcessor;

// The audio-settings pop-up of the standalone program: a title, a close button and the device page the editor
// puts in. It covers the whole editor (it is opaque); in the plug-ins it stays empty and hidden.
class IOSettingsComponent : public juce::Component
{
public:
    explicit IOSettingsComponent (ZkPluginAudioProcessor&);
    ~IOSettingsComponent() override;

    // Replaces the device page (the previous one is deleted) and shows the pop-up.
    void showSelector (std::unique_ptr<juce::Component> newSelector);

    juce::Component* getSelector() const noexcept { return selector.get(); }
    juce::Rectangle<float> getSelectorArea() const noexcept { return selectorArea; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void close();

    ZkPluginAudioProcessor& processor;
    ZkLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Component> selector;
    juce::Rectangle<float> selectorArea;
    juce::Label titleLabel { "AUDIO SETTINGS", "AUDIO SETTINGS" };
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOSettingsComponent)
};
