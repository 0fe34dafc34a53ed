// The shared GUI constants: typefaces from the embedded fonts, an outline in the icon font for every glyph, and
// the dynamic-control rows wearing the colours of the panels their targets live on.
#include "EditorFixture.h"

#include "editor/look/GuiConstants.h"

#include <gtest/gtest.h>

#include <set>

using torva::test::findChild;

TEST (GuiConstants, TypefacesComeFromTheEmbeddedFonts)
{
    // Each of the three typefaces must exist and have a name, and the two text faces must differ
    // by name.
    for (const auto& typeface : { gui::rivieraTypeface(), gui::iconTypeface(), gui::vdsTypeface() })
    {
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().isNotEmpty());
    }
    EXPECT_NE (gui::rivieraTypeface()->getName(), gui::vdsTypeface()->getName());
    // Made once: every use shares the same typeface.
    EXPECT_EQ (gui::iconTypeface().get(), gui::iconTypeface().get());
}

TEST (GuiConstants, EveryGlyphIsOneCharacterThatTheIconFontDraws)
{
    using namespace gui::IconGlyphs;
    // Duplicate code points are looked for within this list only.
    const juce::String glyphs[] = { comp,       power,     modPre,      modPost, volumeAlt, modulations, home,
                                    tuner,      spillover, inputStereo, prev,    next,      save,        saveAs,
                                    deleteIcon, mute,      ch1,         ch2,     gain,      volume,      cab };
    std::set<juce::juce_wchar> seen;
    for (const auto& glyph : glyphs)
    {
        ASSERT_EQ (glyph.length(), 1);
        EXPECT_TRUE (seen.insert (glyph[0]).second)
            << "two constants name U+" << juce::String::toHexString ((int) glyph[0]);

        // A character the font lacks would have no outline.
        juce::Array<int> glyphNumbers;
        juce::Array<float> offsets;
        // The string is turned into the font's glyph numbers, and exactly one is expected for a
        // single character.
        gui::iconTypeface()->getGlyphPositions (glyph, glyphNumbers, offsets);
        ASSERT_EQ (glyphNumbers.size(), 1);
        juce::Path outline;
        EXPECT_TRUE (gui::iconTypeface()->getOutlineForGlyph (glyphNumbers[0], outline));
        EXPECT_FALSE (outline.isEmpty()) << "U+" << juce::String::toHexString ((int) glyph[0]);
    }
}

using GuiColours = torva::test::EditorFixture;

TEST_F (GuiColours, EachDynamicControlRowWearsTheColourOfThePanelItsTargetLivesOn)
{
    auto& ed = openEditor();
    ASSERT_EQ (gui::dynamicControlTargetColours.size(), 10u);
    // A card's colour is the tick colour of its child with the ID "pwr". A card with no such child
    // gives the default Colour().
    const auto moduleColour = [] (juce::Component* card)
    {
        for (auto* child : card->getChildren())
            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child);
                toggle != nullptr && toggle->getComponentID() == "pwr")
                return toggle->findColour (juce::ToggleButton::tickColourId);
        return juce::Colour();
    };
    auto* amp = findChild<AmpComponent> (ed);
    // Entries follow the row order: two rows for each amp channel, two for the overdrive, then one
    // each for chorus, phaser, delay and reverb.
    const juce::Colour panels[] = { amp->channel1Colour,
                                    amp->channel1Colour,
                                    amp->channel2Colour,
                                    amp->channel2Colour,
                                    moduleColour (findChild<OverdriveComponent> (ed)),
                                    moduleColour (findChild<OverdriveComponent> (ed)),
                                    moduleColour (findChild<ChorusComponent> (ed)),
                                    moduleColour (findChild<PhaserComponent> (ed)),
                                    moduleColour (findChild<DelayComponent> (ed)),
                                    moduleColour (findChild<ReverbComponent> (ed)) };
    auto* dynControl = findChild<DynControlComponent> (ed);
    for (size_t row = 0; row < 10; ++row)
    {
        // Each row checks both the shared colour table and the colour actually set on the row's
        // switch.
        EXPECT_EQ (gui::dynamicControlTargetColours[row], panels[row]) << "row " << row;
        EXPECT_EQ (dynControl->rowSwitches[row].findColour (juce::ToggleButton::tickColourId), panels[row])
            << "row " << row;
    }
}
