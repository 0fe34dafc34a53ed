// The look-and-feel's styles by component identifier, drawn into images and checked at computed points.
#include "EditorTestSupport.h"

#include "editor/look/GuiConstants.h"
#include "editor/look/ZkLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
const juce::Colour red { 0xFFFF0000 };
const juce::Colour green { 0xFF00FF00 };
const juce::Colour none { 0x00000000 };

struct Probe
{
    int x, y;
    juce::Colour expected;
};

struct StyleCase
{
    const char* name;
    int width, height;
    std::function<void (juce::Graphics&, ZkLookAndFeel&)> draw;
    std::vector<Probe> probes;
};

juce::Image drawn (const StyleCase& c, ZkLookAndFeel& look)
{
    juce::Image image (juce::Image::ARGB, c.width, c.height, true);
    juce::Graphics g (image);
    c.draw (g, look);
    return image;
}

// Colours within a small tolerance per channel: probes sit inside shapes, but blending rounds.
bool near (juce::Colour a, juce::Colour b)
{
    const auto close = [] (int x, int y) { return std::abs (x - y) <= 2; };
    return close (a.getAlpha(), b.getAlpha())
           && (a.getAlpha() == 0
               || (close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen())
                   && close (a.getBlue(), b.getBlue())));
}

// Draws a horizontal or vertical linear slider of the given identifier with its value at sliderPos.
std::function<void (juce::Graphics&, ZkLookAndFeel&)> linearSlider (const char* id, juce::Slider::SliderStyle style,
                                                                    juce::Rectangle<int> area, float sliderPos)
{
    return [=] (juce::Graphics& g, ZkLookAndFeel& look)
    {
        juce::Slider slider;
        slider.setComponentID (id);
        slider.setColour (juce::Slider::trackColourId, red);
        look.drawLinearSlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), sliderPos, 0.0f, 0.0f,
                               style, slider);
        };
}

std::function<void (juce::Graphics&, ZkLookAndFeel&)> textButton (const char* id, bool down)
{
    return [=] (juce::Graphics& g, ZkLookAndFeel& look)
    {
        juce::TextButton button;
        button.setComponentID (id);
        button.setSize (100, 20);
        button.setColour (juce::TextButton::textColourOffId, red);
        button.setColour (juce::TextButton::textColourOnId, green);
        look.drawButtonBackground (g, button, juce::Colours::blue, false, down);
        };
}

std::function<void (juce::Graphics&, ZkLookAndFeel&)> comboBox (const char* id)
{
    return [=] (juce::Graphics& g, ZkLookAndFeel& look)
    {
        juce::ComboBox box;
        box.setComponentID (id);
        box.setSize (200, 40);
        box.setColour (juce::ComboBox::textColourId, red);
        look.drawComboBox (g, 200, 40, false, 0, 0, 0, 0, box);
        };
}

const auto base = gui::baseColour;
const auto horizontal = juce::Slider::LinearHorizontal;
const auto vertical = juce::Slider::LinearVertical;
const juce::Rectangle<int> wideArea { 20, 0, 160, 20 }; // inner ends at x 20 and x 180, centre line y 10
} // namespace

