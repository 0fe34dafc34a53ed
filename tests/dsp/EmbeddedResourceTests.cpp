// The 24 embedded resources: lookup rules, and that each file is what it claims to be.
#include <gtest/gtest.h>

#include "BinaryData.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace
{
// Checks the embedded binary resources against a fixed name table, which must match the order of
// BinaryData's generated list because the tests pick presets, impulse responses and models by
// index into it. A helper copies one resource by name into a MemoryBlock. The tests then check the
// exact-name lookup rules, that each preset is a tagged, length-prefixed XML state block, that
// each impulse response is a mono 48 kHz 24-bit WAV, that the neural models carry LSTM weights of
// fixed shapes, and that the fonts load with real glyph outlines.
const char* const resourceNames[] = { "Riviera_otf",
                                      "VDS_ttf",
                                      "fontaudio_ttf",
                                      "TORVA_CH_1_json",
                                      "TORVA_CH_2_json",
                                      "CHP_AmericanModern_wav",
                                      "CHP_AmericanClassic_wav",
                                      "CHP_BritClassic_wav",
                                      "CHP_TweedClassic_wav",
                                      "CHP_VocsClassic_wav",
                                      "Default_xml",
                                      "Funky_Clean_xml",
                                      "Dynamic_Overdrive_xml",
                                      "Jazz_Clean_xml",
                                      "Hard_Rock_Rhythm_xml",
                                      "Hard_Rock_Lead_xml",
                                      "Heavy_Crunch_xml",
                                      "Modern_Metal_xml",
                                      "Rhytm_and_Lead_xml",
                                      "Eighties_Vibez_xml",
                                      "Very_Clean_xml",
                                      "Bluesy_Solo_xml",
                                      "StageMode_json",
                                      "UserGuide_html" };

// Copies the named resource into a block that the test owns; an unknown name gives an empty block,
// so the size checks that follow fail instead of reading through a null pointer.
juce::MemoryBlock resource (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    // The reported size is used only when the lookup returned data.
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}
} // namespace

TEST (EmbeddedResources, TableListsTheTwentyFourNamesInOrderWithTheirFileNames)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 24);
    for (int i = 0; i < 24; ++i)
    {
        const juce::String name (resourceNames[i]);
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), name);
        // Replaces only the last underscore with a dot, so "Funky_Clean_xml" becomes
        // "Funky_Clean.xml" and underscores that belong to the file name survive.
        const auto fileName = name.replaceSection (name.lastIndexOfChar ('_'), 1, ".");
        EXPECT_EQ (juce::String (BinaryData::originalFilenames[i]), fileName);
        EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (resourceNames[i])), fileName);
        // A floor of 1000 bytes catches a resource that is empty or cut short.
        EXPECT_GT (resource (resourceNames[i]).getSize(), 1000u) << name;
    }
}

TEST (EmbeddedResources, LookupTakesResourceNamesOnly)
{
    struct Case
    {
        const char* name;
        bool found;
    };
    // Lookup must match the exact resource name, so the original file name, an empty string, null
    // and a wrong-case name must all miss.
    const Case cases[] = { { "Default_xml", true }, { "Default.xml", false }, { "", false },
                           { nullptr, false },      { "default_xml", false }, { "StageMode_json", true } };
    for (const auto& c : cases)
    {
        // Seeded with a nonzero value so the test proves that a miss writes 0 rather than leaving
        // size untouched.
        int size = 12345;
        const char* data = BinaryData::getNamedResource (c.name, size);
        EXPECT_EQ (data != nullptr, c.found) << (c.name ? c.name : "null");
        if (! c.found)
        {
            EXPECT_EQ (size, 0);
        }
    }
    int size = 0;
    // The default preset opens with the same four-byte tag that the preset test checks on every
    // preset.
    EXPECT_EQ (std::memcmp (BinaryData::getNamedResource ("Default_xml", size), "VC2!", 4), 0);
    EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename ("StageMode_json")), "StageMode.json");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("stagemode_json"), nullptr);
}

TEST (EmbeddedResources, PresetsAreStateBlocksWithEveryParameter)
{
    // Indices 10 to 21 are the twelve XML presets in the table.
    for (int i = 10; i <= 21; ++i)
    {
        SCOPED_TRACE (resourceNames[i]);
        const auto block = resource (resourceNames[i]);
        ASSERT_GT (block.getSize(), 9u);
        const auto* bytes = static_cast<const juce::uint8*> (block.getData());
        EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
        // Reads the XML length as a little-endian 32-bit value from bytes 4 to 7.
        const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16)
                            | ((juce::uint32) bytes[7] << 24);
        // The block is 8 header bytes, then length bytes of XML, then one terminating zero, so a
        // length of 4000 means a block of 4009 bytes.
        EXPECT_EQ (length + 9, block.getSize());
        EXPECT_EQ (bytes[block.getSize() - 1], 0);

        // The XML text begins at offset 8, right after the tag and the length.
        const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) bytes + 8, (int) length));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("TORVA_STATE"));
        EXPECT_EQ (xml->getStringAttribute ("verId"), "1.4.0");
        EXPECT_TRUE (xml->getStringAttribute ("cab_IRid").startsWith ("CHP_"));
        EXPECT_FALSE (xml->hasAttribute ("activePreset"));
        // Each preset must hold exactly 85 PARAM children, each with an id and a value.
        EXPECT_EQ (xml->getNumChildElements(), 85);
        for (auto* param : xml->getChildIterator())
        {
            EXPECT_TRUE (param->hasTagName ("PARAM"));
            EXPECT_TRUE (param->hasAttribute ("id"));
            EXPECT_TRUE (param->hasAttribute ("value"));
        }
    }
}

