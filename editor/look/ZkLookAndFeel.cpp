/*
 * Draws every panel's controls by overriding LookAndFeel_V4 methods, picking each style from the
 * component's identifier string. File-local helpers stroke lines and chevrons, fill dots and set
 * font heights, and the constructor captures the icon font and power glyph once for every later
 * glyph drawing. Menu rows pass through preparePopupMenuItem for colour and layoutPopupMenuItem
 * for text. getIdealPopupMenuItemSize measures with the same font, indent and margin, so a
 * measured row fits what is drawn. Slider drawing uses nearlyEqual to find a value stroke with no
 * length and marks it with a dot instead.
 */
#include "editor/look/ZkLookAndFeel.h"
#include "editor/look/FontFit.h"

#include "editor/look/GuiConstants.h"

#include <cmath>
#include <limits>

// Non-finite inputs compare exactly, so an infinity equals only the same infinity and NaN equals
// nothing. Example: 100.0f and the next float above it differ by about 7.6e-6, under 100 × 1.19e-7
// ≈ 1.2e-5, so they count as equal.
bool nearlyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

namespace
{
// Rounded caps end each stroke in a half-circle, so a line reaches half its thickness past both
// endpoints.
const juce::PathStrokeType roundedStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Both track and value strokes go through here, so both get the same rounded ends.
void strokeLine (juce::Graphics& g, float x0, float y0, float x1, float y1, float thickness)
{
    juce::Path path;
    path.startNewSubPath (x0, y0);
    path.lineTo (x1, y1);
    g.strokePath (path, roundedStroke (thickness));
}

// Takes a centre and a diameter rather than a corner, so the dot matches a rounded cap of that
// thickness at one point.
void fillDot (juce::Graphics& g, float cx, float cy, float diameter)
{
    g.fillEllipse (cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter);
}

// A font that names no typeface, so it resolves to the editor's default sans-serif typeface.
juce::Font plainFont (float height, int style = juce::Font::plain)
{
    return juce::Font (height, style);
}

// The space a menu item leaves right of its text.
int popupMenuTextMargin (int itemHeight)
{
    // For a 20-pixel item the margin is 6; the cast truncates, so a 17-pixel item gives 5 rather
    // than 5.1.
    return (int) (0.3f * (float) itemHeight);
}

// Menus measure with this font height; the sub-menu arrow is drawn in proportion to it.
constexpr float popupMenuFontHeight = 10.0f;

// The width of a sub-menu's arrow at the right end of its item.
int subMenuArrowWidth (int itemWidth)
{
    // With the 10-point menu font the arrow takes 18 pixels, or the whole item when it is
    // narrower. Layout and drawing subtract the same width, so the text never runs under the
    // chevron.
    return juce::jmin (itemWidth, (int) (1.8f * popupMenuFontHeight));
}

void useCurrentFontAt (juce::Graphics& g, float height)
{
    // Keeps the current typeface and style and changes only the height.
    g.setFont (g.getCurrentFont().withHeight (height));
}

// Mitered joins and butt ends at 2 pixels give the chevron a sharp tip and square-cut arms.
void strokeChevron (juce::Graphics& g, float x0, float y0, float x1, float y1, float x2, float y2)
{
    juce::Path path;
    path.startNewSubPath (x0, y0);
    path.lineTo (x1, y1);
    path.lineTo (x2, y2);
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

// The icon font is built once from the shared typeface, and powerGlyph is held so "pwr" toggles
// can show it whatever their text.
ZkLookAndFeel::ZkLookAndFeel()
    : iconFont (gui::iconTypeface())
    , powerGlyph (gui::IconGlyphs::power)
{
}

void ZkLookAndFeel::useGlyphFont (juce::Graphics& g, float height) const
{
    // withHeight returns a new Font, so the stored iconFont is never changed by a call.
    g.setFont (iconFont.withHeight (height));
}

//==============================================================================
void ZkLookAndFeel::drawOutlinedButtonBackground (juce::Graphics& g, juce::Button& button, bool down)
{
    const auto id = button.getComponentID();
    // Every other identifier, the icon buttons included, gets no background at all.
    if (id != "txt" && id != "stxt")
        return;

    // The outline takes the text colour of the current state, so outline and label change colour
    // together when pressed.
    g.setColour (button.findColour (down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    const auto h = (float) button.getHeight();
    const auto w = (float) button.getWidth();
    // The rectangle is inset by the line width, 0.075 of the height, so the stroke stays inside
    // the button. A 40-pixel button gets a 3-pixel inset and line, a height of 34 and a corner
    // radius of 8. jmax keeps the sizes at zero or more on tiny buttons.
    g.drawRoundedRectangle (0.075f * h, 0.075f * h, juce::jmax (0.0f, w - 0.15f * h), juce::jmax (0.0f, h - 0.15f * h),
                            0.2f * h, 0.075f * h);
}

void ZkLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    // The supplied colour and highlight are ignored, so the outline is the only background any
    // button gets.
    drawOutlinedButtonBackground (g, button, down);
}

void ZkLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const auto id = button.getComponentID();
    const auto h = (float) button.getHeight();

    // An identifier not listed here keeps whatever font the Graphics already holds. A 30-pixel
    // "icn" button draws its glyph 27 pixels high.
    if (id == "icn")
        useGlyphFont (g, 0.9f * h);
    else if (id == "s_icn")
        useGlyphFont (g, 0.63f * h);
    else if (id == "txt")
        useCurrentFontAt (g, 0.7f * h);
    else if (id == "stxt")
        useCurrentFontAt (g, 0.64f * h);

    g.setColour (button.findColour (down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    // A minimum horizontal scale of 1.0 forbids squeezing the text narrower to make it fit.
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred,
                      1, 1.0f);
}

void ZkLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto id = button.getComponentID();
    const auto h = (float) button.getHeight();

    // Every toggle draws in the icon font, so its button text appears as glyphs. "s_icn" uses 0.63
    // of the height, "b_icn" 0.85 and any other toggle 0.7.
    useGlyphFont (g, (id == "s_icn" ? 0.63f : id == "b_icn" ? 0.85f : 0.7f) * h);
    // The on state uses tickColourId and the off state tickDisabledColourId, so only the glyph's
    // colour shows the state.
    g.setColour (button.findColour (button.getToggleState() ? juce::ToggleButton::tickColourId
                                                            : juce::ToggleButton::tickDisabledColourId));
    g.drawFittedText (id == "pwr" ? powerGlyph : button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1);
}

void ZkLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool, bool, bool)
{
    // Leaves a 4-pixel margin on each side: a 20×20 box gets a 12-pixel ring, and boxes under 8
    // pixels shrink to zero.
    const auto e = juce::jmax (0.0f, w - 8.0f);
    const auto f = juce::jmax (0.0f, h - 8.0f);

    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawEllipse (x + 4.0f, y + 4.0f, e, f, 1.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        // For the 12-pixel ring the dot starts 3.36 pixels in and is 5.28 pixels wide and high,
        // centred in the ring.
        g.fillEllipse (x + 4.0f + 0.28f * e, y + 4.0f + 0.28f * e, juce::jmax (0.0f, 0.44f * e),
                       juce::jmax (0.0f, f - 0.56f * e));
    }
}

//==============================================================================
void ZkLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                        const juce::String&, juce::Image*, const juce::String&, const juce::String&,
                                        bool, bool, int, juce::DirectoryContentsDisplayComponent&)
{
    // The name without folder and extension; stored paths may carry backslashes from other systems.
    const auto path = file.getFullPathName();
    // Takes whichever separator comes last. When there is neither, lastIndexOfChar gives −1 and
    // start becomes 0.
    const auto start = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1;
    auto end = path.lastIndexOfChar ('.');
    // A dot only inside a folder name, or no dot at all, puts end before start, so everything
    // after the separator is kept: C:\irs.v2\Room shows as ROOM.
    if (end < start)
        end = path.length();

    g.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
    useCurrentFontAt (g, 0.8f * (float) height);
    // The name is drawn upper-case at 0.8 of the row height on one line.
    g.drawFittedText (path.substring (start, end).toUpperCase(), 0, 0, width, height, juce::Justification::centredLeft,
                      1);
}

void ZkLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                juce::DirectoryContentsDisplayComponent* fileListComponent,
                                                juce::FilePreviewComponent*, juce::ComboBox*, juce::TextEditor*,
                                                juce::Button*)
{
    // Only the file list gets bounds, filling the whole browser; the path box, filename box and up
    // button are given none here.
    if (fileListComponent != nullptr)
        if (auto* list = dynamic_cast<juce::Component*> (fileListComponent))
            list->setBounds (0, 0, browser.getWidth(), browser.getHeight());
}

void ZkLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                              bool isOpen, bool)
{
    g.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
    // A "+" or "−" character in the list's text colour stands in for the usual box.
    g.setFont (plainFont (area.getHeight()));
    auto box = area.toNearestInt();
    // The box keeps its width and is trimmed to 0.9 of the height around its centre: an 11-pixel
    // area becomes 9 pixels.
    box = box.withSizeKeepingCentre (box.getWidth(), juce::jmin (box.getHeight(), (int) (0.9f * area.getHeight())));
    g.drawFittedText (isOpen ? "-" : "+", box, juce::Justification::centredLeft, 1);
}

void ZkLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                const juce::Rectangle<float>& body)
{
    juce::Path bubble;
    // Corner radius is 5. The arrow's base is 15, or a fifth of the body's smaller side when that
    // is less, so a 50×40 body gets an 8-pixel base. The outer area is grown to include the tip.
    bubble.addBubble (body.reduced (0.5f), body.getUnion (juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f,
                      juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));
    g.setColour (gui::baseColour);
    g.fillPath (bubble);
}

