// Every icon glyph constant names its own glyph of the icon font inside the program, checked by the glyph
// names the font carries: a constant pointing at a neighbour's code point (low pass for high pass) fails.
#include "BinaryData.h"
#include "editor/look/GuiConstants.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The glyph names of a TrueType font by code point, from its character map (format 4) and its PostScript
// table (version 2). Empty when the font lacks either.
class FontGlyphNames
{
public:
    // The table directory is searched for both tables. Unless both exist and the post table is
    // version 2.0, the map stays empty, and the first test asserts against that.
    FontGlyphNames (const void* data, size_t size)
        : bytes (static_cast<const juce::uint8*> (data))
        , numBytes (size)
    {
        const auto cmap = findTable ("cmap"), post = findTable ("post");
        if (cmap == 0 || post == 0 || u32 (post) != 0x00020000)
            return;

        std::vector<juce::String> names;
        // The glyph count is read at offset 32 of the post table. The name index array begins at
        // 34, and the length-prefixed Pascal names follow that array.
        const auto numGlyphs = u16 (post + 32);
        size_t pascal = post + 34 + 2u * numGlyphs;
        std::vector<juce::String> extraNames;
        // Each name is a length byte followed by that many characters. They are collected in
        // order, so index 258 + k selects the k-th one.
        while (pascal < numBytes)
        {
            const auto length = bytes[pascal];
            extraNames.push_back (juce::String (reinterpret_cast<const char*> (bytes + pascal + 1), length));
            pascal += 1u + length;
        }
        // Indices below 258 refer to the standard Macintosh names, which are not stored in the
        // font. They become the placeholder "#standard", so no constant can match them. For
        // example, index 260 gives extraNames[2].
        for (size_t glyph = 0; glyph < numGlyphs; ++glyph)
        {
            const auto index = u16 (post + 34 + 2 * glyph);
            names.push_back (index >= 258 && index - 258u < extraNames.size() ? extraNames[index - 258u]
                                                                              : juce::String ("#standard"));
        }

        // The encoding records start at cmap + 4 and are 8 bytes each: platform, encoding, then a
        // 32-bit offset from the start of the cmap table. Only platform 3, encoding 1 in format 4
        // is read.
        for (size_t i = 0, numSubtables = u16 (cmap + 2); i < numSubtables; ++i)
        {
            const auto subtable = cmap + u32 (cmap + 4 + 8 * i + 4);
            if (u16 (cmap + 4 + 8 * i) != 3 || u16 (cmap + 4 + 8 * i + 2) != 1 || u16 (subtable) != 4)
                continue;
            // The segment count is stored doubled. The end codes start at offset 14, and a 2-byte
            // pad comes before the start codes, hence the + 2.
            const size_t segments = u16 (subtable + 6) / 2u;
            const auto ends = subtable + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                       offsets = deltas + 2 * segments;
            for (size_t s = 0; s < segments; ++s)
                for (juce::uint32 c = u16 (starts + 2 * s); c <= u16 (ends + 2 * s) && c != 0xFFFF; ++c)
                {
                    const auto rangeOffset = u16 (offsets + 2 * s);
                    juce::uint32 glyph = 0;
                    // The delta is added modulo 65536, so a stored delta of 0x1000 maps U+F101 to
                    // (0xF101 + 0x1000) & 0xFFFF = 0x0101.
                    if (rangeOffset == 0)
                        glyph = (c + u16 (deltas + 2 * s)) & 0xFFFF;
                    else if (const auto at = offsets + 2 * s + rangeOffset + 2 * (c - u16 (starts + 2 * s));
                             at + 2 <= numBytes && u16 (at) != 0)
                        glyph = (u16 (at) + u16 (deltas + 2 * s)) & 0xFFFF;
                    // Glyph 0, the missing-glyph slot, and IDs beyond the name list are never
                    // recorded.
                    if (glyph != 0 && glyph < names.size())
                        byCodePoint[(juce::juce_wchar) c] = names[glyph];
                }
        }
    }

    // A code point the font does not map gives an empty string.
    juce::String nameOf (juce::juce_wchar codePoint) const
    {
        const auto found = byCodePoint.find (codePoint);
        return found == byCodePoint.end() ? juce::String() : found->second;
    }

    size_t size() const { return byCodePoint.size(); }

private:
    // Values are read big-endian. Any read that would pass the end of the data gives 0 instead.
    juce::uint32 u16 (size_t at) const
    {
        return at + 2 <= numBytes ? (juce::uint32) (bytes[at] << 8 | bytes[at + 1]) : 0;
    }
    juce::uint32 u32 (size_t at) const { return u16 (at) << 16 | u16 (at + 2); }

    // The table directory begins at byte 12 with 16-byte records. The tag is first and the table's
    // offset sits at + 8. A result of 0 means the tag was not found, since offset 0 holds the font
    // header.
    size_t findTable (const char* tag) const
    {
        for (size_t i = 0, numTables = u16 (4); i < numTables; ++i)
            if (std::memcmp (bytes + 12 + 16 * i, tag, 4) == 0)
                return u32 (12 + 16 * i + 8);
        return 0;
    }

    const juce::uint8* bytes;
    size_t numBytes;
    std::map<juce::juce_wchar, juce::String> byCodePoint;
};

const FontGlyphNames& iconFontNames()
{
    // The static local parses the embedded font once, on first use, and both tests share the
    // result.
    static const FontGlyphNames names (BinaryData::fontaudio_ttf, (size_t) BinaryData::fontaudio_ttfSize);
    return names;
}

