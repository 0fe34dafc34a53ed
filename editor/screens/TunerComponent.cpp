/*
 * Builds and drives the tuner page: the constructor binds the mute toggle and a hidden slider
 * holding the reference pitch to the processor's parameters, and the two step buttons move that
 * slider. While the page is shown a timer ticks. Each tick turns the processor's detected
 * frequency into a note and cents with readTuner, against the slider's value, and passes them to
 * the sphere and the cents label. resized lays everything out as fractions of the size, and paint
 * draws the cents bar and the disc behind the sphere.
 */
#include "editor/screens/TunerComponent.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"
#include "editor/screens/TunerReading.h"
#include "processor/ZkPluginAudioProcessor.h"

// Each button and the slider are declared before their attachments, so they exist when an
// attachment binds them and sets them to the parameter's current value.
TunerComponent::TunerComponent (ZkPluginAudioProcessor& p)
    : processor (p)
    , muteButton (gui::IconGlyphs::mute)
    , muteAttachment (p.parameters, ParamId::isTunerMuted, muteButton)
    , lowerPitchButton (gui::IconGlyphs::prev)
    , higherPitchButton (gui::IconGlyphs::next)
    , pitchAttachment (p.parameters, ParamId::tunerPitch, pitchSlider)
{
    for (auto* label : { &titleLabel, &centsLabel, &minusLabel, &plusLabel, &pitchLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, gui::textColour);
        addAndMakeVisible (*label);
    }

    // No component identifier: the look draws the glyph at 0.7 of the height, coloured by the state.
    muteButton.setLookAndFeel (&lookAndFeel);
    muteButton.setWantsKeyboardFocus (false);
    muteButton.setColour (juce::ToggleButton::tickColourId, muteColour);
    muteButton.setColour (juce::ToggleButton::tickDisabledColourId, gui::baseColour);
    muteButton.setTooltip ("Mute");
    muteButton.addListener (this);
    addAndMakeVisible (muteButton);

    // setValue clamps to this range and snaps to whole hertz, so a step past 432 or 445 leaves the
    // value, and so the parameter, unchanged.
    pitchSlider.setRange (432.0, 445.0, 1.0);
    addAndMakeVisible (pitchSlider);
    // The attachment moves the slider on every change of tunerPitch (the buttons, automation, a preset).
    pitchSlider.onValueChange = [this] { updatePitchLabel(); };
    // The attachment set the slider before onValueChange existed, so the label is filled once
    // here; otherwise it would show its placeholder until the first change.
    updatePitchLabel();

    const std::pair<juce::TextButton*, const char*> pitchButtons[] = { { &lowerPitchButton, "Lower Pitch" },
                                                                       { &higherPitchButton, "Higher Pitch" } };
    for (const auto& [button, tooltip] : pitchButtons)
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setWantsKeyboardFocus (false);
        button->addListener (this);
        button->setComponentID ("s_icn");
        button->setTooltip (tooltip);
        // Each channel of the text colour times 0.952381, truncated: 0xFFDFDFDF while pressed.
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFDFDFDF));
        button->setColour (juce::TextButton::textColourOffId, gui::textColour);
        addAndMakeVisible (*button);
    }

    addAndMakeVisible (sphere);
}

TunerComponent::~TunerComponent()
{
    // The poll stops before the members it reads go away, and the buttons drop the look so none
    // still points at it.
    stopTimer();
    for (juce::Button* button :
         { (juce::Button*) &muteButton, (juce::Button*) &lowerPitchButton, (juce::Button*) &higherPitchButton })
        button->setLookAndFeel (nullptr);
}

void TunerComponent::updatePitchLabel()
{
    pitchLabel.setText (juce::String ((int) pitchSlider.getValue()), juce::dontSendNotification);
}

void TunerComponent::visibilityChanged()
{
    // Polls only while the tuner page is shown, which is also when the tuner analyses.
    if (isVisible())
        startTimer (pollIntervalMs);
    else
        stopTimer();
}

void TunerComponent::timerCallback()
{
    // Example: 415.3 Hz against 440 rounds to semitone -1, shown as G with a sharp; below 20 Hz
    // the name and text are empty, which clears the sphere and the label.
    const auto reading = readTuner ((double) processor.tuner.getDetectedFrequency(), pitchSlider.getValue());
    sphere.setNote (reading.noteName, reading.isSharp, (float) reading.cents);
    centsLabel.setText (reading.centsText, juce::dontSendNotification);
}

void TunerComponent::buttonClicked (juce::Button* button)
{
    // The slider keeps the reference within 432 ... 445; the attachment carries it to tunerPitch.
    if (button == &lowerPitchButton)
        pitchSlider.setValue (pitchSlider.getValue() - 1.0, juce::sendNotificationAsync);
    else if (button == &higherPitchButton)
        pitchSlider.setValue (pitchSlider.getValue() + 1.0, juce::sendNotificationAsync);
    repaint();
}

void TunerComponent::paint (juce::Graphics& g)
{
    g.setColour (gui::textColour);
    // A radius of half the height rounds both ends of the bar fully; the disc then hides the bar
    // under the sphere, which paints over its parent.
    g.fillRoundedRectangle (barArea, barArea.getHeight() * 0.5f);
    g.setColour (gui::panelColour);
    g.fillEllipse (discArea);
}

void TunerComponent::resized()
{
    // Example at 400 by 200: r is 50, so the title takes the top 50 px and the mute and step
    // buttons are 50 px squares; the bar starts at x 36, is 328 px long, 4 px high, at y 106.
    const int W = getWidth(), H = getHeight();

    const int r = (int) ((float) H * 0.25f);
    titleLabel.setBounds (0, 0, W, r);
    titleLabel.setFont (juce::Font ((float) r * 0.7f));

    const int g = (int) ((float) W * 0.135f);
    pitchLabel.setBounds (W - g, 0, g, r);
    pitchLabel.setFont (juce::Font ((float) r * 0.55f));
    lowerPitchButton.setBounds (pitchLabel.getX(), 0, r, r);
    higherPitchButton.setBounds (W - r, 0, r, r);
    muteButton.setBounds (0, 0, r, r);

    const int v = (int) ((float) W * 0.82f);
    const int m = (int) ((float) (W - v) * 0.5f);
    barArea = juce::Rectangle<int> (m, (int) ((float) H * 0.53f), v, (int) ((float) H * 0.02f)).toFloat();

    // k centres the -50 and +50 squares on the bar, 1.5 px higher: at 400 by 200, k is 88 and each
    // label is 36 px square.
    const int k = (int) (barArea.getHeight() * 0.5f + barArea.getY() - (float) m * 0.5f - 1.5f);
    minusLabel.setBounds (0, k, m, m);
    plusLabel.setBounds (v + m, k, m, m);
    minusLabel.setFont (juce::Font ((float) m * 0.25f));
    plusLabel.setFont (juce::Font ((float) m * 0.25f));

    const int t = (int) ((float) H * 0.2f);
    centsLabel.setBounds (0, H - t, (int) ((float) W * 0.995f), t);
    centsLabel.setFont (juce::Font ((float) t * 0.5f));

    const int s = (int) ((float) H * 0.5f);
    const int y = (int) (barArea.getHeight() * 0.5f + barArea.getY() - (float) s * 0.5f);
    sphere.setBounds (m, y, v, s);
    // At 400 by 200 the sphere is 328 by 100 at (36, 58), and the disc, 100 px square at x 150, is
    // centred on the bar's middle.
    discArea = { (float) v * 0.5f + (float) m - (float) s * 0.5f, (float) y, (float) s, (float) s };
}
