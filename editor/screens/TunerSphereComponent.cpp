/*
 * Draws the tuner's ring, the moving dot and the note letter. resized derives the ring, the dot
 * and the pixels per cent from the size. setNote, called on each poll, sets the labels, the
 * colours and the dot's position. paint draws the ring and the dot from those fields.
 */
#include "editor/screens/TunerSphereComponent.h"

#include "editor/look/GuiConstants.h"
#include "editor/screens/TunerReading.h"

namespace
{
const juce::Colour outOfTuneColour = gui::ampColour;
}

TunerSphereComponent::TunerSphereComponent()
    : ringColour (gui::textColour)
    , dotColour (gui::accentColour)
{
    for (auto* label : { &noteLabel, &accidentalLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, gui::textColour);
        addAndMakeVisible (*label);
    }
}

void TunerSphereComponent::resized()
{
    // Example at 328 by 100: ring thickness 4, ring 96 across, dot 84 across, and 1.62 px per
    // cent.
    const float W = (float) getWidth(), H = (float) getHeight();
    ringThickness = H * 0.04f;
    const float ring = H - ringThickness;
    ringArea = { W * 0.5f - ring * 0.5f, H * 0.5f - ring * 0.5f, ring, ring };
    const float dot = H - 4.0f * ringThickness;
    dotArea = { W * 0.5f - dot * 0.5f, H * 0.5f - dot * 0.5f, dot, dot };
    // At +-50 cents the dot's outer edge reaches 0.875 W or 0.125 W.
    centsToPixels = (W * 0.75f - dot) * 0.01f;

    noteLabel.setBounds (0, 0, getWidth(), getHeight());
    noteLabel.setFont (juce::Font (H * 0.65f));
    const int letterHeight = (int) (H * 0.65f);
    // The sharp sign starts at the centre, at about a third of the letter's font size, so it sits
    // to the right of the letter.
    accidentalLabel.setBounds ((int) (W * 0.5f), 0, (int) (H * 0.45f), letterHeight);
    accidentalLabel.setFont (juce::Font ((float) letterHeight * 0.35f));
}

void TunerSphereComponent::paint (juce::Graphics& g)
{
    g.setColour (ringColour);
    g.drawEllipse (ringArea, ringThickness);
    g.setColour (dotColour);
    g.fillEllipse (dotArea);
}

void TunerSphereComponent::setNote (const juce::String& name, bool sharp, float cents)
{
    // The tuner polls 24 times a second: the sphere repaints only when the ring or the dot changes.
    const auto shownRing = ringColour, shownDot = dotColour;
    const auto shownDotArea = dotArea;
    if (name.isNotEmpty())
    {
        noteLabel.setText (name, juce::dontSendNotification);
        accidentalLabel.setText (sharp ? "#" : "", juce::dontSendNotification);
        const bool inTune = isInTune (cents);
        ringColour = inTune ? gui::accentColour : gui::textColour;
        dotColour = inTune ? gui::accentColour : outOfTuneColour;
        // The dot centres at the middle plus the shift: +20 cents at 1.62 px per cent moves it
        // 32.4 px right.
        dotArea.setPosition (cents * centsToPixels + (float) getWidth() * 0.5f - dotArea.getWidth() * 0.5f,
                             (float) getHeight() * 0.5f - dotArea.getHeight() * 0.5f);
    }
    else
    {
        noteLabel.setText ({}, juce::dontSendNotification);
        accidentalLabel.setText ({}, juce::dontSendNotification);
        ringColour = gui::textColour;
        // Without pitch the dot goes transparent and keeps its last position.
        dotColour = gui::transparentColour;
    }
    // Labels repaint themselves on new text, so only the ring and the dot need this check.
    if (ringColour != shownRing || dotColour != shownDot || dotArea != shownDotArea)
        repaint();
}
