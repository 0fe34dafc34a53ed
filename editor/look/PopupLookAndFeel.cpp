/*
 * Draws the rows and frame of a pop-up menu. Each row takes its highlight and text colour from
 * ZkLookAndFeel's shared helper, then draws only its text, with no tick, arrow or shortcut. The
 * frame is a one-pixel outline in the menu's background colour.
 */
#include "editor/look/PopupLookAndFeel.h"
#include "editor/look/ZkLookAndFeel.h"

void PopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                          bool isHighlighted, bool, bool, const juce::String& text, const juce::String&,
                                          const juce::Drawable*, const juce::Colour*)
{
    ZkLookAndFeel::preparePopupMenuItem (g, *this, area, isHighlighted && isActive);

    g.setFont (g.getCurrentFont().withHeight (0.7f * (float) area.getHeight()));
    // The text starts 0.4 of the row height in, but never beyond the row's width: a 20-pixel row
    // indents 8 pixels and uses a 14-pixel font.
    const auto indent = juce::jmin (area.getWidth(), (int) (0.4f * (float) area.getHeight()));
    g.drawFittedText (text, area.getX() + indent, area.getY(), area.getWidth() - indent, area.getHeight(),
                      juce::Justification::centredLeft, 1);
}

void PopupLookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.drawRect (0, 0, w, h, 1);
}
