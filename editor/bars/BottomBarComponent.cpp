/*
 * Builds and lays out the editor's lower bar: four level meters, three switches with their
 * sliders, two gain knobs, labels and an invisible screenshot target. Every switch and slider is
 * tied to a processor parameter by an attachment built in the initialiser list, and each switch
 * change runs showSwitchStates to recolour its slider's track. resized places everything as
 * fractions of the bar's width and height, then lays out the failure lines from the gain knobs'
 * final positions. A Ctrl+click on the maker's name renders the parent editor and saves it; on
 * failure a two-line message replaces the name until the notice's onEnd restores it.
 */
#include "editor/bars/BottomBarComponent.h"

#include "dsp/common/ParameterIds.h"
#include "editor/bars/Screenshot.h"
#include "editor/look/FontFit.h"
#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

namespace
{
// Said in place of the maker's name, after couldNotSaveText, when a screenshot was not saved: no folder to go
// to, or a write that failed.
const juce::String noDesktopText ("NO DESKTOP FOLDER");
const juce::String theScreenshotText ("THE SCREENSHOT");

// Gain steps are 0.5 dB, so one decimal shows every step exactly, e.g. -12.5 gives "-12.5 dB".
juce::String oneDecimalDecibels (double value)
{
    return juce::String (value, 1) + " dB";
}
} // namespace

