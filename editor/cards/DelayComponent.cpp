#include "editor/cards/DelayComponent.h"

#include "dsp/common/ParameterIds.h"
#include "editor/cards/TempoEntry.h"
#include "editor/look/FontFit.h"
#include "editor/look/GuiConstants.h"
#include "processor/Log.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <cmath>

DelayComponent::DelayComponent (ZkPluginAudioProcessor& p)
    : CardComponent (p)
{
    isDelaySyncOnValue = p.parameters.getRawParameterValue (ParamId::isDelaySyncOn);
    delayBpmValue = p.parameters.getRawParameterValue (ParamId::delayBpm);

    setTitle ("DELAY");
    setModuleColour (gui::delayColour);

    addKnob ("LEVEL", gui::IconGlyphs::volumeAlt, ParamId::delayLevel, 0.0f, 1.0f, 0.01f);
    addKnob ("FEEDBACK", gui::IconGlyphs::feedback, ParamId::delayFeedback, 0.0f, 1.0f, 0.01f);

    // Division and tempo keep the parameter's own text; their captions show the value instead of a bubble.
    addKnob ("1/8D", gui::IconGlyphs::timeDivision, ParamId::delayTimeDivision, 0.0f, 14.0f, 1.0f, nullptr,
             [this]
             {
        const int index = juce::jlimit (0, divisionNames.size() - 1, (int) knobs[divisionKnob]->getValue());
        knobLabels[divisionKnob]->setText (divisionNames[index], juce::dontSendNotification);
    });
    addKnob ("104", gui::IconGlyphs::bpm, ParamId::delayBpm, 40.0f, 180.0f, 1.0f, nullptr,
             [this] {
        knobLabels[tempoKnob]->setText (juce::String ((int) knobs[tempoKnob]->getValue()), juce::dontSendNotification);
    });
    for (const int knob : { divisionKnob, tempoKnob })
    {
        knobs[knob]->setPopupDisplayEnabled (false, false, this, 2000);
        knobs[knob]->onValueChange();
    }

    auto& tempoCaption = *knobLabels[tempoKnob];
    tempoCaption.setColour (juce::Label::outlineWhenEditingColourId, gui::transparentColour);
    tempoCaption.setEditable (true, false, false);
    tempoCaption.onEditorShow = [this, &tempoCaption]
    {
        tempoRefusedNotice.end(); // a new entry takes the range's place
        if (auto* editor = tempoCaption.getCurrentTextEditor())
            if (editor->getJustificationType() != juce::Justification::centred)
                editor->setJustification (juce::Justification::centred);
    };
    tempoCaption.onTextChange = [this, &tempoCaption] { enterTempo (tempoCaption.getText()); };

    tempoRangeLabel.setText (juce::String (TempoEntry::lowestBpm) + " TO " + juce::String (TempoEntry::highestBpm),
                             juce::dontSendNotification);
    tempoRangeLabel.setJustificationType (juce::Justification::centred);
    tempoRangeLabel.setColour (juce::Label::textColourId, gui::warningTextColour);
    tempoRangeLabel.setInterceptsMouseClicks (false, false); // a click edits the caption under it
    addChildComponent (tempoRangeLabel);
    tempoRefusedNotice.onEnd = [this]
    {
        tempoRangeLabel.setVisible (false);
        showPowerState (powerButton.getToggleState()); // the caption's own colour again
    };

    addIconToggle (ParamId::isDelayDigitalAnalog, "b_icn", "Digital/Analog", gui::IconGlyphs::digitalDelay,
                   gui::IconGlyphs::analogDelay, gui::delayColour, gui::delayColour);
    addIconToggle (ParamId::isDelayMonoStereo, "b_icn", "Mono/Stereo", gui::IconGlyphs::delayMono,
                   gui::IconGlyphs::delayStereo, gui::delayColour, gui::delayColour);

    // Only a host has a tempo to follow.
    if (! p.isRunningStandalone())
    {
        addIconToggle (ParamId::isDelaySyncOn, "s_icn", "Sync", gui::IconGlyphs::sync, gui::IconGlyphs::sync,
                       gui::baseColour, gui::textColour);
        startTimer (1000);
    }

    addSpilloverButton (ParamId::isDelaySpillOverOn);
    setPowerParameter (ParamId::isDelayOn);
}

