#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class ZkPluginAudioProcessor;

// The amplifier panel in the middle of the window: both channels side by side (gain and volume knobs, treble,
// middle and bass sliders), the power switch and the channel switch on the centre line. The active channel is
// drawn in its colour, the other grey; with the amplifier off everything is grey or dark. The editor paints
// the backgrounds; the panel paints nothing. The two switches' attachments call buttonClicked on every change
// of isAmpOn or ch1orCh2 (a click, automation, a preset, stage mode), which recolours the children.
// Message thread only.
class AmpComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit AmpComponent (ZkPluginAudioProcessor&);
    ~AmpComponent() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    // Value texts of the bubbles: gain truncates (0.29 reads "28 %"), levels and tone in dB with one decimal.
    static juce::String gainText (double value);
    static juce::String decibelText (double value);

    enum ControlIndex
    {
        gain1,
        volume1,
        gain2,
        volume2,
        treble1,
        middle1,
        bass1,
        treble2,
        middle2,
        bass2,
        numControls
    };
    static constexpr int captionsPerChannel = 6;

    ZkPluginAudioProcessor& processor;
    ZkLookAndFeel lookAndFeel;
    juce::Font channelFont;
    juce::Colour channel2Colour;
    juce::Colour channel1Colour;

    // "CH 1", "GAIN", "VOLUME", "TREBLE", "MIDDLE", "BASS", then the same for channel 2.
    std::array<juce::Label, 2 * captionsPerChannel> captions;

    juce::ToggleButton powerButton;
    juce::ToggleButton channelButton; // off: channel 1, on: channel 2
    const juce::String channel1Glyph;
    const juce::String channel2Glyph;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment, channelAttachment;

    std::array<juce::Slider, numControls> controls;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numControls> controlAttachments;

private:
    void showSwitchStates();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpComponent)
};
