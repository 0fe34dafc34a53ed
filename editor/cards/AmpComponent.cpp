/*
 * Builds and lays out the amplifier panel: twelve captions, two switches and ten controls, each
 * switch and control bound to its parameter through the processor's value tree state. The tables
 * in the anonymous namespace drive the constructor, giving caption texts in caption order and, in
 * ControlIndex order, each control's parameter id, range, step and kind (knob or slider). The
 * switches report changes to buttonClicked, which recolours captions and controls from the power
 * and channel states in showSwitchStates. resized places everything in proportion to the panel's
 * width and height and fits the two channel headers to a shared font size.
 */
#include "editor/cards/AmpComponent.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/FontFit.h"
#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

namespace
{
// Indexed like captions: 0 and 6 head the channels, 1, 2, 7 and 8 sit under the knobs, and 3 to 5
// and 9 to 11 label the tone rows, which is how resized places them.
constexpr const char* captionTexts[] = { "CH 1", "GAIN", "VOLUME", "TREBLE", "MIDDLE", "BASS",
                                         "CH 2", "GAIN", "VOLUME", "TREBLE", "MIDDLE", "BASS" };

// One row per control: the parameter it drives, the linear range and step the slider shows, and
// whether it is drawn as a rotary knob or a horizontal slider.
struct ControlSetting
{
    const char* parameterId;
    double minimum, maximum, interval;
    bool isKnob;
};

// In the order of AmpComponent::ControlIndex.
const ControlSetting controlSettings[AmpComponent::numControls] = {
    { ParamId::gain[0], 0.0, 1.0, 0.01, true },    { ParamId::volume[0], -12.0, 12.0, 0.5, true },
    { ParamId::gain[1], 0.0, 1.0, 0.01, true },    { ParamId::volume[1], -12.0, 12.0, 0.5, true },
    { ParamId::treble[0], -9.0, 9.0, 0.5, false }, { ParamId::middle[0], -9.0, 9.0, 0.5, false },
    { ParamId::bass[0], -9.0, 9.0, 0.5, false },   { ParamId::treble[1], -9.0, 9.0, 0.5, false },
    { ParamId::middle[1], -9.0, 9.0, 0.5, false }, { ParamId::bass[1], -9.0, 9.0, 0.5, false },
};

// Attachments are made channel by channel: gain, volume, treble, middle, bass.
constexpr int attachmentOrder[AmpComponent::numControls] = {
    AmpComponent::gain1, AmpComponent::volume1, AmpComponent::treble1, AmpComponent::middle1, AmpComponent::bass1,
    AmpComponent::gain2, AmpComponent::volume2, AmpComponent::treble2, AmpComponent::middle2, AmpComponent::bass2
};

// ControlIndex lists both channels' knobs before the tone sliders, so no index range marks channel
// 1 and the five ids are named one by one instead.
bool belongsToChannel1 (int control)
{
    return control == AmpComponent::gain1 || control == AmpComponent::volume1 || control == AmpComponent::treble1
           || control == AmpComponent::middle1 || control == AmpComponent::bass1;
}
} // namespace

juce::String AmpComponent::gainText (double value)
{
    return juce::String ((int) (value * 100.0)) + " %";
}

// One decimal place, so 12 reads "12.0 dB" and -4.5 reads "-4.5 dB".
juce::String AmpComponent::decibelText (double value)
{
    return juce::String (value, 1) + " dB";
}

