/*
 * Builds the overdrive card and the two modulation cards from the base's add calls. ModulationCard
 * takes a Setup naming the title, colour and parameter ids, so the chorus and phaser cards differ
 * only in the Setup they pass. The stage-point parameter has no visible control of its own: a
 * hidden mode slider carries its value, and a corner button cycles it through three points,
 * showing each point's glyph and tooltip.
 */
#include "editor/cards/EffectCards.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"

using namespace gui;

OverdriveComponent::OverdriveComponent (ZkPluginAudioProcessor& p)
    : CardComponent (p)
{
    setTitle ("OVERDRIVE");
    setModuleColour (overdriveColour);
    setPowerParameter (ParamId::isOverdriveOn);
    addKnob ("DRIVE", IconGlyphs::gain, ParamId::odDrive, 0.0f, 1.0f, 0.01f);
    addKnob ("TONE", IconGlyphs::treble, ParamId::odTone, 0.0f, 1.0f, 0.01f);
    addKnob ("LEVEL", IconGlyphs::volume, ParamId::odLevel, 0.0f, 1.0f, 0.01f);
}

ModulationCard::ModulationCard (ZkPluginAudioProcessor& p, const Setup& setup)
    : CardComponent (p)
    , modeGlyphs { IconGlyphs::modPre, IconGlyphs::modPost, IconGlyphs::delayStereo }
{
    setTitle (setup.title);
    setModuleColour (setup.colour);
    addKnob ("LEVEL", IconGlyphs::volumeAlt, setup.levelId, 0.0f, 1.0f, 0.01f);
    addKnob ("RATE", IconGlyphs::rate, setup.rateId, 0.0f, 1.0f, 0.01f);
    addKnob ("DEPTH", IconGlyphs::depth, setup.depthId, 0.0f, 1.0f, 0.01f);

    addModeSlider (setup.stagePointId, 0.0f, 2.0f, 1.0f,
                   [this]
                   {
        // jlimit keeps the index within the three entries even if the value leaves 0 to 2.
        const auto point = juce::jlimit (0, 2, (int) modeSliders[0]->getValue());
        modeButton.setTooltip (modeNames[(size_t) point]);
        modeButton.setButtonText (modeGlyphs[(size_t) point]);
    });

    modeButton.setWantsKeyboardFocus (false);
    modeButton.setComponentID ("s_icn");
    modeButton.onClick = [this]
    {
        auto& slider = *modeSliders[0];
        // Steps 0 to 1 to 2 and back to 0. The value changes now, while the attachment and the
        // callback above are told on a later message.
        slider.setValue (((int) (slider.getValue() + 1.0)) % 3, juce::sendNotificationAsync);
    };
    addAndMakeVisible (modeButton);

    // Called from this constructor, showPowerState dispatches to ModulationCard's version, so
    // modeButton is coloured from the start.
    setPowerParameter (setup.powerId);
}

void ModulationCard::showPowerState (bool on)
{
    CardComponent::showPowerState (on);
    // Full opacity while on, about half (0x80) while off.
    const auto colour = moduleColour.withAlpha ((juce::uint8) (on ? 0xFF : 0x80));
    modeButton.setColour (juce::TextButton::textColourOnId, colour);
    modeButton.setColour (juce::TextButton::textColourOffId, colour);
}

void ModulationCard::resized()
{
    CardComponent::resized();
    // Takes the top-left corner, the same size as the power button opposite.
    modeButton.setBounds (0, 0, powerButton.getWidth(), powerButton.getHeight());
}

ChorusComponent::ChorusComponent (ZkPluginAudioProcessor& p)
    : ModulationCard (p, { "CHORUS", chorusColour, ParamId::isChorusOn, ParamId::isChorusMonoStereo,
                           ParamId::chorusLevel, ParamId::chorusRate, ParamId::chorusDepth })
{
}

PhaserComponent::PhaserComponent (ZkPluginAudioProcessor& p)
    : ModulationCard (p, { "PHASER", phaserColour, ParamId::isPhaserOn, ParamId::isPhaserMonoStereo,
                           ParamId::phaserLevel, ParamId::phaserRate, ParamId::phaserDepth })
{
}
