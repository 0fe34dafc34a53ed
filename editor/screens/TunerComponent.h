#pragma once

#include "editor/look/ZkLookAndFeel.h"
#include "editor/screens/TunerSphereComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ZkPluginAudioProcessor;

// The tuner page: title, the reference pitch of A with two buttons that step it (432 to 445 Hz), a mute
// switch, a cents scale from -50 to +50 with the sphere on it, and the cents readout. While the page is shown
// it polls the detected frequency every 41 ms and works out note and cents itself. Message thread only; the
// frequency is written by the audio thread and read without a lock (a stale value shows for one tick).
class TunerComponent : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    static constexpr int pollIntervalMs = 41;

    explicit TunerComponent (ZkPluginAudioProcessor&);
    ~TunerComponent() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    void updatePitchLabel();

    ZkPluginAudioProcessor& processor;
    ZkLookAndFeel lookAndFeel;
    const juce::Colour muteColour { 0xFFE07A5F };

    juce::Label titleLabel { "TUNER", "TUNER" };
    juce::Label centsLabel;
    juce::Label minusLabel { "-50", "-50" };
    juce::Label plusLabel { "+50", "+50" };
    juce::Label pitchLabel { "440", "440" };

    juce::ToggleButton muteButton;
    juce::AudioProcessorValueTreeState::ButtonAttachment muteAttachment;
    juce::TextButton lowerPitchButton, higherPitchButton;

    // Holds the reference pitch (Hz) for the buttons and the display; never given bounds.
    juce::Slider pitchSlider;
    juce::AudioProcessorValueTreeState::SliderAttachment pitchAttachment;

    juce::Rectangle<float> barArea, discArea;
    TunerSphereComponent sphere;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerComponent)
};