AmpComponent::AmpComponent (ZkPluginAudioProcessor& p)
    : processor (p)
    , channelFont (gui::rivieraTypeface())
    , channel2Colour (gui::ampColour)
    , channel1Colour (gui::accentColour)
    , channel1Glyph (gui::IconGlyphs::ch1)
    , channel2Glyph (gui::IconGlyphs::ch2)
{
    auto& state = processor.parameters;

    for (size_t i = 0; i < captions.size(); ++i)
    {
        captions[i].setName (captionTexts[i]);
        captions[i].setText (captionTexts[i], juce::dontSendNotification);
        captions[i].setJustificationType (juce::Justification::centred);
        addAndMakeVisible (captions[i]);
    }

    // Returns the attachment for the caller to keep, since destroying it would cut the switch off
    // from its parameter.
    const auto attachSwitch =
        [this, &state] (juce::ToggleButton& button, const char* parameterId, const char* componentId)
    {
        auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterId,
                                                                                                  button);
        button.setLookAndFeel (&lookAndFeel);
        button.setWantsKeyboardFocus (false);
        button.addListener (this);
        button.setComponentID (componentId);
        addAndMakeVisible (button);
        return attachment;
    };
    powerAttachment = attachSwitch (powerButton, ParamId::isAmpOn, "pwr");
    channelAttachment = attachSwitch (channelButton, ParamId::ch1orCh2, "s_icn");
    channelButton.setTooltip ("CH1/CH2");

    // Creates the attachments channel by channel rather than in index order; each binds the slider
    // at that index to the id in its controlSettings row.
    for (const int i : attachmentOrder)
        controlAttachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            state, controlSettings[i].parameterId, controls[(size_t) i]);

    for (int i = 0; i < numControls; ++i)
    {
        auto& control = controls[(size_t) i];
        const auto& setting = controlSettings[i];
        // The parameter's own linear range and step, in place of the one the attachment derived.
        control.setRange (setting.minimum, setting.maximum, setting.interval);
        // Only knobs get a name, the gain or volume glyph constant; sliders are left unnamed.
        if (setting.isKnob)
            control.setName ((i == gain1 || i == gain2) ? gui::IconGlyphs::gain : gui::IconGlyphs::volume);

        control.setLookAndFeel (&lookAndFeel);
        control.setSliderStyle (setting.isKnob ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearHorizontal);
        control.setComponentID ("bdsl");
        control.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // The value bubble opens while dragging and on hover, inside this panel, and hides after
        // 2000 ms; its text comes from textFromValueFunction, decibels here and percent for both
        // gains after the loop.
        control.setPopupDisplayEnabled (true, true, this, 2000);
        control.textFromValueFunction = decibelText;
        addAndMakeVisible (control);
    }
    controls[gain1].textFromValueFunction = gainText;
    controls[gain2].textFromValueFunction = gainText;
    // Needed here because each switch listener was added only after its attachment had been made,
    // so whatever the attachment set on creation reached no listener.
    showSwitchStates();
}

AmpComponent::~AmpComponent()
{
    // Clears every child's pointer to lookAndFeel, a member that is destroyed along with the
    // panel.
    powerButton.setLookAndFeel (nullptr);
    channelButton.setLookAndFeel (nullptr);
    for (auto& control : controls)
        control.setLookAndFeel (nullptr);
}

void AmpComponent::buttonClicked (juce::Button*)
{
    showSwitchStates();
}

void AmpComponent::showSwitchStates()
{
    const bool ampOn = powerButton.getToggleState();
    const bool channel2 = channelButton.getToggleState();
    // A channel is lit only with the amplifier on; with it off both are unlit, and everything
    // below turns grey or dark.
    const bool channel1Lit = ampOn && ! channel2;
    const bool channel2Lit = ampOn && channel2;

    const auto text = gui::textColour, grey = gui::inactiveColour, dark = gui::baseColour;

    // The channel switch uses channel 2's colour as its tick colour and channel 1's as its
    // disabled tick colour, both dark while the amplifier is off; its text is the selected
    // channel's glyph.
    channelButton.setColour (juce::ToggleButton::tickColourId, ampOn ? channel2Colour : dark);
    channelButton.setColour (juce::ToggleButton::tickDisabledColourId, ampOn ? channel1Colour : dark);
    channelButton.setButtonText (channel2 ? channel2Glyph : channel1Glyph);

    const auto activeChannelColour = channel2 ? channel2Colour : channel1Colour;
    // The power switch takes the selected channel's colour even while the amplifier is off; its
    // disabled tick colour is the same at alpha 0x80, about half opacity.
    powerButton.setColour (juce::ToggleButton::tickColourId, activeChannelColour);
    powerButton.setColour (juce::ToggleButton::tickDisabledColourId,
                           activeChannelColour.withAlpha ((juce::uint8) 0x80));

    // The first six captions follow channel 1, the rest channel 2, and the two headers are
    // overridden after the loop: with the amplifier on and channel 2 selected, channel 1's
    // captions are grey, "CH 1" is dark, channel 2's captions take the text colour and "CH 2" its
    // channel colour.
    for (size_t i = 0; i < captions.size(); ++i)
    {
        const bool lit = i < (size_t) captionsPerChannel ? channel1Lit : channel2Lit;
        captions[i].setColour (juce::Label::textColourId, lit ? text : grey);
    }
    captions[0].setColour (juce::Label::textColourId, channel1Lit ? channel1Colour : dark);
    captions[captionsPerChannel].setColour (juce::Label::textColourId, channel2Lit ? channel2Colour : dark);

    // Fill and track take the text colour when lit and grey otherwise; the thumb takes its channel
    // colour when lit and dark otherwise.
    for (int i = 0; i < numControls; ++i)
    {
        const bool firstChannel = belongsToChannel1 (i);
        const bool lit = firstChannel ? channel1Lit : channel2Lit;
        auto& control = controls[(size_t) i];
        control.setColour (juce::Slider::rotarySliderFillColourId, lit ? text : grey);
        control.setColour (juce::Slider::trackColourId, lit ? text : grey);
        control.setColour (juce::Slider::thumbColourId, lit ? (firstChannel ? channel1Colour : channel2Colour) : dark);
    }
}

