#pragma once

#include "editor/cards/CardComponent.h"
#include "editor/popups/PassingNotice.h"

// The delay's card on the Echo page: level, feedback, note division (its caption names the division) and
// tempo (its caption shows the beats per minute and takes a typed tempo), the digital/analog and mono/stereo
// toggles stacked around a small bar, spill-over and power. In a plug-in a Sync toggle makes the delay follow
// the host tempo (the processor hands it over, editor or not) and a 1000 ms timer show that tempo in delayBpm;
// the standalone program has no host tempo and no Sync toggle. The tempo caption shows the tempo rounded; a
// typed tempo it refuses is answered in its place with the range it takes, for a few seconds.
// Message thread only; the delay's tempo in use is an atomic read once a second.
class DelayComponent : public CardComponent, public juce::Timer
{
public:
    enum KnobIndex
    {
        levelKnob,
        feedbackKnob,
        divisionKnob,
        tempoKnob
    };
    enum IconToggleIndex
    {
        digitalAnalogToggle,
        monoStereoToggle,
        syncToggle
    };

    explicit DelayComponent (ZkPluginAudioProcessor&);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // A typed tempo: 40 to 180 sets delayBpm. Anything else is refused: the caption shows the current tempo
    // again, and, unless the entry was left empty, says the range over it until the notice ends or the
    // caption is clicked.
    void enterTempo (const juce::String& typed);

    bool hasSyncToggle() const noexcept { return iconToggles.size() > syncToggle; }

    // The controls, by the indices above (knob, caption, icon toggle).
    using CardComponent::iconToggles;
    using CardComponent::knobLabels;
    using CardComponent::knobs;
    using CardComponent::powerButton;

    const juce::StringArray divisionNames { "1/16 T", "1/32 D", "1/16",  "1/8 T", "1/16 D", "1/8",   "1/4 T", "1/8 D",
                                            "1/4",    "1/2 T",  "1/4 D", "1/2",   "1/1 T",  "1/2 D", "1/1" };
    juce::Rectangle<float> dividerArea;
    juce::Colour dividerColour;
    // Over the tempo caption while a refused tempo is answered; the caption's own text is hidden meanwhile.
    juce::Label tempoRangeLabel;
    PassingNotice tempoRefusedNotice;

private:
    void showPowerState (bool on) override;
    void showTempoRefused (const juce::String& typed);

    std::atomic<float>* isDelaySyncOnValue = nullptr;
    std::atomic<float>* delayBpmValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayComponent)
};
