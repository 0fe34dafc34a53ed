/*
 * Builds the parts every effect card shares. Each add call creates a control, binds it to a
 * parameter through an attachment kept in a parallel owned array, and makes it visible, so index i
 * names the same knob, attachment and caption throughout. setPowerParameter wires the power toggle
 * to showPowerState, so every change of that parameter recolours the title and knob row and
 * repaints the card. resized sizes everything from the card's height: a title band, square power
 * and spill-over buttons in the right-hand corners, and the knob row in equal columns.
 */
#include "editor/cards/CardComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

CardComponent::CardComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
    spilloverButton.setButtonText (gui::IconGlyphs::spillover);
    setLookAndFeel (&lookAndFeel);
}

CardComponent::~CardComponent()
{
    // The look and feel is a member that is destroyed after this body runs; detaching it here
    // leaves the card no pointer to it once it is gone.
    setLookAndFeel (nullptr);
}

juce::String CardComponent::percentText (double value)
{
    // roundToInt rounds to nearest: 0.994 gives "99 %", 0.996 gives "100 %".
    return juce::String (juce::roundToInt (value * 100.0)) + " %";
}

void CardComponent::setTitle (const juce::String& title)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);
}

void CardComponent::setPowerParameter (const juce::String& parameterId)
{
    // The attachment sets the button to the parameter's value at once, before onClick is assigned
    // below, and keeps the two in step afterwards.
    powerAttachment = std::make_unique<ButtonAttachment> (processor.parameters, parameterId, powerButton);
    powerButton.setWantsKeyboardFocus (false);
    powerButton.setColour (juce::ToggleButton::tickColourId, moduleColour);
    powerButton.setColour (juce::ToggleButton::tickDisabledColourId, moduleColour.withAlpha (0.5f));
    // Runs on clicks and whenever the attachment follows the parameter (automation, presets, stage mode). The
    // card repaints as a whole so that the editor redraws its background, which is darker while it is off.
    powerButton.onClick = [this]
    {
        showPowerState (powerButton.getToggleState());
        repaint();
    };
    powerButton.setComponentID ("pwr");
    addAndMakeVisible (powerButton);
    // That first value arrived before onClick existed, so the card is coloured for it here by
    // hand.
    showPowerState (powerButton.getToggleState());
}

void CardComponent::addSpilloverButton (const juce::String& parameterId)
{
    spilloverAttachment = std::make_unique<ButtonAttachment> (processor.parameters, parameterId, spilloverButton);
    spilloverButton.setWantsKeyboardFocus (false);
    spilloverButton.setComponentID ("s_icn");
    spilloverButton.setTooltip ("Spillover");
    spilloverButton.setColour (juce::ToggleButton::tickColourId, gui::textColour);
    spilloverButton.setColour (juce::ToggleButton::tickDisabledColourId, gui::baseColour);
    addAndMakeVisible (spilloverButton);
}

void CardComponent::addKnob (const juce::String& title, const juce::String& glyph, const juce::String& parameterId,
                             float min, float max, float interval, TextFromValue textFromValue, Callback onValueChange)
{
    // Knob, attachment and caption are appended together so that the three arrays stay the same
    // length and index-aligned; layoutKnobRow and showPowerState both rely on that.
    auto* knob = knobs.add (new juce::Slider());
    knobAttachments.add (new SliderAttachment (processor.parameters, parameterId, *knob));
    auto* label = knobLabels.add (new juce::Label ({}, title));

    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob->setName (glyph); // drawn as the icon in the middle of the knob
    knob->setPopupDisplayEnabled (true, true, this, 2000);
    // The parameter's own range and step, linear (the attachment may have derived a skewed one).
    knob->setRange (min, max, interval);
    if (textFromValue)
        knob->textFromValueFunction = std::move (textFromValue);
    if (onValueChange)
        knob->onValueChange = std::move (onValueChange);

    addAndMakeVisible (knob);
    label->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
    // The card's own colours only: a subclass's controls may not exist yet.
    CardComponent::showPowerState (powerButton.getToggleState());
}

