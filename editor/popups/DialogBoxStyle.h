#pragma once

#include "editor/look/GuiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the save-as and confirmation boxes share: their translucent background, the button set-up and the
// layout of the two buttons.
namespace dialogbox
{
inline const juce::Colour boxBackground (0xF7171717);
inline const juce::Colour fieldBackground (0xFF0F0F0F);

// The four buttons of the two boxes share one set-up: outlined text buttons that take no focus.
inline void setUpButton (juce::Component& box, juce::TextButton& button, juce::LookAndFeel& lookAndFeel)
{
    button.setLookAndFeel (&lookAndFeel);
    button.setWantsKeyboardFocus (false);
    button.setComponentID ("txt");
    button.setColour (juce::TextButton::textColourOnId, gui::textColour.darker (0.05f));
    button.setColour (juce::TextButton::textColourOffId, gui::textColour);
    box.addAndMakeVisible (button);
}

// The confirm and back buttons side by side below the middle of the box.
inline void layOutButtons (const juce::Component& box, juce::Component& confirm, juce::Component& back)
{
    const int w = box.getWidth(), h = box.getHeight();
    const int cw = (int) (w * 0.5), bw = (int) (w * 0.15), gap = (int) (w * 0.01);
    const int by = (int) (h * 0.5), bh = (int) (h * 0.38);
    confirm.setBounds (cw - bw - gap, by, bw, bh);
    back.setBounds (cw + gap, by, bw, bh);
}
} // namespace dialogbox
