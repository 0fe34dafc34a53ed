#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look shared by the lists of the device page (MIDI inputs, input and output channels): no outline, a
// transparent background, a tick column one row wide and light row text that is dimmed for disabled entries.
namespace devicelist
{
// The two-column grid the device page and its settings panel share, in proportion to the page's size.
struct Grid
{
    explicit Grid (juce::Rectangle<int> page)
        : width (page.getWidth())
        , height (page.getHeight())
        , column ((int) (0.45f * (float) width))
        , margin ((int) ((float) width * (1.0f - 2.0f * 0.45f) / 3.0f))
        , gap ((int) (0.033f * (float) height))
        , row ((int) (0.07f * (float) height))
    {
    }

    juce::Font labelFont() const { return juce::Font ((float) row * 0.7f); }
    int rightColumnX() const { return width - margin - column; }

    int width, height, column, margin, gap, row;
};

// Gives the label the font, repainting it only when the font changes.
void setLabelFont (juce::Label&, const juce::Font&);

// The rounded translucent panel behind a list.
void paintListArea (juce::Graphics&, juce::Rectangle<float> area, int pageHeight);

// A list inside its rounded panel: inset by 5 pixels, row height in proportion to the panel.
void placeList (juce::ListBox&, juce::Rectangle<float> area);

void styleList (juce::ListBox&, ZkLookAndFeel&);
// Draws a row: the tick box in the tick column, then the text right of it.
void paintRow (juce::Graphics&, juce::ListBox&, const juce::String& text, int width, int height, bool enabled);

void drawListRowText (juce::Graphics&, juce::Component&, const juce::String& text, juce::Rectangle<int> bounds,
                      bool enabled);

// The text shown in an empty list, centred, at the given font height.
void paintEmptyMessage (juce::Graphics&, juce::ListBox&, const juce::String& message, float fontHeight);
} // namespace devicelist
