// The look-and-feel's styles by component identifier, drawn into images: where each style shows a value, an
// outline, a background or a chevron, and that menu rows and combo-box texts hold their text.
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

juce::Image drawn (int width, int height, const std::function<void (juce::Graphics&, ZkLookAndFeel&)>& draw)
{
    ZkLookAndFeel look;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g, look);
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

// The first and last pixel of the colour along a line of the image (a row, or a column when vertical); empty
// when the colour is not on the line.
juce::Range<int> runOf (const juce::Image& image, juce::Colour colour, int line, bool vertical)
{
    int first = -1, last = -1;
    const int length = vertical ? image.getHeight() : image.getWidth();
    for (int i = 0; i < length; ++i)
        if (near (vertical ? image.getPixelAt (line, i) : image.getPixelAt (i, line), colour))
        {
            first = first < 0 ? i : first;
            last = i;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

bool holds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour))
                return true;
    return false;
}

TEST (LookAndFeelStyles, SlidersShowTheirValueFromTheirStylesOrigin)
{
    // The value colour runs along the track's middle line from where the style starts the value (the left or
    // bottom end, the centre, or the inner end of a split bar, whose squares beyond that end belong to it) to
    // the thumb; a value at its origin shows only a dot there, unless the style draws none. Ends within a few
    // pixels: caps and dots are round.
    struct Case
    {
        const char* name;
        const char* id;
        bool vertical;
        float position;
        juce::Range<int> expected; // empty: the value colour is nowhere on the line
    };
    const Case cases[] = {
        { "plain half way", "", false, 100.0f, { 20, 100 } },
        { "plain at minimum: a dot", "", false, 20.0f, { 20, 20 } },
        { "bdsl right of centre", "bdsl", false, 150.0f, { 100, 150 } },
        { "bdsl at centre: a dot", "bdsl", false, 100.0f, { 100, 100 } },
        { "cpslL at its inner end", "cpslL", false, 180.0f, { 180, 200 } },
        { "cpslR from its inner end", "cpslR", false, 60.0f, { 0, 60 } },
        { "vertical at minimum: nothing", "", true, 180.0f, {} },
        { "vertical bdsl at centre: a dot", "bdsl", true, 100.0f, { 100, 100 } },
    };
    constexpr int slack = 8; // a round cap or dot reaches past its point by up to 0.3 of the track's 20 px
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto area = c.vertical ? juce::Rectangle<int> (0, 20, 20, 160) : wideArea;
        const auto image = drawn (c.vertical ? 20 : 200, c.vertical ? 200 : 20,
                                  linearSlider (c.id, c.vertical ? vertical : horizontal, area, c.position));
        const auto run = runOf (image, red, 10, c.vertical);
        if (c.expected.isEmpty() && c.expected.getStart() == 0)
        {
            EXPECT_TRUE (run.isEmpty()) << run.getStart() << " ... " << run.getEnd();
            EXPECT_TRUE (holds (image, image.getBounds(), base)) << "the track is drawn";
            continue;
        }
        ASSERT_FALSE (run.isEmpty());
        EXPECT_NEAR (run.getStart(), c.expected.getStart(), slack) << run.getStart() << " ... " << run.getEnd();
        EXPECT_NEAR (run.getEnd(), c.expected.getEnd(), slack) << run.getStart() << " ... " << run.getEnd();
        EXPECT_TRUE (holds (image, image.getBounds(), base)) << "the rest of the track is dark";
    }
}