TEST (EmbeddedResources, ImpulseResponsesAreMono48kHz24BitWav)
{
    juce::WavAudioFormat wav;
    // Indices 5 to 9 are the five CHP_ impulse responses.
    for (int i = 5; i <= 9; ++i)
    {
        SCOPED_TRACE (resourceNames[i]);
        const auto block = resource (resourceNames[i]);
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (block, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        // The length must be close to 0.2 s at 48 kHz, within 500 samples.
        EXPECT_NEAR ((double) reader->lengthInSamples, 9600.0, 500.0);

        juce::AudioBuffer<float> samples (1, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, false);
        // Each file's peak must be normalised to -1 dBFS, within 0.1 dB.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (samples.getMagnitude (0, 0, samples.getNumSamples())), -1.0f,
                     0.1f);
    }
}

TEST (EmbeddedResources, NeuralModelsHaveTheLstmShapesAndFiniteWeights)
{
    // In a PyTorch-style LSTM the four gates give 80 rows for a hidden size of 20; the input has 2
    // features and the linear layer maps 20 values to one output.
    const std::pair<const char*, std::vector<size_t>> shapes[] = {
        { "/state_dict/rec.weight_ih_l0", { 80, 2 } }, { "/state_dict/rec.weight_hh_l0", { 80, 20 } },
        { "/state_dict/rec.bias_ih_l0", { 80 } },      { "/state_dict/rec.bias_hh_l0", { 80 } },
        { "/state_dict/lin.weight", { 1, 20 } },       { "/state_dict/lin.bias", { 1 } },
    };
    for (const char* name : { "TORVA_CH_1_json", "TORVA_CH_2_json" })
    {
        SCOPED_TRACE (name);
        const auto block = resource (name);
        const auto model = nlohmann::json::parse (static_cast<const char*> (block.getData()),
                                                  static_cast<const char*> (block.getData()) + block.getSize());
        for (const auto& [pointer, shape] : shapes)
        {
            SCOPED_TRACE (pointer);
            // at() throws if the pointer path is absent, so a missing tensor fails the test.
            const auto& value = model.at (nlohmann::json::json_pointer (pointer));
            ASSERT_TRUE (value.is_array());
            ASSERT_EQ (value.size(), shape[0]);
            for (const auto& row : value)
            {
                // One-dimensional tensors are plain lists of numbers; two-dimensional ones are
                // rows of shape[1] numbers.
                if (shape.size() == 1)
                {
                    ASSERT_TRUE (row.is_number());
                    EXPECT_TRUE (std::isfinite (row.get<double>()));
                    continue;
                }
                ASSERT_EQ (row.size(), shape[1]);
                for (const auto& x : row)
                    EXPECT_TRUE (std::isfinite (x.get<double>()));
            }
        }
    }
}

TEST (EmbeddedResources, FontsLoadAndTheIconFontHasAnOutlineForEveryCodePoint)
{
    for (const char* name : { "Riviera_otf", "VDS_ttf" })
    {
        const auto block = resource (name);
        // A null typeface means the bytes are not a font that the platform can load.
        auto typeface = juce::Typeface::createSystemTypefaceFor (block.getData(), block.getSize());
        ASSERT_NE (typeface, nullptr) << name;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // A single glyph for "A" with a non-empty outline shows that the font has real glyph data,
        // not just a loadable header.
        typeface->getGlyphPositions ("A", glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1) << name;
        juce::Path outline;
        typeface->getOutlineForGlyph (glyphs[0], outline);
        EXPECT_FALSE (outline.isEmpty()) << name;
    }

    const auto icons = resource ("fontaudio_ttf");
    auto typeface = juce::Typeface::createSystemTypefaceFor (icons.getData(), icons.getSize());
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "fontaudio_TORVA");
    // Every code point from 0xF101 to 0xF134, both ends included, must map to one glyph with an
    // outline.
    for (juce::juce_wchar c = 0xF101; c <= 0xF134; ++c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        typeface->getOutlineForGlyph (glyphs[0], outline);
        // A failing code point is printed in hex so it can be matched to the range above.
        EXPECT_FALSE (outline.isEmpty()) << std::hex << (int) c;
    }
}