struct GlyphConstant
{
    // This holds a reference, so each check reads the constant itself rather than a copy of it.
    const juce::String& glyph;
    const char* fontName;
};

namespace icon = gui::IconGlyphs;
const GlyphConstant glyphConstants[] = {
    { icon::comp, "zelk-1000_comp" },
    { icon::sync, "zelk-1001_sync" },
    { icon::power, "zelk-1002_power" },
    { icon::delayStereo, "zelk-1003_delay_stereo" },
    { icon::rate, "zelk-1004_rate" },
    { icon::digitalDelay, "zelk-1005_digital_delay" },
    { icon::prev, "zelk-1006_prev" },
    { icon::save, "zelk-1007_save" },
    { icon::deleteIcon, "zelk-1008_delete" },
    { icon::check, "zelk-1009_check" },
    { icon::tone, "zelk-1010_tone" },
    { icon::lowPass, "zelk-1011_low_pass" },
    { icon::roomReverb, "zelk-1012_room_reverb" },
    { icon::delayMono, "zelk-1013_delay_mono" },
    { icon::timeFx, "zelk-1014_time_fx" },
    { icon::mute, "zelk-1015_mute" },
    { icon::feedback, "zelk-1016_feedback" },
    { icon::dynamicControl, "zelk-1017_dynamic_control" },
    { icon::irMenu, "zelk-1018_ir_menu" },
    { icon::treble, "zelk-1019_treble" },
    { icon::modPre, "zelk-1020_mod_pre" },
    { icon::next, "zelk-1021_next" },
    { icon::modPost, "zelk-1022_mod_post" },
    { icon::depth, "zelk-1023_depth" },
    { icon::audioSettings, "zelk-1024_audio_settings" },
    { icon::volumeAlt, "zelk-1025_volume_alt" },
    { icon::search, "zelk-1026_search" },
    { icon::timeDivision, "zelk-1027_time_division" },
    { icon::openFolder, "zelk-1028_open_folder" },
    { icon::bpm, "zelk-1029_bpm" },
    { icon::saveAs, "zelk-1030_save_as" },
    { icon::exportIcon, "zelk-1031_export" },
    { icon::cab, "zelk-1032_cab" },
    { icon::copyToClipboard, "zelk-1033_copy_to_clipboard" },
    { icon::highPass, "zelk-1034_high_pass" },
    { icon::modulations, "zelk-1035_modulations" },
    { icon::volume, "zelk-1036_volume" },
    { icon::gain, "zelk-1037_gain" },
    { icon::threshold, "zelk-1038_threshold" },
    { icon::analogDelay, "zelk-1039_analog_delay" },
    { icon::home, "zelk-1040_home" },
    { icon::tuner, "zelk-1041_tuner" },
    { icon::manualBook, "zelk-1042_manual_book" },
    { icon::ch2, "zelk-1043_ch_2" },
    { icon::odSwitch, "zelk-1044_od_switch" },
    { icon::ch1, "zelk-1045_ch_1" },
    { icon::spillover, "zelk-1047_spillover" },
    { icon::questionMark, "zelk-1048_question_mark" },
    { icon::inputMix, "zelk-1049_input_mix" },
    { icon::inputMono, "zelk-1050_input_mono" },
    { icon::inputStereo, "zelk-1051_input_stereo" },
};
} // namespace

TEST (IconGlyphs, EachConstantIsItsOwnGlyphOfTheIconFont)
{
    ASSERT_GT (iconFontNames().size(), 0u) << "the icon font carries no glyph names";

    std::map<juce::juce_wchar, juce::String> seen;
    for (const auto& constant : glyphConstants)
    {
        SCOPED_TRACE (constant.fontName);
        // An ASSERT failure returns from the whole test, so a constant that is not one character
        // also stops the checks of every constant after it.
        ASSERT_EQ (constant.glyph.length(), 1);
        const auto codePoint = constant.glyph[0];
        EXPECT_EQ (std::strlen (constant.glyph.toRawUTF8()), 3u); // EF 84 xx: the private-use area
        EXPECT_EQ (iconFontNames().nameOf (codePoint), constant.fontName)
            << "U+" << juce::String::toHexString ((int) codePoint).toUpperCase();
        // emplace fails when the code point is already present, and the message then names the
        // constant that came first.
        EXPECT_TRUE (seen.emplace (codePoint, constant.fontName).second)
            << "shares its code point with " << seen[codePoint];

        // The font draws it: a character it lacks would have no outline.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        gui::iconTypeface()->getGlyphPositions (constant.glyph, glyphs, offsets);
        juce::Path outline;
        ASSERT_EQ (glyphs.size(), 1);
        EXPECT_TRUE (gui::iconTypeface()->getOutlineForGlyph (glyphs[0], outline));
        EXPECT_FALSE (outline.isEmpty());
    }
}

// This covers all 52 code points from U+F101 to U+F134. That includes the position for 1046, which
// no constant names. For example, U+F10A must start with "zelk-1009_".
TEST (IconGlyphs, TheFontNamesEachCodePointAfterItsPlace)
{
    // U+F101 + k is "zelk-" followed by 1000 + k and a word, so a name tells where its glyph sits.
    for (juce::juce_wchar codePoint = 0xF101; codePoint <= 0xF134; ++codePoint)
        EXPECT_TRUE (iconFontNames().nameOf (codePoint).startsWith (
            "zelk-" + juce::String (1000 + (int) codePoint - 0xF101) + "_"))
            << "U+" << juce::String::toHexString ((int) codePoint).toUpperCase() << " is "
            << iconFontNames().nameOf (codePoint);
}
