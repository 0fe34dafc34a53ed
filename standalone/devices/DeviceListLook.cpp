/*
 * Helpers that lay out and paint the device page's lists. placeList sizes a list inside the panel
 * that paintListArea fills. styleList gives the list a transparent background and the shared look.
 * paintRow draws each row as a tick box followed by text from drawListRowText. The tick box fills
 * the first row-height of pixels, which is why the lists' click handlers treat a click with x
 * below the row height as a click on the tick.
 */
#include "standalone/devices/DeviceListLook.h"

#include "editor/look/GuiConstants.h"

namespace devicelist
{
void setLabelFont (juce::Label& label, const juce::Font& font)
{
    // Comparing first avoids a repaint on every resize that leaves the font height unchanged.
    if (label.getFont() != font)
    {
        label.setFont (font);
        label.repaint();
    }
}

void paintListArea (juce::Graphics& g, juce::Rectangle<float> area, int pageHeight)
{
    g.setColour (gui::baseColour.withAlpha ((juce::uint8) 0xB2));
    // The corner radius is 3.5% of the page height, so a 600-pixel page gets 21-pixel corners.
    g.fillRoundedRectangle (area, 0.035f * (float) pageHeight);
}

void placeList (juce::ListBox& list, juce::Rectangle<float> area)
{
    // About 5.6 rows fit in the panel, but rows are never under 24 pixels: a 140-pixel panel gives
    // 25, a 100-pixel one 24.
    list.setRowHeight (juce::jmax (24, (int) (area.getHeight() / 5.6f)));
    const auto r = area.toNearestInt();
    // jmax keeps width and height from going negative when the panel is smaller than the 10-pixel
    // total inset.
    list.setBounds (r.getX() + 5, r.getY() + 5, juce::jmax (0, r.getWidth() - 10), juce::jmax (0, r.getHeight() - 10));
}

void styleList (juce::ListBox& list, ZkLookAndFeel& look)
{
    list.setOutlineThickness (0);
    list.setColour (juce::ListBox::backgroundColourId, gui::transparentColour);
    for (auto id : { (int) juce::ToggleButton::tickColourId, (int) juce::ToggleButton::tickDisabledColourId,
                     (int) juce::ScrollBar::thumbColourId, (int) juce::ListBox::textColourId })
        look.setColour (id, gui::textColour);
    // The list only borrows the look, so its owner must clear it with setLookAndFeel (nullptr)
    // before the look is destroyed, as the list destructors do.
    list.setLookAndFeel (&look);
}

void paintRow (juce::Graphics& g, juce::ListBox& list, const juce::String& text, int width, int height, bool enabled)
{
    // The tick column ends at one row height. The square tick box, 0.75 of the row tall, is
    // right-aligned in that column and centred vertically.
    const auto x = (float) list.getRowHeight();
    const auto tick = 0.75f * (float) height;
    list.getLookAndFeel().drawTickBox (g, list, x - tick, ((float) height - tick) * 0.5f, tick, tick, enabled, true,
                                       true, false);
    drawListRowText (g, list, text, { (int) x + 5, 0, width - (int) x - 5, height }, enabled);
}

void drawListRowText (juce::Graphics& g, juce::Component& component, const juce::String& text,
                      juce::Rectangle<int> bounds, bool enabled)
{
    const auto colour =
        component.findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (enabled ? 1.0f : 0.5f);
    juce::AttributedString string;
    // The font height is 60% of the row, so a 30-pixel row gets 18-pixel text.
    string.append (text, juce::Font (0.6f * (float) bounds.getHeight()), colour);
    string.setJustification (juce::Justification::centredLeft);
    // Without word wrap, an overlong name stays on one line and does not spill into the next row.
    string.setWordWrap (juce::AttributedString::none);

    juce::TextLayout layout;
    layout.createLayout (string, (float) bounds.getWidth(), (float) bounds.getHeight());
    layout.draw (g, bounds.toFloat());
}

void paintEmptyMessage (juce::Graphics& g, juce::ListBox& list, const juce::String& message, float fontHeight)
{
    g.setColour (gui::textColour);
    g.setFont (fontHeight);
    g.drawText (message, 0, 0, list.getWidth(), list.getHeight(), juce::Justification::centred, true);
}
} // namespace devicelist
