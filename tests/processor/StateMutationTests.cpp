// Damaged state blocks and preset files, made by seeded random mutation of real ones, each handed to a live
// processor that then processes a block: it must never crash, never take a value it cannot use, and keep
// working. The number of mutations per kind comes from TORVA_MUTATION_COUNT when set.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "processor/StateBlock.h"
#include "../support/TestHelpers.h"

#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>
#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace torva::test;

int mutationCount()
{
    if (const char* text = std::getenv ("TORVA_MUTATION_COUNT"))
        return juce::jmax (1, std::atoi (text));

#if defined(__SANITIZE_ADDRESS__)
    return 2000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 2000;
#else
    return 3000;
#endif
#else
    return 3000;
#endif
}

// Fragments that are likely to reach the reader's corners: markup, numbers it must refuse, attributes with
// values out of their range, encodings it must reject.
const char* const fragments[] = {
    "\"",
    "<",
    ">",
    "/>",
    "=",
    "</TORVA_STATE>",
    "<TORVA_STATE>",
    "<PARAM id=\"gain_1\" value=\"0.7\"/>",
    "<PARAM id=\"fxVisible\"/>",
    "<PARAM id=\"nope\" value=\"1\"/>",
    " value=\"nan\"",
    " value=\"-inf\"",
    "1e999",
    "-1e999",
    "abc",
    "&amp;",
    "&bogus;",
    "<![CDATA[x]]>",
    "<!--",
    "-->",
    "\xc3\x28",
    "\xff\xfe",
    "\xf4\x90\x80\x80",
    " inputMode=\"99\"",
    " windowWidth=\"-1\"",
    " cab_IRid=\"..\\\\..\\\\x.wav\"",
    " cab_IRid=\"~x/y.wav\"",
    " activePreset=\"/\"",
    " activePreset=\"C:\\\\A.xml\"",
    " headphone_EQid=\"\"",
    "<?xml version=\"1.0\"?>",
};

// Values a reader must refuse or bring into range, put where well-formed XML keeps them readable.
const char* const hostileValues[] = {
    "nan",    "-nan", "inf",         "1e999",        "-1e999",  "",     " ",  "abc",      "0x10",
    "1.2.3",  "--1",  "99999999999", "-99999999999", "1e-999",  "+.5",  "5.", "\xc3\xa9", "&amp;",
    "&#233;", "/",    "..\\..",      "C:\\x.wav",    "~root/x", "NONE", "2",  "-0"
};

// Byte-level damage: bits, bytes, cuts, insertions, removals.
void damageBytes (std::string& bytes, juce::Random& random)
{
    const auto position = [&] { return (size_t) random.nextInt ((int) bytes.size() + 1); };
    switch (random.nextInt (6))
    {
        case 0:
            if (! bytes.empty())
                bytes[position() % bytes.size()] ^= (char) (1 << random.nextInt (8));
            break;
        case 1:
            if (! bytes.empty())
                bytes[position() % bytes.size()] = (char) random.nextInt (256);
            break;
        case 2:
            bytes.resize (position());
            break;
        case 3:
        {
            std::string inserted ((size_t) (1 + random.nextInt (8)), ' ');
            for (auto& b : inserted)
                b = (char) random.nextInt (256);
            bytes.insert (position(), inserted);
            break;
        }
        case 4:
            bytes.insert (position(), fragments[random.nextInt ((int) std::size (fragments))]);
            break;
        default:
        {
            const auto from = position();
            bytes.erase (from, (size_t) (1 + random.nextInt (32)));
            break;
        }
    }
}

// Damage that keeps the XML well formed: an attribute's value replaced or the attribute dropped, a PARAM
// element dropped or repeated.
void damageValues (std::string& bytes, juce::Random& random)
{
    std::vector<std::pair<size_t, size_t>> attributes; // start of name, end after the closing quote
    for (size_t at = bytes.find ("=\""); at != std::string::npos; at = bytes.find ("=\"", at + 2))
    {
        const auto close = bytes.find ('"', at + 2);
        auto nameStart = at;
        while (nameStart > 0 && (std::isalnum ((unsigned char) bytes[nameStart - 1]) || bytes[nameStart - 1] == '_'))
            --nameStart;
        if (close != std::string::npos)
            attributes.emplace_back (nameStart, close + 1);
    }
    if (attributes.empty())
        return;

    const auto [start, end] = attributes[(size_t) random.nextInt ((int) attributes.size())];
    switch (random.nextInt (4))
    {
        case 0:
        case 1:
        {
            const auto valueStart = bytes.find ("=\"", start) + 2;
            bytes.replace (valueStart, end - 1 - valueStart,
                           hostileValues[random.nextInt ((int) std::size (hostileValues))]);
            break;
        }
        case 2:
            bytes.erase (start - 1, end - start + 1);
            break;
        default:
        {
            const auto elementStart = bytes.rfind ("<PARAM", start);
            const auto elementEnd = bytes.find ("/>", start);
            if (elementStart == std::string::npos || elementEnd == std::string::npos)
                break;
            const auto element = bytes.substr (elementStart, elementEnd + 2 - elementStart);
            if (random.nextBool())
                bytes.erase (elementStart, element.size());
            else
                bytes.insert (elementEnd + 2, element);
            break;
        }
    }
}

