// The shared GUI constants: typefaces from the embedded fonts, the derived colours and the glyph strings.
#include "editor/look/GuiConstants.h"

#include <gtest/gtest.h>

TEST (GuiConstants, TypefacesComeFromTheEmbeddedFonts)
{
    for (const auto& typeface : { gui::rivieraTypeface(), gui::iconTypeface(), gui::vdsTypeface() })
    {
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().isNotEmpty());
    }
    EXPECT_NE (gui::rivieraTypeface()->getName(), gui::vdsTypeface()->getName());
    // Made once: every use shares the same typeface.
    EXPECT_EQ (gui::iconTypeface().get(), gui::iconTypeface().get());

    // The icon font draws the power icon (a character it lacks would have no outline).
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    gui::iconTypeface()->getGlyphPositions (gui::IconGlyphs::power, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 1);
    juce::Path outline;
    EXPECT_TRUE (gui::iconTypeface()->getOutlineForGlyph (glyphs[0], outline));
    EXPECT_FALSE (outline.isEmpty());
}

TEST (GuiConstants, DerivedColoursAndRowColours)
{
    EXPECT_EQ (gui::panelShadeColour.getARGB(), 0xFF252526u);
    EXPECT_EQ (gui::panelColour.darker (0.12f).getARGB(), 0xFF2B2B2Cu); // the window background
    EXPECT_EQ (gui::panelColour.darker (0.2f).getARGB(), 0xFF282829u);  // a switched-off card
    EXPECT_EQ (gui::baseColour.brighter (0.1f).getARGB(), 0xFF2C2C2Cu); // highlighted menu rows

    ASSERT_EQ (gui::dynamicControlTargetColours.size(), 10u);
    EXPECT_EQ (gui::dynamicControlTargetColours[0], gui::accentColour);
    EXPECT_EQ (gui::dynamicControlTargetColours[1], gui::accentColour);
    EXPECT_EQ (gui::dynamicControlTargetColours[2], gui::ampColour);
    EXPECT_EQ (gui::dynamicControlTargetColours[3], gui::ampColour);
    EXPECT_EQ (gui::dynamicControlTargetColours[9], gui::reverbColour);
}

TEST (GuiConstants, EachGlyphIsOnePrivateUseCharacter)
{
    using namespace gui::IconGlyphs;
    const std::pair<juce::String, int> glyphs[] = {
        { comp, 0xF101 },        { power, 0xF103 }, { modPre, 0xF115 }, { modPost, 0xF117 },   { volumeAlt, 0xF11A },
        { modulations, 0xF124 }, { home, 0xF129 },  { tuner, 0xF12A },  { spillover, 0xF130 }, { inputStereo, 0xF134 }
    };
    for (const auto& [glyph, codePoint] : glyphs)
    {
        EXPECT_EQ (glyph.length(), 1) << codePoint;
        EXPECT_EQ (glyph, juce::String::charToString ((juce::juce_wchar) codePoint)) << codePoint;
        EXPECT_EQ (std::strlen (glyph.toRawUTF8()), 3u) << codePoint; // EF 84 xx
    }
}