TEST (LookAndFeelStyles, DrawEachStyleWhereTheComputedGeometryPutsIt)
{
    const StyleCase cases[] = {
        // Plain horizontal slider: dark track, value from the left end; at the minimum a dot marks the value.
        { "slider half way",
          200,
          20,
          linearSlider ("", horizontal, wideArea, 100.0f),
          { { 50, 10, red }, { 150, 10, base }, { 150, 2, base } } },
        { "slider at minimum", 200, 20, linearSlider ("", horizontal, wideArea, 20.0f), { { 23, 10, red } } },
        // "bdsl": the value grows from the centre of the track.
        { "bdsl right of centre",
          200,
          20,
          linearSlider ("bdsl", horizontal, wideArea, 150.0f),
          { { 125, 10, red }, { 60, 10, base } } },
        { "bdsl at centre",
          200,
          20,
          linearSlider ("bdsl", horizontal, wideArea, 100.0f),
          { { 103, 10, red }, { 60, 10, base }, { 140, 10, base } } },
        // "cpslL" at its inner (right) end: dark track, a dot at the end and the two squares beyond it.
        { "cpslL at inner end",
          200,
          20,
          linearSlider ("cpslL", horizontal, wideArea, 180.0f),
          { { 100, 10, base }, { 177, 10, red }, { 190, 10, red }, { 185, 1, base } } },
        { "cpslR from the left end",
          200,
          20,
          linearSlider ("cpslR", horizontal, wideArea, 60.0f),
          { { 40, 10, red }, { 100, 10, base }, { 10, 10, red }, { 15, 1, base } } },
        // Vertical: the value grows from the bottom, no dot at the minimum unless "bdsl".
        { "vertical at minimum",
          20,
          200,
          linearSlider ("", vertical, { 0, 20, 20, 160 }, 180.0f),
          { { 10, 177, base }, { 10, 100, base } } },
        { "vertical bdsl at centre",
          20,
          200,
          linearSlider ("bdsl", vertical, { 0, 20, 20, 160 }, 100.0f),
          { { 10, 100, red }, { 10, 60, base } } },
        // "txt" and "stxt": an outline 0.075 h in from the edges, 0.075 h thick, in the text colour.
        { "txt outline", 100, 20, textButton ("txt", false), { { 1, 10, red }, { 98, 10, red }, { 10, 10, none } } },
        { "txt outline pressed", 100, 20, textButton ("txt", true), { { 1, 10, green }, { 50, 18, green } } },
        { "stxt outline", 100, 20, textButton ("stxt", false), { { 1, 10, red } } },
        { "plain button has no background", 100, 20, textButton ("icn", false), { { 1, 10, none }, { 50, 1, none } } },
        // Combo boxes: "setcb" a translucent dark pill with a large chevron, "cabcb" only a small chevron.
        { "setcb",
          200,
          40,
          comboBox ("setcb"),
          { { 100, 20, gui::baseColour.withAlpha ((juce::uint8) 178) }, { 165, 24, red } } },
        { "cabcb", 200, 40, comboBox ("cabcb"), { { 100, 20, none }, { 187, 22, red } } },
        { "other combo box", 200, 40, comboBox ("bigcb"), { { 100, 20, none }, { 187, 22, none }, { 165, 24, none } } },
    };

    ZkLookAndFeel look;
    for (const auto& c : cases)
    {
        const auto image = drawn (c, look);
        for (const auto& probe : c.probes)
        {
            const auto actual = image.getPixelAt (probe.x, probe.y);
            EXPECT_TRUE (near (actual, probe.expected))
                << c.name << " at (" << probe.x << ", " << probe.y << "): " << actual.toDisplayString (true)
                << " instead of " << probe.expected.toDisplayString (true);
        }
    }
}

TEST (LookAndFeelStyles, PowerTogglesDrawThePowerGlyphInTheirOnOrOffColour)
{
    ZkLookAndFeel look;
    const auto countPixels = [] (const juce::Image& image, juce::Colour colour)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;
        return count;
    };

    for (const auto& [id, on, drawsGlyph] :
         { std::tuple { "pwr", true, true }, std::tuple { "pwr", false, true }, std::tuple { "s_icn", true, false } })
    {
        juce::ToggleButton toggle; // empty text: only "pwr" has a glyph to draw
        toggle.setComponentID (id);
        toggle.setSize (40, 40);
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.setColour (juce::ToggleButton::tickColourId, red);
        toggle.setColour (juce::ToggleButton::tickDisabledColourId, green);

        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, false, false);

        const auto lit = on ? red : green;
        const auto unlit = on ? green : red;
        if (drawsGlyph)
            EXPECT_GT (countPixels (image, lit), 20) << id << " " << on;
        else
            EXPECT_EQ (countPixels (image, lit), 0) << id << " " << on;
        EXPECT_EQ (countPixels (image, unlit), 0) << id << " " << on;
    }
}

TEST (LookAndFeelStyles, PopupMenuItemSizesAndComboBoxFonts)
{
    ZkLookAndFeel look;
    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize ({}, true, 25, w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 2));
    look.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 10));
    look.getIdealPopupMenuItemSize ("Item", false, 0, w, h);
    EXPECT_EQ (h, 13);

    struct Case
    {
        const char* id;
        float fontFactor;
        juce::Rectangle<int> label;
    };
    for (const auto& c : { Case { "bigcb", 0.5f, { 0, 0, 200, 40 } }, Case { "cabcb", 0.64f, { 0, 0, 180, 40 } },
                           Case { "setcb", 0.5f, { 20, 0, 135, 40 } }, Case { "other", 0.7f, { 0, 0, 200, 40 } } })
    {
        juce::ComboBox box;
        box.setComponentID (c.id);
        box.setSize (200, 40);
        juce::Label label;
        look.positionComboBoxText (box, label);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 40.0f * c.fontFactor) << c.id;
        EXPECT_EQ (label.getBounds(), c.label) << c.id;
    }
}

TEST (LookAndFeelStyles, NearlyEqualUsesTheSmallestNormalAndTheFloatEpsilon)
{
    EXPECT_TRUE (nearlyEqual (100.0f, 100.0f));
    EXPECT_TRUE (nearlyEqual (100.0f, std::nextafter (100.0f, 200.0f)));
    EXPECT_FALSE (nearlyEqual (100.0f, 100.01f));
    EXPECT_TRUE (nearlyEqual (0.0f, 1.0e-39f));
    EXPECT_FALSE (nearlyEqual (0.0f, 1.0e-30f));
}