std::vector<char> mutate (const juce::MemoryBlock& original, juce::Random& random)
{
    std::string bytes (static_cast<const char*> (original.getData()), original.getSize());

    const bool wellFormed = random.nextBool();
    const int edits = 1 + random.nextInt (4);
    for (int e = 0; e < edits; ++e)
        (wellFormed ? damageValues : damageBytes) (bytes, random);

    // Mostly the byte count is made to fit again, as a writer of damaged XML would have done; otherwise
    // nearly every edit would end at the count check.
    if (bytes.size() >= 9 && random.nextInt (4) != 0)
    {
        const auto count = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (bytes.size() - 9));
        std::memcpy (bytes.data() + 4, &count, 4);
    }
    return { bytes.begin(), bytes.end() };
}

class StateMutation : public ::testing::Test
{
protected:
    StateMutation()
    {
        processor->loadPreset (processor->presetFolder.getChildFile ("Factory/Rhytm_and_Lead.xml"), true, true);
        processor->inputMode = 2;
        processor->headphoneEq.selectModelByName ("HD600");
        processor->prepareToPlay (48000.0, 256);
        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ranges[ranged->getParameterID()] = ranged->getNormalisableRange();
    }

    // What must hold after any input, however damaged.
    void expectUsableState (const juce::String& what)
    {
        for (const auto& [id, range] : ranges)
        {
            const float value = parameterValue (*processor, id);
            ASSERT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end)
                << what << ": " << id << " = " << value;
        }
        ASSERT_GE (processor->inputMode.load(), 0) << what;
        ASSERT_LE (processor->inputMode.load(), 2) << what;
        ASSERT_GT (processor->windowWidth, 0) << what;
        ASSERT_GT (processor->windowHeight, 0) << what;

        juce::AudioBuffer<float> buffer (2, 256);
        fillSine (buffer, 220.0, 48000.0, 0.3f);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << what;
    }

    std::map<juce::String, float> allValues()
    {
        std::map<juce::String, float> values;
        for (const auto& [id, range] : ranges)
            values[id] = parameterValue (*processor, id);
        return values;
    }

    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
    std::map<juce::String, juce::NormalisableRange<float>> ranges;
};
} // namespace

TEST_F (StateMutation, DamagedStateBlocksAreRefusedOrTakenSafely)
{
    const auto original = stateOf (*processor);
    const auto originalValues = allValues();

    juce::Random random (20250105);
    int readable = 0;
    for (int n = 0; n < mutationCount(); ++n)
    {
        const auto bytes = mutate (original, random);
        readable += stateblock::parse (bytes.data(), bytes.size()) != nullptr ? 1 : 0;
        processor->setStateInformation (bytes.data(), (int) bytes.size());
        ASSERT_FALSE (processor->isLoadingPreset.load());
        expectUsableState ("state mutation " + juce::String (n));
        if (HasFatalFailure())
            return;
    }

    // Most damage must still reach the reader past the block checks, or only the refusals were tried.
    EXPECT_GT (readable, mutationCount() / 4);

    // Still the same processor: the undamaged block brings everything back.
    restore (*processor, original);
    EXPECT_EQ (allValues(), originalValues);
    EXPECT_EQ (processor->inputMode.load(), 2);
}

TEST_F (StateMutation, DamagedPresetFilesAreRefusedOrTakenSafely)
{
    juce::MemoryBlock original;
    ASSERT_TRUE (processor->presetFolder.getChildFile ("Factory/Hard_Rock_Lead.xml").loadFileAsData (original));
    const auto file = processor->presetFolder.getChildFile ("User/Mutated.xml");

    juce::Random random (5012025);
    for (int n = 0; n < mutationCount(); ++n)
    {
        const auto bytes = mutate (original, random);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()) || bytes.empty());
        processor->loadPreset (file, true, false);
        expectUsableState ("preset mutation " + juce::String (n));
        if (HasFatalFailure())
            return;
    }

    file.replaceWithData (original.getData(), original.getSize());
    processor->loadPreset (file, true, false);
    EXPECT_EQ (processor->cabinet.getImpulseResponseFile(),
               processor->irFolder.getChildFile ("CHP_AmericanModern.wav"));
}