// Members are built in declaration order, and the header declares the toggles and sliders before
// their attachments, so each control exists before its attachment binds it. Meters 0 and 1 end up
// on the left under the input gain, 2 and 3 on the right.
BottomBarComponent::BottomBarComponent (ZkPluginAudioProcessor& p)
    : processor (&p)
    , font (gui::rivieraTypeface())
    , gateOnAttachment (p.parameters, ParamId::isGateOn, gateToggle)
    , lowCutOnAttachment (p.parameters, ParamId::isLowCutOn, lowCutToggle)
    , highCutOnAttachment (p.parameters, ParamId::isHighCutOn, highCutToggle)
    , levelMeters { MeterComponent (p, 0, true), MeterComponent (p, 1, true), MeterComponent (p, 2, false),
                    MeterComponent (p, 3, false) }
    , gateThresholdAttachment (p.parameters, ParamId::gateThreshold, gateThresholdSlider)
    , lowCutFreqAttachment (p.parameters, ParamId::lowCutFreq, lowCutSlider)
    , highCutFreqAttachment (p.parameters, ParamId::highCutFreq, highCutSlider)
    , inputGainAttachment (p.parameters, ParamId::inputGaindB, inputGainSlider)
    , outputGainAttachment (p.parameters, ParamId::outputGaindB, outputGainSlider)
{
    for (auto* label : { &makerLabel, &inputLabel, &outputLabel, &versionLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, gui::textColour);
        addAndMakeVisible (*label);
    }

    for (auto& meter : levelMeters)
        addAndMakeVisible (meter);

    // The toggles show icon glyphs as text, which the bar's look and feel draws; the tooltips name
    // them.
    gateToggle.setName (gui::IconGlyphs::threshold);
    gateToggle.setButtonText (gui::IconGlyphs::threshold);
    lowCutToggle.setButtonText (gui::IconGlyphs::highPass);
    highCutToggle.setButtonText (gui::IconGlyphs::lowPass);
    const std::pair<juce::ToggleButton*, const char*> toggles[] = { { &lowCutToggle, "Low Cut" },
                                                                    { &highCutToggle, "High Cut" },
                                                                    { &gateToggle, "Noise Gate" } };
    for (const auto& [toggle, tooltip] : toggles)
    {
        toggle->setLookAndFeel (&lookAndFeel);
        toggle->setColour (juce::ToggleButton::tickColourId, gui::textColour);
        toggle->setColour (juce::ToggleButton::tickDisabledColourId, gui::baseColour);
        toggle->setTooltip (tooltip);
        // Makes buttonClicked, and with it showSwitchStates, run for each of the three switches.
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
    }

    // Clickable but never drawn.
    screenshotButton.setAlpha (0.0f);
    // The click's own modifiers are handed on, which a plain onClick would drop.
    screenshotButton.onClickWithModifiers = [this] (const juce::ModifierKeys& modifiers)
    { takeScreenshotIfCtrlHeld (modifiers); };
    addAndMakeVisible (screenshotButton);

    // Added hidden and transparent to the mouse, so clicks still reach the screenshot button
    // beneath them.
    screenshotFailedLabel.setText (gui::couldNotSaveText, juce::dontSendNotification);
    for (auto* label : { &screenshotFailedLabel, &screenshotFailedReasonLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, gui::warningTextColour);
        label->setInterceptsMouseClicks (false, false);
        addChildComponent (*label);
    }
    // Reverses showScreenshotFailed once the notice has run its course.
    screenshotFailedNotice.onEnd = [this]
    {
        screenshotFailedLabel.setVisible (false);
        screenshotFailedReasonLabel.setVisible (false);
        makerLabel.setVisible (true);
    };

    // The parameters' own linear ranges and steps, in place of the ones the attachments derived.
    gateThresholdSlider.setRange (-90.0, -40.0, 0.5);
    // Example: the gate slider steps 0.5 dB from -90 to -40, which gives 101 positions.
    lowCutSlider.setRange (50.0, 150.0, 1.0);
    highCutSlider.setRange (6000.0, 20000.0, 1.0);
    inputGainSlider.setRange (-20.0, 20.0, 0.5);
    outputGainSlider.setRange (-20.0, 20.0, 0.5);

    const std::pair<juce::Slider*, juce::Slider::SliderStyle> sliders[] = {
        { &gateThresholdSlider, juce::Slider::LinearHorizontal },
        { &lowCutSlider, juce::Slider::LinearHorizontal },
        { &highCutSlider, juce::Slider::LinearHorizontal },
        { &inputGainSlider, juce::Slider::RotaryVerticalDrag },
        { &outputGainSlider, juce::Slider::RotaryVerticalDrag }
    };
    for (const auto& [slider, style] : sliders)
    {
        slider->setLookAndFeel (&lookAndFeel);
        slider->setSliderStyle (style);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider->setColour (juce::Slider::rotarySliderFillColourId, gui::textColour);
        // The value popup is drawn inside this bar, shows while dragging and on hover, and a hover
        // popup closes after 2000 ms.
        slider->setPopupDisplayEnabled (true, true, this, 2000);
        addAndMakeVisible (*slider);
    }

    // The two cut sliders are drawn as one bar split in the middle.
    lowCutSlider.setComponentID ("cpslL");
    highCutSlider.setComponentID ("cpslR");
    // The cast truncates toward zero, so -62.5 dB shows as "-62 dB"; 12345 Hz on the high cut
    // shows as "12.3 kHz".
    gateThresholdSlider.textFromValueFunction = [] (double value) { return juce::String ((int) value) + " dB"; };
    lowCutSlider.textFromValueFunction = [] (double value) { return juce::String ((int) value) + " Hz"; };
    highCutSlider.textFromValueFunction = [] (double value) { return juce::String (value / 1000.0, 1) + " kHz"; };
    inputGainSlider.textFromValueFunction = oneDecimalDecibels;
    outputGainSlider.textFromValueFunction = oneDecimalDecibels;

    // Colours the tracks for the parameter values present at construction, before any switch has
    // changed.
    showSwitchStates();
    startTimer (35);
}

BottomBarComponent::~BottomBarComponent()
{
    // Each control must drop the bar's look and feel before that member is destroyed.
    stopTimer();
    for (auto* toggle : { &gateToggle, &lowCutToggle, &highCutToggle })
        toggle->setLookAndFeel (nullptr);
    for (auto* slider : { &gateThresholdSlider, &lowCutSlider, &highCutSlider, &inputGainSlider, &outputGainSlider })
        slider->setLookAndFeel (nullptr);
}

