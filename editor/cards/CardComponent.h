#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class ZkPluginAudioProcessor;

// The common base of the effect cards: a title, a power toggle bound to the effect's switch, a row of knobs
// bound to parameters, optional icon toggles, hidden mode sliders and a spill-over toggle, laid out in
// proportion to the card's size. The card paints nothing: the editor paints its background and shadow. The
// power switch's attachment recolours the title, captions and knobs between the module colour and grey on
// every change of the power parameter (a click, automation, a preset, stage mode).
// Cards configure themselves in their constructors: title, then moduleColour, then the power parameter (which
// copies the colour), knobs and further controls in any order. Message thread only.
class CardComponent : public juce::Component
{
public:
    using TextFromValue = std::function<juce::String (double)>;
    using Callback = std::function<void()>;

    explicit CardComponent (ZkPluginAudioProcessor&);
    ~CardComponent() override;

    void setTitle (const juce::String& title);
    void setModuleColour (juce::Colour colour) { moduleColour = colour; }
    void setPowerParameter (const juce::String& parameterId);
    void addKnob (
        const juce::String& title, const juce::String& glyph, const juce::String& parameterId, float min, float max,
        float interval, TextFromValue textFromValue = percentText, Callback onValueChange = [] {});
    void addModeSlider (const juce::String& parameterId, float min, float max, float interval, Callback onValueChange);
    void addIconToggle (
        const juce::String& parameterId, const juce::String& componentId, const juce::String& tooltip,
        const juce::String& offText, const juce::String& onText, juce::Colour offColour, juce::Colour onColour,
        Callback onToggle = [] {});
    void addSpilloverButton (const juce::String& parameterId);

    // The default value text of knobs: 0.29 gives "29 %" (rounded, never truncated).
    static juce::String percentText (double value);

    void resized() override;

protected:
    // Colours the card's children for the power state. Cards with controls of their own extend it, calling
    // this version first.
    virtual void showPowerState (bool on);

    // Lays the knobs and their captions out in equal columns across the first rowWidth pixels of the card.
    void layoutKnobRow (float rowWidth);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    ZkPluginAudioProcessor& processor;
    ZkLookAndFeel lookAndFeel;
    juce::Colour moduleColour { 0x00000000 };
    juce::Label titleLabel;
    juce::OwnedArray<juce::Slider> knobs;
    juce::OwnedArray<SliderAttachment> knobAttachments;
    juce::OwnedArray<juce::Label> knobLabels;
    juce::OwnedArray<juce::Slider> modeSliders;
    juce::OwnedArray<SliderAttachment> modeSliderAttachments;
    juce::OwnedArray<juce::ToggleButton> iconToggles;
    juce::OwnedArray<ButtonAttachment> iconToggleAttachments;
    juce::ToggleButton powerButton;
    std::unique_ptr<ButtonAttachment> powerAttachment;
    juce::ToggleButton spilloverButton;
    std::unique_ptr<ButtonAttachment> spilloverAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CardComponent)
};