void DelayComponent::enterTempo (const juce::String& typed)
{
    tempoRefusedNotice.end();
    auto& knob = *knobs[tempoKnob];
    if (const auto bpm = TempoEntry::parse (typed))
    {
        knob.setValue (*bpm, juce::sendNotificationAsync);
        knobLabels[tempoKnob]->setText (juce::String (*bpm), juce::dontSendNotification);
    }
    else
    {
        knobLabels[tempoKnob]->setText (juce::String ((int) knob.getValue()), juce::dontSendNotification);
        if (typed.trim().isNotEmpty()) // an emptied caption asked for nothing
            showTempoRefused (typed);
    }
}

void DelayComponent::showTempoRefused (const juce::String& typed)
{
    // Said where it was typed: the range over the caption, whose own text is hidden meanwhile.
    logToConsole (1, "Tempo \"%s\" not taken: the delay's tempo is %d to %d", typed.substring (0, 40).toRawUTF8(),
                  TempoEntry::lowestBpm, TempoEntry::highestBpm);
    tempoRangeLabel.setVisible (true);
    tempoRefusedNotice.start();
    showPowerState (powerButton.getToggleState());
}

void DelayComponent::timerCallback()
{
    auto& knob = *knobs[tempoKnob];
    if (isDelaySyncOnValue->load (std::memory_order_relaxed) == 0.0f)
    {
        knob.setEnabled (true);
        return;
    }

    // Syncing (a value that is not a number counts as on): the host owns the tempo and the delay already
    // follows it. The knob shows it through delayBpm, written as one complete gesture so that a host that
    // records automation sees a deliberate change, never a stray write. A tempo with a fraction (127.5) is
    // written to delayBpm's 0.01 steps once, not again at every tick because the knob shows it rounded.
    knob.setEnabled (false);
    const float tempo = processor.delay.tempoInUse();
    if (std::abs (tempo - delayBpmValue->load (std::memory_order_relaxed)) >= 0.005f)
        if (auto* parameter = processor.parameters.getParameter (ParamId::delayBpm))
            processor.setParameterById (ParamId::delayBpm, parameter->convertTo0to1 (tempo));
}

void DelayComponent::showPowerState (bool on)
{
    CardComponent::showPowerState (on);

    const auto colour = on ? moduleColour : gui::baseColour;
    for (const int toggle : { digitalAnalogToggle, monoStereoToggle })
    {
        iconToggles[toggle]->setColour (juce::ToggleButton::tickColourId, colour);
        iconToggles[toggle]->setColour (juce::ToggleButton::tickDisabledColourId, colour);
    }
    dividerColour = colour;
    if (tempoRefusedNotice.isShowing())
        knobLabels[tempoKnob]->setColour (juce::Label::textColourId, gui::transparentColour);
}

void DelayComponent::paint (juce::Graphics& g)
{
    g.setColour (dividerColour);
    g.fillRoundedRectangle (dividerArea, dividerArea.getHeight() * 0.5f);
}

void DelayComponent::resized()
{
    CardComponent::resized();
    const float w = (float) getWidth(), h = (float) getHeight();

    if (hasSyncToggle())
        iconToggles[syncToggle]->setBounds (0, 0, powerButton.getWidth(), powerButton.getHeight());

    // The knob row takes four fifths of the width; the toggles sit in the last fifth.
    layoutKnobRow (0.8f * w);

    const auto& tempo = knobs[tempoKnob]->getBounds();
    const float barWidth = 0.14f * w;
    dividerArea = { ((float) tempo.getRight() + w - barWidth) * 0.5f,
                    (float) (tempo.getY() + tempo.getHeight() / 2) - 0.01f * h, barWidth, 0.02f * h };

    const int side = (int) (0.5f * h);
    const int toggleX = (int) (dividerArea.getCentreX() - 0.25f * h);
    iconToggles[digitalAnalogToggle]->setBounds (toggleX, (int) (dividerArea.getY() - 0.5f * h), side, side);
    iconToggles[monoStereoToggle]->setBounds (toggleX, (int) dividerArea.getBottom(), side, side);

    // The range in the caption's place, in a font it fits.
    const auto& caption = *knobLabels[tempoKnob];
    tempoRangeLabel.setBounds (caption.getBounds());
    const auto captionWidth = caption.getWidth() - caption.getBorderSize().getLeftAndRight();
    tempoRangeLabel.setFont (gui::fitFont (caption.getFont(), { tempoRangeLabel.getText() }, (float) captionWidth));
}