void BottomBarComponent::timerCallback()
{
    // One clock reading is shared by all four meters in each tick.
    const auto now = juce::Time::getMillisecondCounter();
    for (auto& meter : levelMeters)
        meter.refresh (now);
}

void BottomBarComponent::buttonClicked (juce::Button*)
{
    showSwitchStates();
}

void BottomBarComponent::showSwitchStates()
{
    // The attachments set the switches from the parameters and call buttonClicked on every change (clicks,
    // automation, presets), so each slider's track follows its switch.
    const std::pair<juce::Slider*, juce::ToggleButton*> pairs[] = { { &gateThresholdSlider, &gateToggle },
                                                                    { &lowCutSlider, &lowCutToggle },
                                                                    { &highCutSlider, &highCutToggle } };
    for (const auto& [slider, toggle] : pairs)
        slider->setColour (juce::Slider::trackColourId,
                           toggle->getToggleState() ? gui::textColour : gui::inactiveColour);
}

void BottomBarComponent::resized()
{
    // Example used below: W = 1300, Hb = 100.
    const int W = getWidth(), Hb = getHeight();
    const float w = (float) W, h = (float) Hb;

    const int d = (int) (0.38f * h), e = (int) (0.4f * w);
    // With the example, e = 520 and d = 38, so the name is centred at x = 390, 520 wide, from y =
    // 38 to the bottom.
    makerLabel.setBounds ((int) ((float) (W - e) * 0.5f), d, e, Hb - d);
    font.setHeight (0.4f * h);
    makerLabel.setFont (font);

    const int g = (int) (0.86f * h);
    // The version takes the lowest 14 %: y = 86, 14 high, font 7.7.
    versionLabel.setBounds (0, g, W, Hb - g);
    versionLabel.setFont (juce::Font (0.55f * (float) (Hb - g)));

    const int m = (int) (0.011538f * w), o = (int) (0.23078f * w), v = (int) (0.28f * h), k = (int) (0.06f * h),
              q = (int) (0.015f * h);
    // Example: m = 14, o = 300, v = 28, k = 6, q = 1, so the two input meters sit at y = 28 and y
    // = 35.
    levelMeters[0].setBounds (m, v, o, k);
    levelMeters[1].setBounds (m, v + k + q, o, k);

    const int s = (int) (0.34f * h);
    const int meterBottom = levelMeters[1].getBottom();
    // Centres the switches in the space below the meters: (100 − 41 − 34) × 0.5 + 41 = 53.5,
    // truncated to 53.
    const int y = (int) ((float) (Hb - meterBottom - s) * 0.5f + (float) meterBottom);
    gateToggle.setBounds (m, y, s, s);
    highCutToggle.setBounds (W - s - m, y, s, s);

    const int sliderWidth = (int) (0.18f * w), sliderHeight = (int) (0.35f * (float) s);
    const int sliderTop = (int) ((float) (s - sliderHeight) * 0.5f + (float) y);
    // The gate slider ends at the meters' right edge and is centred on the switch: 234 wide from x
    // = 80, 11 high at y = 64.
    gateThresholdSlider.setBounds (levelMeters[1].getRight() - sliderWidth, sliderTop, sliderWidth, sliderHeight);

    const int labelWidth = (int) (0.19f * w), labelHeight = (int) (0.29f * h);
    // Example: the input label is 247 × 29 at (328, 68), two margins right of the meters.
    const int labelTop = (int) (0.97f * h - (float) labelHeight), labelLeft = o + 2 * m;
    const auto labelFont = juce::Font (0.6f * (float) labelHeight);
    inputLabel.setBounds (labelLeft, labelTop, labelWidth, labelHeight);
    inputLabel.setFont (labelFont);

    const int knob = (int) (0.52f * h);
    // The 52 px knob is centred over its label and stands on it: x = 425, y = 16.
    inputGainSlider.setBounds ((int) ((float) (labelWidth - knob) * 0.5f + (float) labelLeft), inputLabel.getY() - knob,
                               knob, knob);

    // The right side mirrors the left: meters and the low-cut switch start at 986, the high-cut
    // switch at 1252.
    const int outputLeft = W - o - m;
    levelMeters[2].setBounds (outputLeft, v, o, k);
    levelMeters[3].setBounds (outputLeft, v + k + q, o, k);
    lowCutToggle.setBounds (outputLeft, y, s, s);

    // One bar split in the middle between the two cut switches.
    const int middle = (int) ((float) (outputLeft + s + (W - s - m)) * 0.5f);
    const int halfWidth = outputLeft + sliderWidth - middle;
    highCutSlider.setBounds (middle, sliderTop, halfWidth, sliderHeight);
    lowCutSlider.setBounds (middle - halfWidth, sliderTop, halfWidth, sliderHeight);

    // Mirrors the input label: x = 1300 − 328 − 247 = 725, and the output knob lands at x = 822.
    outputLabel.setBounds (W - labelLeft - labelWidth, labelTop, labelWidth, labelHeight);
    outputLabel.setFont (labelFont);
    outputGainSlider.setBounds ((int) ((float) (labelWidth - knob) * 0.5f + (float) (W - labelLeft - labelWidth)),
                                outputLabel.getY() - knob, knob, knob);

    screenshotButton.setBounds (makerLabel.getBounds());
    // Needs the knobs' final bounds, so it must follow their placement.
    layOutScreenshotFailed();
}