TEST (LookAndFeelStyles, OutlinedButtonsComboBoxesAndPlainOnesDrawWhatTheirStylesSay)
{
    // "txt" and "stxt": an outline along both ends in the text colour (the on colour while pressed), nothing
    // in the middle; other buttons draw no background at all.
    for (const auto& [id, down] :
         { std::pair { "txt", false }, std::pair { "txt", true }, std::pair { "stxt", false } })
    {
        const auto image = drawn (100, 20, textButton (id, down));
        const auto colour = down ? green : red;
        EXPECT_TRUE (holds (image, { 0, 0, 4, 20 }, colour)) << id << " " << down;
        EXPECT_TRUE (holds (image, { 96, 0, 4, 20 }, colour)) << id << " " << down;
        EXPECT_TRUE (near (image.getPixelAt (50, 10), none)) << id << " " << down;
    }
    const auto plain = drawn (100, 20, textButton ("icn", false));
    EXPECT_FALSE (holds (plain, plain.getBounds(), red));
    EXPECT_TRUE (near (plain.getPixelAt (1, 10), none));

    // Combo boxes: "setcb" a translucent dark pill with a chevron at its right end, "cabcb" only the chevron,
    // any other none of them.
    const auto rightEnd = juce::Rectangle<int> (150, 0, 50, 40), rest = juce::Rectangle<int> (0, 0, 150, 40);
    const auto setcb = drawn (200, 40, comboBox ("setcb"));
    const auto pill = setcb.getPixelAt (100, 20);
    EXPECT_GT (pill.getAlpha(), 0x40);
    EXPECT_LT (pill.getAlpha(), 0xF0);
    EXPECT_TRUE (near (pill.withAlpha ((juce::uint8) 0xFF), base));
    EXPECT_TRUE (holds (setcb, rightEnd, red));
    EXPECT_FALSE (holds (setcb, rest, red));

    const auto cabcb = drawn (200, 40, comboBox ("cabcb"));
    EXPECT_TRUE (near (cabcb.getPixelAt (100, 20), none));
    EXPECT_TRUE (holds (cabcb, rightEnd, red));
    EXPECT_FALSE (holds (cabcb, rest, red));

    const auto other = drawn (200, 40, comboBox ("bigcb"));
    EXPECT_FALSE (holds (other, other.getBounds(), red));
    EXPECT_TRUE (near (other.getPixelAt (100, 20), none));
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

TEST (LookAndFeelStyles, MenuRowsHoldTheirTextAndComboBoxTextsClearTheirChevrons)
{
    ZkLookAndFeel look;
    // A separator is thinner than an item; an item's row holds the menu font, with or without a standard height.
    for (const int standardHeight : { 0, 13, 25, 40 })
    {
        int w = 0, separator = 0, item = 0;
        look.getIdealPopupMenuItemSize ({}, true, standardHeight, w, separator);
        look.getIdealPopupMenuItemSize ("Item", false, standardHeight, w, item);
        EXPECT_GT (separator, 0) << standardHeight;
        EXPECT_LT (separator, item) << standardHeight;
        EXPECT_GE ((float) item, std::min (look.getPopupMenuFont().getHeight(), (float) standardHeight / 1.3f))
            << standardHeight;
    }

    // Each style's text lies inside the box in a font the box holds, left of the chevron where there is one.
    for (const auto* id : { "bigcb", "cabcb", "setcb", "other" })
    {
        for (const int height : { 20, 40, 80 })
        {
            juce::ComboBox box;
            box.setComponentID (id);
            box.setSize (5 * height, height);
            box.setColour (juce::ComboBox::textColourId, red);
            juce::Label label;
            look.positionComboBoxText (box, label);
            EXPECT_TRUE (box.getLocalBounds().contains (label.getBounds())) << id << " " << height;
            EXPECT_LT (look.getComboBoxFont (box).getHeight(), (float) height) << id << " " << height;

            const auto image = drawn (box.getWidth(), height,
                                      [&] (juce::Graphics& g, ZkLookAndFeel& l)
                                      { l.drawComboBox (g, box.getWidth(), height, false, 0, 0, 0, 0, box); });
            int chevronLeft = image.getWidth();
            for (int y = 0; y < image.getHeight(); ++y)
                if (const auto run = runOf (image, red, y, false); ! run.isEmpty())
                    chevronLeft = std::min (chevronLeft, run.getStart());
            const bool hasChevron = juce::String (id) == "cabcb" || juce::String (id) == "setcb";
            EXPECT_EQ (chevronLeft < image.getWidth(), hasChevron) << id << " " << height;
            EXPECT_LE (label.getRight(), chevronLeft) << id << " " << height;
        }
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