//==============================================================================
void ZkLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void ZkLookAndFeel::preparePopupMenuItem (juce::Graphics& g, const juce::LookAndFeel& look, juce::Rectangle<int> area,
                                          bool lit)
{
    // Static so PopupLookAndFeel can share it. It leaves the Graphics colour set to the row's text
    // colour, so callers must call it before drawing the tick, arrow or text.
    if (lit)
    {
        g.setColour (look.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area);
        g.setColour (look.findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (look.findColour (juce::PopupMenu::textColourId));
    }
}

ZkLookAndFeel::MenuItemText ZkLookAndFeel::layoutPopupMenuItem (juce::Rectangle<int> area, const juce::String& text,
                                                                bool hasSubMenu)
{
    // Negative sizes clamp to zero so the subtractions below start from a valid width.
    const auto w = juce::jmax (0, area.getWidth());
    const auto h = juce::jmax (0, area.getHeight());
    // A sub-menu row gives up the arrow's width at its right end.
    const auto usable = hasSubMenu ? w - subMenuArrowWidth (w) : w;

    // Drawn at its own width, never squeezed; a name too long for the menu is shortened in its middle.
    const auto indent = juce::jmin (usable, h);
    // The indent is one row height, which leaves room for the tick dot. The margin never exceeds
    // what remains, so textWidth never drops below zero. Example: a 100×20 row with a sub-menu has
    // usable 82, indent 20, margin 6 and textWidth 56.
    const auto textWidth = usable - indent - juce::jmin (usable - indent, popupMenuTextMargin (h));
    // The font is 0.7 of the row height, so a 20-pixel row gets a 14-pixel font.
    const auto font = plainFont (0.7f * (float) h);
    // The shortening uses this same font and width, so the returned text fits the returned area.
    return { gui::shortenInTheMiddle (text, font, (float) textWidth), font,
             { area.getX() + indent, area.getY(), textWidth, h } };
}

void ZkLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                       bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                       const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    // Clamped to zero for the same reason as in layoutPopupMenuItem.
    const auto w = juce::jmax (0, area.getWidth());
    const auto h = juce::jmax (0, area.getHeight());

    // The colour set here is also used for the tick dot and the chevron below.
    ZkLookAndFeel::preparePopupMenuItem (g, *this, area, isHighlighted && isActive);

    if (isTicked)
    {
        // In a 20-pixel row the offset is 7 and the diameter 6, which centres the dot in the first
        // 20 pixels, inside the text indent.
        const auto offset = (int) (0.35f * (float) h);
        const auto diameter = (int) (0.3f * (float) h);
        g.fillEllipse ((float) (area.getX() + offset), (float) (area.getY() + offset), (float) diameter,
                       (float) diameter);
    }

    if (hasSubMenu)
    {
        // The arrow's size follows the 10-point menu font rather than the row: it spans 10 pixels
        // high and 6 across. It starts at the left edge of the space the layout keeps free for it.
        const auto a = getPopupMenuFont().getHeight();
        const auto c = (float) (area.getX() + w - subMenuArrowWidth (w));
        const auto cy = (float) (area.getY() + h / 2);
        strokeChevron (g, c, cy - a * 0.5f, c + 0.6f * a, cy, c, cy + a * 0.5f);
    }

    // Drawing goes through the public layout so both agree on the text. drawText is told not to
    // add ellipses because the text is already shortened to fit.
    const auto shown = layoutPopupMenuItem (area, text, hasSubMenu);
    g.setFont (shown.font);
    g.drawText (shown.text, shown.area, juce::Justification::centredLeft, false);
}

