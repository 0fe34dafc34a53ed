#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The constants that give the interface its look: the three typefaces made from fonts inside the program,
// the palette, the colours of the dynamic-control rows and one string per icon glyph.
namespace gui
{
// Typefaces are made on first use: JUCE 7 on Linux reads the font configuration through its string pool,
// which does not exist yet during static initialisation.
juce::Typeface::Ptr rivieraTypeface(); // captions and values of the amplifier panel, top bar, bottom bar
juce::Typeface::Ptr iconTypeface();    // every icon glyph
juce::Typeface::Ptr vdsTypeface();     // the editor's default sans-serif typeface

// Palette (ARGB).
inline const juce::Colour baseColour { 0xFF171717 };
inline const juce::Colour panelColour { 0xFF313132 };
inline const juce::Colour panelShadeColour = panelColour.darker (0.3f); // 0xFF252526
inline const juce::Colour textColour { 0xFFEBEBEB };
inline const juce::Colour accentColour { 0xFF72A276 };
inline const juce::Colour transparentColour { 0x00000000 };
inline const juce::Colour compColour { 0xFF228CDB };
inline const juce::Colour ampColour { 0xFFE07A5F };
inline const juce::Colour overdriveColour { 0xFFFA9500 };
inline const juce::Colour chorusColour { 0xFF78B4CE };
inline const juce::Colour phaserColour { 0xFFE17414 };
inline const juce::Colour delayColour { 0xFFC287E8 };
inline const juce::Colour reverbColour { 0xFF77ACA2 };
inline const juce::Colour inactiveColour { 0xFF888888 };
inline const juce::Colour shadowColour { 0x800F0F0F };

// Refusals and failures are told in this colour where the user asked; a write that failed (the file keeps
// what it held) says couldNotSaveText, an import that a failed write stopped (none of it kept)
// couldNotImportText, a preset that did not load (the sound stayed) couldNotLoadText.
inline const juce::Colour warningTextColour = overdriveColour;
inline const juce::String couldNotSaveText { "COULD NOT SAVE" };
inline const juce::String couldNotLoadText { "COULD NOT LOAD" };
inline const juce::String couldNotImportText { "COULD NOT IMPORT" };

// One colour per dynamic-control row, in the order of the dynamic-control targets.
inline const std::array<juce::Colour, 10> dynamicControlTargetColours { accentColour, accentColour,    ampColour,
                                                                        ampColour,    overdriveColour, overdriveColour,
                                                                        chorusColour, phaserColour,    delayColour,
                                                                        reverbColour };

// Icon glyphs: one character each. The icon font maps U+F101 + k to the glyph "zelk-<1000 + k>_<word>".
namespace IconGlyphs
{
inline juce::String glyphAt (int k)
{
    return juce::String::charToString ((juce::juce_wchar) (0xF101 + k));
}

inline const juce::String comp = glyphAt (0);
inline const juce::String sync = glyphAt (1);
inline const juce::String power = glyphAt (2);
inline const juce::String delayStereo = glyphAt (3);
inline const juce::String rate = glyphAt (4);
inline const juce::String digitalDelay = glyphAt (5);
inline const juce::String prev = glyphAt (6);
inline const juce::String save = glyphAt (7);
inline const juce::String deleteIcon = glyphAt (8);
inline const juce::String check = glyphAt (9);
inline const juce::String tone = glyphAt (10);
inline const juce::String lowPass = glyphAt (11);
inline const juce::String roomReverb = glyphAt (12);
inline const juce::String delayMono = glyphAt (13);
inline const juce::String timeFx = glyphAt (14);
inline const juce::String mute = glyphAt (15);
inline const juce::String feedback = glyphAt (16);
inline const juce::String dynamicControl = glyphAt (17);
inline const juce::String irMenu = glyphAt (18);
inline const juce::String treble = glyphAt (19);
inline const juce::String modPre = glyphAt (20);
inline const juce::String next = glyphAt (21);
inline const juce::String modPost = glyphAt (22);
inline const juce::String depth = glyphAt (23);
inline const juce::String audioSettings = glyphAt (24);
inline const juce::String volumeAlt = glyphAt (25);
inline const juce::String search = glyphAt (26);
inline const juce::String timeDivision = glyphAt (27);
inline const juce::String openFolder = glyphAt (28);
inline const juce::String bpm = glyphAt (29);
inline const juce::String saveAs = glyphAt (30);
inline const juce::String exportIcon = glyphAt (31);
inline const juce::String cab = glyphAt (32);
inline const juce::String copyToClipboard = glyphAt (33);
inline const juce::String highPass = glyphAt (34);
inline const juce::String modulations = glyphAt (35);
inline const juce::String volume = glyphAt (36);
inline const juce::String gain = glyphAt (37);
inline const juce::String threshold = glyphAt (38);
inline const juce::String analogDelay = glyphAt (39);
inline const juce::String home = glyphAt (40);
inline const juce::String tuner = glyphAt (41);
inline const juce::String manualBook = glyphAt (42);
inline const juce::String ch2 = glyphAt (43);
inline const juce::String odSwitch = glyphAt (44);
inline const juce::String ch1 = glyphAt (45);
inline const juce::String spillover = glyphAt (47);
inline const juce::String questionMark = glyphAt (48);
inline const juce::String inputMix = glyphAt (49);
inline const juce::String inputMono = glyphAt (50);
inline const juce::String inputStereo = glyphAt (51);
} // namespace IconGlyphs
} // namespace gui
