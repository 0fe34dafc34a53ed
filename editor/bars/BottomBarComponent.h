#pragma once

#include "editor/bars/MeterComponent.h"
#include "editor/look/ZkLookAndFeel.h"
#include "editor/popups/PassingNotice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

class ZkPluginAudioProcessor;

// The bar along the lower edge of the window. Left: the input meters, the noise-gate switch with its
// threshold and the input gain. Middle: the maker's name and the version; Ctrl+click on the name saves a
// picture of the editor on the user's Desktop. Right: the output gain, the output meters and the low-cut and
// high-cut switches around one split frequency bar. A screenshot that could not be saved says so for a few
// seconds in place of the maker's name. A 35 ms timer hands the meters their readings; each repaints only when
// what it shows changes. Message thread only.
class BottomBarComponent : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    explicit BottomBarComponent (ZkPluginAudioProcessor&);
    ~BottomBarComponent() override;

    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    // Saves the screenshot when Ctrl is held at the click: read from the click's own modifiers and from the
    // keyboard at that moment, never from remembered key events, which Linux hosts often keep from plug-in
    // windows. Returns the file written, or File() (a failure is then said in place of the maker's name).
    juce::File takeScreenshotIfCtrlHeld (const juce::ModifierKeys& clickModifiers);

    // The invisible click target over the maker's name; hands over the modifiers of the click.
    struct ScreenshotButton : juce::TextButton
    {
        using juce::TextButton::clicked;
        void clicked (const juce::ModifierKeys& modifiers) override
        {
            if (onClickWithModifiers != nullptr)
                onClickWithModifiers (modifiers);
        }
        std::function<void (const juce::ModifierKeys&)> onClickWithModifiers;
    };

    ZkPluginAudioProcessor* processor;
    juce::Font font;
    ZkLookAndFeel lookAndFeel;
    juce::Label makerLabel { "ZELK", "ZELK" };
    juce::Label inputLabel { "INPUT", "INPUT" };
    juce::Label outputLabel { "OUTPUT", "OUTPUT" };
    juce::Label versionLabel { JucePlugin_VersionString, JucePlugin_VersionString };
    juce::ToggleButton gateToggle, lowCutToggle, highCutToggle;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    ButtonAttachment gateOnAttachment, lowCutOnAttachment, highCutOnAttachment;

    std::array<MeterComponent, 4> levelMeters;

    juce::Slider gateThresholdSlider, lowCutSlider, highCutSlider, inputGainSlider, outputGainSlider;
    SliderAttachment gateThresholdAttachment, lowCutFreqAttachment, highCutFreqAttachment, inputGainAttachment,
        outputGainAttachment;

    ScreenshotButton screenshotButton;
    // Shown in place of the maker's name while the notice lasts, on two lines between the gain knobs: that
    // the screenshot was not saved, and why.
    juce::Label screenshotFailedLabel, screenshotFailedReasonLabel;
    PassingNotice screenshotFailedNotice;

private:
    void showScreenshotFailed (const juce::String& why);
    void layOutScreenshotFailed();

    // Greys each frequency slider's track while its switch is off.
    void showSwitchStates();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBarComponent)
};