juce::Font ZkLookAndFeel::getPopupMenuFont()
{
    // Only the height is set, 10 points in the default typeface.
    return plainFont (popupMenuFontHeight);
}

void ZkLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A standard height of 25 gives a 2-pixel separator; with none, the separator is 10
        // pixels.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    // With no standard height the row is 1.3 times the 10-point font, 13 pixels.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                             : juce::roundToInt (getPopupMenuFont().getHeight() * 1.3f);

    // Measured in the font the item is drawn with, plus the indent and the right margin drawPopupMenuItem
    // leaves. No wider than half the screen: a longer name is shortened when drawn, and the menu stays on it.
    const auto textWidth = (int) std::ceil (plainFont (0.7f * (float) idealHeight).getStringWidthFloat (text));
    // idealHeight stands for the indent, which is one row height. A 20-pixel row with a 100-pixel
    // name is 20 + 100 + 6 + 1 = 127 wide.
    idealWidth = idealHeight + textWidth + popupMenuTextMargin (idealHeight) + 1;
    // The cap applies only when a primary display is reported; otherwise the measured width
    // stands.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        idealWidth = juce::jmin (idealWidth, display->userArea.getWidth() / 2);
}

//==============================================================================
void ZkLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    const auto id = box.getComponentID();
    if (id == "setcb")
    {
        // Alpha 178 of 255 gives a translucent pill. A radius of half the height makes both ends
        // semicircles.
        g.setColour (gui::baseColour.withAlpha ((juce::uint8) 178));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.5f * (float) height);
    }
    else if (id != "cabcb")
    {
        // Any box other than "setcb" and "cabcb" draws neither background nor arrow, leaving only
        // its label.
        return;
    }

    // Chevron: (margin from the right, length, top and bottom offsets from the centre).
    const bool large = id == "setcb";
    // Example: a 100×24 "cabcb" box has p = 80 and c = 12, so the chevron runs (83,10) → (87,15) →
    // (92,10).
    const int m = large ? 45 : 20, l = large ? 20 : 15, a = large ? -4 : -2, b = large ? 5 : 3;
    const auto p = width - m;
    const auto c = height / 2;
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    strokeChevron (g, (float) (p + 3), (float) (c + a), (float) (p + l / 2), (float) (c + b), (float) (p + l - 3),
                   (float) (c + a));
}

juce::Font ZkLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto id = box.getComponentID();
    // A 30-pixel "cabcb" box gets a 19.2-pixel font; "bigcb" and "setcb" use half the height and
    // any other box 0.7.
    const auto factor = (id == "bigcb" || id == "setcb") ? 0.5f : id == "cabcb" ? 0.64f : 0.7f;
    return plainFont ((float) box.getHeight() * factor);
}

void ZkLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto id = box.getComponentID();
    const auto w = box.getWidth();
    const auto h = box.getHeight();

    // The label stops where the chevron begins: at w − 20 for "cabcb", and from 20 to w − 45 for
    // "setcb", matching the margins in drawComboBox.
    if (id == "cabcb")
        label.setBounds (0, 0, w - 20, h);
    else if (id == "setcb")
        label.setBounds (20, 0, w - 65, h);
    else
        label.setBounds (0, 0, w, h);

    // Set here so the label shows the same font getComboBoxFont reports.
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options ZkLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    const auto id = box.getComponentID();
    // Rows scale with the label height set by positionComboBoxText: a 40-pixel "setcb" box gets
    // 26-pixel rows, and "bigcb" half the height.
    const auto factor = id == "setcb" ? 0.65f : id == "bigcb" ? 0.5f : 1.0f;

    // The menu is at least as wide as the box, uses one column and opens scrolled to the current
    // item with it highlighted.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight ((int) ((float) label.getHeight() * factor));
}

void ZkLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // The placeholder uses the combo text colour at 65% of its alpha, so it reads dimmer than a
    // chosen item.
    g.setColour (findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.65f));

    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);

    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // The line count is the inner height divided by the font height, at least one: a 30-pixel area
    // with a 14-pixel font allows 2 lines.
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

//==============================================================================
void ZkLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                      float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto id = slider.getComponentID();
    const auto trackColour = slider.findColour (juce::Slider::trackColourId);
    const bool fromCentre = id == "bdsl";

    // Every other style, the vertical bar included, falls to the vertical drawing below.
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                            || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;

    if (! horizontal)
    {
        // The track is 0.95 of the width, and the value stroke is 0.7 of the track.
        const auto t = 0.95f * (float) width;
        const auto cx = (float) x + 0.5f * (float) width;
        // A "bdsl" value grows from the middle of the track; any other grows from the bottom.
        const auto start = fromCentre ? (float) y + 0.5f * (float) height : (float) (y + height);

        g.setColour (gui::baseColour);
        strokeLine (g, cx, (float) (y + height), cx, (float) y, t);
        g.setColour (trackColour);
        strokeLine (g, cx, start, cx, sliderPos, 0.7f * t);
        // A centred value sitting exactly at the centre gives a value stroke with no length, so a
        // dot of the value thickness marks it.
        if (fromCentre && nearlyEqual (sliderPos, start))
            fillDot (g, cx, sliderPos, 0.7f * t);
        return;
    }

    // On a 20-pixel-high slider the track is 19 thick and the value 13.3.
    const auto t = 0.95f * (float) height;
    const auto valueThickness = 0.7f * t;
    const auto cy = (float) y + 0.5f * (float) height;
    const auto x0 = (float) x;
    const auto x1 = (float) (x + width);

    g.setColour (gui::baseColour);
    strokeLine (g, x0, cy, x1, cy, t);

    if (id == "cpslL" || id == "cpslR")
    {
        // One half of a split bar: the inner end is square and the value grows from it.
        const bool left = id == "cpslL";
        const auto inner = left ? x1 : x0;
        const auto squareCentre = left ? x1 + 1.0f : x0 - 1.0f;
        // The square has the track's thickness and is centred 1 pixel past the inner end. It
        // covers the rounded cap there, so the two halves meet with square ends.
        g.fillRect (squareCentre - 0.5f * t, cy - 0.5f * t, t, t);

        g.setColour (trackColour);
        // The value grows from the inner end toward sliderPos, so the two halves extend away from
        // where they meet.
        strokeLine (g, inner, cy, sliderPos, cy, valueThickness);
        if (nearlyEqual (sliderPos, inner))
            fillDot (g, inner, cy, valueThickness);

        const auto squareX = left ? x1 + 1.0f : x0 - 1.0f - valueThickness;
        // This value-coloured square sits just past the inner end, from x1 + 1 on the left half or
        // up to x0 − 1 on the right. It squares off the value's inner end the same way.
        g.fillRect (squareX, cy - 0.5f * valueThickness, valueThickness, valueThickness);
        return;
    }

    // The value starts at the track's left edge, or at its middle for "bdsl".
    const auto start = fromCentre ? x0 + 0.5f * (float) width : x0;
    g.setColour (trackColour);
    strokeLine (g, start, cy, sliderPos, cy, valueThickness);
    if (nearlyEqual (sliderPos, start))
        fillDot (g, fromCentre ? sliderPos : start, cy, valueThickness);
}

void ZkLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                      juce::Slider& slider)
{
    const auto w = (float) width;

    g.setColour (gui::baseColour);
    // The dark base disc fills the whole bounds; the face and arc are drawn on top of it.
    g.fillEllipse ((float) x, (float) y, w, (float) height);

    const auto faceSize = (int) (0.7f * w);
    // A 50-pixel knob has a 35-pixel face, inset 7 after the cast drops the half pixel.
    const auto faceInset = (int) ((w - (float) faceSize) * 0.5f);
    // The face shades from the darker panel tone at the top left to the panel colour at the bottom
    // right.
    g.setGradientFill (juce::ColourGradient (gui::panelShadeColour, 0.0f, 0.0f, gui::panelColour, (float) (x + width),
                                             (float) (y + height), false));
    g.fillEllipse ((float) (x + faceInset), (float) (y + faceInset), (float) faceSize, (float) faceSize);

    // For a 50-pixel knob the radius is 21.25 and the stroke 5, so the arc fills the dark ring
    // between the face (17.5) and the edge (25).
    const auto radius = (float) juce::jmin (width, height) * 0.5f - 0.075f * w;
    juce::Path arc;
    arc.addCentredArc ((float) x + 0.5f * w, (float) y + 0.5f * (float) height, radius, radius, 0.0f, rotaryStartAngle,
                       rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle), true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (arc, roundedStroke (0.1f * w));

    useGlyphFont (g, 0.44f * (float) height);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // The slider's name is drawn as a centred glyph in the icon font, so it carries the knob's
    // icon.
    g.drawFittedText (slider.getName(), x, y, width, height, juce::Justification::centred, 1);
}

//==============================================================================
void ZkLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (gui::baseColour);
    g.fillRect (0, 0, width, height);

    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    // The text is bold 14-point, centred, in the tooltip text colour over the base colour.
    string.append (text, plainFont (14.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Lines are balanced and no wider than 400 pixels.
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    layout.draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void ZkLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto h = header.getHeight();
    // Only a bottom line is drawn, 2 pixels thick, or the whole height when the header is shorter.
    const auto lineHeight = juce::jmin (h, 2);
    g.setColour (header.findColour (juce::TableHeaderComponent::outlineColourId));
    g.fillRect (0, h - lineHeight, header.getWidth(), lineHeight);
}

void ZkLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                           const juce::String& columnName, int, int width, int height, bool, bool, int)
{
    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    // Column names are bold at half the header height, centred on one line.
    g.setFont (plainFont (0.5f * (float) height, juce::Font::bold));
    g.drawFittedText (columnName, 0, 0, width, height, juce::Justification::centred, 1);
}

void ZkLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double,
                                     const juce::String&)
{
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // The arc grows, travels and shrinks with the millisecond counter, as JUCE's circular spinner does.
    const auto rotationInDegrees = (float) ((juce::Time::getMillisecondCounter() / 10) % 360);
    const auto normalisedRotation = rotationInDegrees / 360.0f;
    const auto rotationOffset = 22.5f;
    const auto maxRotation = 315.0f;

    auto startInDegrees = rotationInDegrees;
    auto endInDegrees = startInDegrees + rotationOffset;
    // For the first quarter the arc holds at 22.5°. In the second quarter its end runs ahead: at
    // 0.375 the end is 135 + 22.5 + 157.5 = 315, a 180° arc. At 0.5 the sweep reaches 337.5°.
    if (normalisedRotation >= 0.25f && normalisedRotation < 0.5f)
    {
        endInDegrees = startInDegrees + rotationOffset + maxRotation * (normalisedRotation * 4.0f - 1.0f);
    }
    else if (normalisedRotation >= 0.5f && normalisedRotation <= 1.0f)
    {
        // In the second half the start catches up with the end: at 0.75 the end is 607.5 and the
        // start 427.5, a 180° arc, back to 22.5° at 1.0.
        endInDegrees = startInDegrees + rotationOffset + maxRotation;
        startInDegrees = endInDegrees - rotationOffset - maxRotation * (1.0f - (normalisedRotation * 2.0f - 1.0f));
    }

    const auto cx = 0.5f * (float) width;
    const auto cy = 0.5f * (float) height;
    const auto radius = 0.19f * (float) height;
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, juce::degreesToRadians (startInDegrees),
                       juce::degreesToRadians (endInDegrees), true);
    arc.applyTransform (
        juce::AffineTransform::rotation (normalisedRotation * juce::MathConstants<float>::pi * 2.25f, cx, cy));
    g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
    // The arc is stroked 8 pixels wide in the bar's foreground colour.
    g.strokePath (arc, juce::PathStrokeType (8.0f));
}