// Every position is a fraction of the panel's size, truncated to whole pixels; the examples below
// assume a 1000 by 300 panel.
void AmpComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    const float w = (float) W, h = (float) H;
    const int half = (int) (0.5f * w);

    const int s1 = (int) (0.0787f * w);
    channelButton.setBounds ((int) ((float) (W - s1) * 0.5f), (int) (0.4468f * h), s1, s1);
    const int s2 = (int) (0.0433f * w);
    powerButton.setBounds ((int) ((float) (W - s2) * 0.5f), (int) (0.0638f * h), s2, s2);

    // Knobs, left to right: gain 1, volume 1, centre, volume 2, gain 2.
    const int k = (int) (0.382f * h), g = (int) (0.08f * w), y1 = (int) (0.07f * h);
    // Built outwards from the centre: with k = 114 and g = 80, volume 1 sits at x 306, volume 2 at
    // 580, gain 1 at 112 and gain 2 at 774, all at y 21.
    controls[volume1].setBounds (half - g - k, y1, k, k);
    controls[volume2].setBounds (half + g, y1, k, k);
    controls[gain1].setBounds (controls[volume1].getX() - g - k, y1, k, k);
    controls[gain2].setBounds (controls[volume2].getRight() + g, y1, k, k);

    // Each knob caption is as wide as its knob and sits directly under it, c = 45 high at a height
    // of 300, with a font of 0.7 c truncated, 31.
    const int c = (int) (0.15f * h);
    const std::pair<int, int> knobCaptions[] = { { 1, gain1 }, { 2, volume1 }, { 7, gain2 }, { 8, volume2 } };
    for (const auto& [caption, knob] : knobCaptions)
    {
        const auto& bounds = controls[(size_t) knob].getBounds();
        captions[(size_t) caption].setBounds (bounds.getX(), bounds.getBottom(), k, c);
        captions[(size_t) caption].setFont (juce::Font ((float) (int) (0.7f * (float) c)));
    }

    // Tone rows mirror each other: captions outside, sliders towards the centre.
    const int sw = (int) (0.192f * w), sh = (int) (0.038f * h), g2 = (int) (0.043f * w), cw = (int) (0.104f * w);
    // o centres each slider in its row: r = 34, sh = 11 and o = 11, so the rows start at y 193,
    // 227 and 261; left captions start at x 161, left sliders span 265 to 457, right sliders 543
    // to 735, and right captions start at 735.
    const int r = (int) (0.115f * h), y2 = (int) (0.644f * h), o = (int) ((float) (r - sh) * 0.5f);
    const int channel1Tone[] = { treble1, middle1, bass1 };
    const int channel2Tone[] = { treble2, middle2, bass2 };
    for (int i = 0; i < 3; ++i)
    {
        const int top = y2 + i * r;
        auto& left = captions[(size_t) (3 + i)];
        left.setBounds (half - cw - g2 - sw, top, cw, r);
        controls[(size_t) channel1Tone[i]].setBounds (half - g2 - sw, top + o, sw, sh);

        auto& right = captions[(size_t) (9 + i)];
        right.setBounds (half + g2 + sw, top, cw, r);
        controls[(size_t) channel2Tone[i]].setBounds (half + g2, top + o, sw, sh);

        left.setFont (juce::Font ((float) (int) (0.7f * (float) r)));
        right.setFont (juce::Font ((float) (int) (0.7f * (float) r)));
    }

    // The headers fill the space outside the tone captions and span all three rows: "CH 1" runs
    // from x 0 to the left captions, "CH 2" from the right captions to the panel's edge.
    captions[0].setBounds (0, captions[3].getY(), captions[3].getX(), 3 * r);
    captions[6].setBounds (captions[9].getRight(), captions[9].getY(), W - captions[9].getRight(), 3 * r);
    // The height is set afresh on each call before fitting, so a size reduced for a narrow window
    // does not carry over when the panel grows (0.55 × 3 × 34 = 56.1 at a height of 300).
    channelFont.setHeight (0.55f * 3.0f * (float) r);
    // Near the smallest window the captions are a little narrower than "CH 2" at that height.
    const auto textWidth = (float) juce::jmin (captions[0].getWidth(), captions[6].getWidth())
                           - (float) captions[0].getBorderSize().getLeftAndRight();
    // Both texts are fitted to the narrower header's inner width and the result goes to both
    // headers, so they share one size.
    channelFont = gui::fitFont (channelFont, { captions[0].getText(), captions[6].getText() }, textWidth);
    captions[0].setFont (channelFont);
    captions[6].setFont (channelFont);
}