void CardComponent::addModeSlider (const juce::String& parameterId, float min, float max, float interval,
                                   Callback onValueChange)
{
    // Debug builds stop here; in release builds the if below simply leaves the slider without a
    // callback.
    jassert (onValueChange);
    auto* slider = modeSliders.add (new juce::Slider());
    modeSliderAttachments.add (new SliderAttachment (processor.parameters, parameterId, *slider));
    slider->setRange (min, max, interval);
    if (onValueChange)
        slider->onValueChange = std::move (onValueChange);

    // Never given bounds: it only carries the parameter's value for the card's own controls.
    addAndMakeVisible (slider);
    // The attachment set the slider's value before onValueChange was assigned, so the callback is
    // run once to bring the card's controls in line with the parameter.
    if (slider->onValueChange)
        slider->onValueChange();
}

void CardComponent::addIconToggle (const juce::String& parameterId, const juce::String& componentId,
                                   const juce::String& tooltip, const juce::String& offText, const juce::String& onText,
                                   juce::Colour offColour, juce::Colour onColour, Callback onToggle)
{
    jassert (onToggle);
    auto* toggle = iconToggles.add (new juce::ToggleButton());
    iconToggleAttachments.add (new ButtonAttachment (processor.parameters, parameterId, *toggle));
    toggle->setWantsKeyboardFocus (false);

    // The glyph follows clicks, automation and presets alike: JUCE runs onClick on every state change.
    toggle->onClick = [toggle, offText, onText, onToggle]
    {
        toggle->setButtonText (toggle->getToggleState() ? onText : offText);
        if (onToggle)
            onToggle();
    };
    // Run once by hand so that the glyph and onToggle match the value the attachment has already
    // set.
    toggle->onClick();

    toggle->setComponentID (componentId);
    toggle->setTooltip (tooltip);
    toggle->setColour (juce::ToggleButton::tickColourId, onColour);
    toggle->setColour (juce::ToggleButton::tickDisabledColourId, offColour);
    addAndMakeVisible (toggle);
}

void CardComponent::showPowerState (bool on)
{
    const auto text = on ? gui::textColour : gui::inactiveColour;
    const auto fill = on ? moduleColour : gui::baseColour;

    titleLabel.setColour (juce::Label::textColourId, text);
    // knobLabels is indexed by the knob count, which addKnob keeps equal to the caption count.
    for (int i = 0; i < knobs.size(); ++i)
    {
        knobLabels[i]->setColour (juce::Label::textColourId, text);
        knobs[i]->setColour (juce::Slider::rotarySliderFillColourId, text);
        knobs[i]->setColour (juce::Slider::thumbColourId, fill);
    }
}

void CardComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // With h = 100 the title band is 25 high with a 17.5 font, and both corner buttons are 25
    // square.
    const auto t = 0.25f * h;
    titleLabel.setBounds (0, 0, (int) w, (int) t);
    titleLabel.setFont (juce::Font (0.7f * t));

    powerButton.setBounds ((int) (w - t), 0, (int) t, (int) t);
    spilloverButton.setBounds ((int) (w - t), (int) (h - t), (int) t, (int) t);

    // Uses the full width; cards that reserve space on the right call layoutKnobRow again with a
    // narrower width.
    layoutKnobRow (w);
}

void CardComponent::layoutKnobRow (float rowWidth)
{
    // The caption count sets the column count; a card without knobs lays out no row.
    const auto n = knobLabels.size();
    if (n == 0)
        return;

    const auto h = (float) getHeight();
    // With h = 100, rowWidth = 300 and three knobs: columns 100 wide, captions 20 high at y 78,
    // knobs 50 square at y (78 - 50) * 0.98, truncated to 27.
    const auto columnWidth = rowWidth / (float) n;
    const auto labelHeight = 0.2f * h;
    const auto labelTop = 0.98f * h - labelHeight;
    const auto knobSide = 0.5f * h;
    const auto knobTop = (labelTop - 0.5f * h) * 0.98f;

    for (int i = 0; i < n; ++i)
    {
        auto* label = knobLabels[i];
        label->setBounds ((int) ((float) i * columnWidth), (int) labelTop, (int) columnWidth, (int) labelHeight);
        label->setFont (juce::Font (0.7f * labelHeight));

        const auto mid = label->getX() + label->getWidth() / 2;
        // Half the knob side (a quarter of h) left of the caption's centre: in the first column
        // above, mid 50 puts the knob at x 25.
        knobs[i]->setBounds ((int) ((float) mid - 0.25f * h), (int) knobTop, (int) knobSide, (int) knobSide);
    }
}