void BottomBarComponent::layOutScreenshotFailed()
{
    // Two lines where the maker's name stands: between the gain knobs, below the page buttons that lie over
    // the bar's upper edge and above the version.
    const float h = (float) getHeight();
    // Example: from the input knob's right edge at 477 to the output knob at 822, 345 wide.
    const int left = inputGainSlider.getRight(), width = outputGainSlider.getX() - left;
    const int lineHeight = (int) (0.17f * h);
    screenshotFailedLabel.setBounds (left, (int) (0.5f * h), width, lineHeight);
    screenshotFailedReasonLabel.setBounds (left, screenshotFailedLabel.getBottom(), width, lineHeight);

    const auto border = screenshotFailedLabel.getBorderSize();
    // fitFont gets the starting font, all three texts the lines can show and the width inside the
    // border, so both lines share one size whichever reason appears.
    const auto messageFont = gui::fitFont (juce::Font (0.8f * (float) lineHeight),
                                    { gui::couldNotSaveText, noDesktopText, theScreenshotText },
                                    (float) (width - border.getLeftAndRight()));
    screenshotFailedLabel.setFont (messageFont);
    screenshotFailedReasonLabel.setFont (messageFont);
}

void BottomBarComponent::showScreenshotFailed (const juce::String& why)
{
    // The first line always keeps couldNotSaveText; only the reason changes.
    screenshotFailedReasonLabel.setText (why, juce::dontSendNotification);
    makerLabel.setVisible (false);
    screenshotFailedLabel.setVisible (true);
    screenshotFailedReasonLabel.setVisible (true);
    screenshotFailedNotice.start();
}

juce::File BottomBarComponent::takeScreenshotIfCtrlHeld (const juce::ModifierKeys& clickModifiers)
{
    // Either the click's modifiers or the keyboard at this moment is enough; without Ctrl nothing
    // is saved and File() is returned.
    const bool ctrl = clickModifiers.isCtrlDown() || juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown();
    if (! ctrl)
        return {};

    // The picture is of the nearest editor holding this bar; outside an editor nothing happens.
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return {};

    // A new picture replaces the message of the last one.
    screenshotFailedNotice.end();
    const auto picture = Screenshot::render (*editor);
    const auto folder = Screenshot::desktopFolder();
    // The current time goes to save with the folder; an empty File means nothing was written.
    const auto saved = Screenshot::save (picture, folder, juce::Time::currentTimeMillis());
    if (saved == juce::File())
        showScreenshotFailed (folder.isDirectory() ? theScreenshotText : noDesktopText);
    return saved;
}
