#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <functional>

// Asks whether the active preset is to be deleted. A child of the top bar that covers it while shown: the
// owner sets the message and shows it; DELETE calls onConfirm and hides the box, BACK only hides it.
// Message thread only.
class ConfirmComponent : public juce::Component
{
public:
    ConfirmComponent();
    ~ConfirmComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onConfirm = [] {};
    ZkLookAndFeel lookAndFeel;
    juce::TextButton confirmButton { "DELETE" };
    juce::TextButton backButton { "BACK" };
    juce::String message;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmComponent)
};
