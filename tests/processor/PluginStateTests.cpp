// The plug-in state block: what a host saves and gives back, byte for byte, and how a restore treats
// blocks that are damaged, foreign or from another machine.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "../support/TestHelpers.h"

#include <cstring>
#include <map>
#include <memory>
#include <thread>

namespace
{
using namespace torva::test;

// Each test gets a fresh processor through this fixture. The helpers read and rewrite its state
// through the support functions, so a test can change one thing and check how a restore treats it.
class PluginState : public ::testing::Test
{
protected:
    // Takes the processor's current state, sets one root attribute to any text (including text
    // that is out of range or not a number), and encodes it again. Every other attribute and
    // element stays as saved, so only the attribute under test differs.
    juce::MemoryBlock withRootAttribute (const juce::String& name, const juce::String& value)
    {
        auto xml = xmlOf (stateOf (*processor));
        xml->setAttribute (name, value);
        return blockOf (*xml);
    }

    // The map is keyed by parameter id, so comparing two maps with == checks that the ids match
    // and that every value is exactly equal, with no tolerance.
    std::map<juce::String, float> allValues (ZkPluginAudioProcessor& p)
    {
        std::map<juce::String, float> values;
        for (const auto& id : parameterIds (p))
            values[id] = parameterValue (p, id);
        return values;
    }

    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
};

// Every parameter moved to a seeded random legal value.
void scramble (ZkPluginAudioProcessor& p, int seed)
{
    // A seeded juce::Random gives the same sequence on every run, so a failure with seed 7 can be
    // reproduced.
    juce::Random random (seed);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}
} // namespace

TEST_F (PluginState, RoundTripBetweenTwoProcessorsRestoresEverything)
{
    scramble (*processor, 7);
    const auto britClassic = processor->irFolder.getChildFile ("CHP_BritClassic.wav");
    processor->cabinet.setImpulseResponseFile (britClassic);
    processor->headphoneEq.selectModelByName ("HD600");
    processor->inputMode = 2;
    processor->windowWidth = 1300;
    processor->windowHeight = 1000;
    const auto userPreset = processor->presetFolder.getChildFile ("User").getChildFile ("Round Trip.xml");
    // Saving and then loading the preset makes it the active preset. Its path must then travel in
    // the state block to the second processor.
    ASSERT_TRUE (processor->savePreset (userPreset));
    processor->loadPreset (userPreset, false, true);
    // The expected values are taken after the load, so they hold what the load left. Any change
    // the load makes is not counted as a failed restore.
    const auto expected = allValues (*processor);

    ZkPluginAudioProcessor other;
    restore (other, stateOf (*processor));

    EXPECT_EQ (allValues (other), expected);
    // The count of 85 also appears in the layout test, where 85 PARAM elements carry 85 distinct
    // ids.
    EXPECT_EQ (expected.size(), 85u);
    EXPECT_EQ (other.cabinet.getImpulseResponseFile(), britClassic);
    EXPECT_EQ (other.headphoneEq.getSelectedModelName(), processor->headphoneEq.getSelectedModelName());
    EXPECT_EQ (other.inputMode.load(), 2);
    EXPECT_EQ (other.getActivePresetPath(), userPreset.getFullPathName());
    EXPECT_EQ (other.windowWidth, 1300);
    EXPECT_EQ (other.windowHeight, 1000);
    EXPECT_FALSE (other.isLoadingPreset.load());
}

// A block is a 4-byte magic, a 4-byte little-endian length, the XML text, and one zero byte.
TEST_F (PluginState, BlockLayoutIsHeaderSingleLineXmlAndZero)
{
    const auto block = stateOf (*processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field counts only the text: the total size minus the 8 header bytes and the final
    // zero. A 1009-byte block, for example, stores 1000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    // The text is read from offset 8 for exactly the stored length, so the trailing zero is not
    // part of it.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TORVA_STATE "));
    // The text may hold neither a carriage return nor a newline, so the whole XML sits on a single
    // line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // The constructor applied Default.xml, so the tree already carries that preset's two attributes.
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // Both the names and their order are checked, so adding or moving a root attribute fails this
    // test.
    const juce::StringArray expectedOrder { "cab_IRid",     "verId",          "windowWidth", "windowHeight",
                                            "activePreset", "headphone_EQid", "inputMode",   "hostProgram" };
    ASSERT_EQ (xml->getNumAttributes(), expectedOrder.size());
    for (int i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedOrder[i]);
    EXPECT_EQ (xml->getStringAttribute ("verId"), "1.5.0");
    EXPECT_EQ (xml->getStringAttribute ("cab_IRid"),
               processor->irFolder.getChildFile ("CHP_AmericanClassic.wav").getFullPathName());
    EXPECT_EQ (xml->getStringAttribute ("windowWidth"), "910");

    juce::StringArray ids;
    // addIfNotAlreadyThere keeps only distinct ids. Requiring 85 ids and 85 elements together
    // means no id appears twice.
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.addIfNotAlreadyThere (child->getStringAttribute ("id"));
    }
    EXPECT_EQ (ids.size(), 85);
    EXPECT_EQ (xml->getNumChildElements(), 85);
}

TEST_F (PluginState, UnusableBlocksChangeNothing)
{
    // The gain and input mode are set away from what the blocks below would set. This way, a block
    // that was wrongly read would show up as a change.
    setParameter (*processor, ParamId::gain[0], 0.9f);
    processor->inputMode = 1;
    const auto good = stateOf (*processor);
    const auto* goodBytes = static_cast<const char*> (good.getData());
    // This snapshot is what every refused block must leave in place.
    const auto before = allValues (*processor);

    // A block that would set gain_1 to 0.1 if it were read.
    auto changedXml = xmlOf (good);
    changedXml->getChildByAttribute ("id", ParamId::gain[0])->setAttribute ("value", 0.1);
    const auto changed = blockOf (*changedXml);

    // Each damaged block starts from the changed block, not the good one. If a damaged block were
    // accepted, gain_1 would move to 0.1 and the test would fail.
    auto patched = [&] (size_t offset, const void* bytes, size_t count)
    {
        juce::MemoryBlock block (changed);
        // JUCE's copyFrom takes the source, then the destination offset, then the byte count. The
        // length therefore stays the same and only the bytes at the offset are replaced.
        block.copyFrom (bytes, (int) offset, count);
        return block;
    };
    const juce::int32 zero = 0, negative = -5;
    const char wrongMagic[] = "VC3!";
    // 0xc3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the pair is
    // invalid.
    const unsigned char badUtf8[] = { 0xc3, 0x28 };

    // The root is renamed in lower case to check that the root tag name must match in exact case.
    auto renamedRoot = std::make_unique<juce::XmlElement> (*changedXml);
    renamedRoot->setTagName ("torva_state");
    // Builds a block in the header-text-zero layout around arbitrary text. The parser then sees
    // text that a real save never writes.
    const auto textBlock = [] (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // Block offset 60 is text offset 52, just past the declaration and "<TORVA_STATE " checked in
    // the layout test. The broken UTF-8 therefore replaces the start of the first attribute name.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "eight bytes", juce::MemoryBlock (goodBytes, 8) },
        { "wrong magic", patched (0, wrongMagic, 4) },
        { "zero length", patched (4, &zero, 4) },
        { "negative length", patched (4, &negative, 4) },
        { "broken utf-8", patched (60, badUtf8, 2) },
        { "not xml", textBlock ("just some words") },
        { "root in other case", blockOf (*renamedRoot) },
        { "document type", textBlock ("<!DOCTYPE TORVA_STATE [<!ENTITY a \"b\">]><TORVA_STATE inputMode=\"2\"/>") },
        { "unclosed root", textBlock ("<TORVA_STATE inputMode=\"2\"><PARAM id=\"gain_1\" value=\"0.1\"/>") },
        // A general XML parser loops for ever on this one.
        { "slash before instruction",
          textBlock ("<TORVA_STATE inputMode=\"2\"><PARAM id=\"gain_1\" value=\"0.1\"/<?x?>></TORVA_STATE>") },
    };

    // Each refused block must leave the parameters and the input mode as they were. It must also
    // not leave isLoadingPreset set.
    for (const auto& [name, block] : cases)
    {
        restore (*processor, block);
        EXPECT_EQ (allValues (*processor), before) << name;
        EXPECT_EQ (processor->inputMode.load(), 1) << name;
        EXPECT_FALSE (processor->isLoadingPreset.load()) << name;
    }
    // A null pointer with a size, and a negative size with real data, must both be ignored as
    // well.
    processor->setStateInformation (nullptr, 100);
    processor->setStateInformation (goodBytes, -1);
    EXPECT_EQ (allValues (*processor), before);
}

TEST_F (PluginState, LengthBeyondTheDataIsReadToTheEnd)
{
    setParameter (*processor, ParamId::gain[1], 0.8f);
    auto block = stateOf (*processor);
    setParameter (*processor, ParamId::gain[1], 0.2f);

    // swapIfBigEndian makes the stored bytes little-endian on any machine. The claimed length is
    // 1000 bytes more than the block holds.
    const auto oversized = juce::ByteOrder::swapIfBigEndian ((juce::uint32) block.getSize() + 1000);
    // Offset 4 is the length field of the header.
    block.copyFrom (&oversized, 4, 4);
    restore (*processor, block);
    // The block is still read: the text runs to the end of the data, and gain_2 comes back as
    // saved.
    EXPECT_FLOAT_EQ (parameterValue (*processor, ParamId::gain[1]), 0.8f);
}

TEST_F (PluginState, AttributesOutsideTheirRangeAreNotTaken)
{
    processor->windowWidth = 1040;
    processor->windowHeight = 800;
    processor->inputMode = 2;

    // An unusable input mode is not kept from before but set to 0. The restores run in order, so
    // the "1" case shows a usable value still gets through. 4294967297 is 2^32 + 1, which would
    // give 1 if cut to 32 bits.
    const std::pair<const char*, const char*> modes[] = {
        { "7", "0" }, { "-1", "0" }, { "abc", "0" }, { "4294967297", "0" }, { "1", "1" }
    };
    for (const auto& [stored, expected] : modes)
    {
        restore (*processor, withRootAttribute ("inputMode", stored));
        EXPECT_EQ (juce::String (processor->inputMode.load()), expected) << stored;
    }

    // The host program last chosen is stored again as restored: 1 to 20, anything else none.
    const std::pair<const char*, const char*> programs[] = {
        { "15", "15" }, { "21", "0" }, { "-3", "0" }, { "4294967311", "0" }, { "2x", "0" }, { "20", "20" }
    };
    for (const auto& [stored, expected] : programs)
    {
        restore (*processor, withRootAttribute ("hostProgram", stored));
        EXPECT_EQ (xmlOf (stateOf (*processor))->getStringAttribute ("hostProgram"), expected) << stored;
    }

    // Each time, the width is unusable and the height is missing. Neither side then changes the
    // stored 1040 x 800.
    for (const char* size : { "0", "-400", "wide" })
    {
        auto xml = xmlOf (stateOf (*processor));
        xml->setAttribute ("windowWidth", size);
        xml->removeAttribute ("windowHeight");
        restore (*processor, blockOf (*xml));
        EXPECT_EQ (processor->windowWidth, 1040) << size;
        EXPECT_EQ (processor->windowHeight, 800) << size;
    }
}

TEST_F (PluginState, StoredEditorSizeIsBroughtWithinLimitsAndRatio)
{
    struct Case
    {
        const char* width;
        const char* height;
        int expectedWidth, expectedHeight;
    };
    // Every expected size keeps the 1.3 ratio of 1040 x 800, between 806 x 620 and 1560 x 1200.
    // For 1300 x 700, the height of 700 fixes the width at 910. For 5000 x 100, the fitting width
    // of 130 is below the minimum, so the result is 806 x 620.
    const Case cases[] = {
        { "1040", "800", 1040, 800 },   // already sane
        { "1", "1", 806, 620 },         // far too small: the minimum
        { "5000", "100", 806, 620 },    // the widest size 100 pixels of height allow, then the minimum
        { "5000", "5000", 1560, 1200 }, // far too large: the maximum
        { "1300", "700", 910, 700 },    // off the ratio: the largest fitting size
        { "1040", "-5", 1040, 800 },    // one usable side, the other kept from before (1040 x 800)
    };

    for (const auto& c : cases)
    {
        // The size is reset before every case, because the "-5" case expects the previous width
        // and height to be kept.
        processor->windowWidth = 1040;
        processor->windowHeight = 800;
        auto xml = xmlOf (stateOf (*processor));
        xml->setAttribute ("windowWidth", c.width);
        xml->setAttribute ("windowHeight", c.height);
        restore (*processor, blockOf (*xml));
        EXPECT_EQ (processor->windowWidth, c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ (processor->windowHeight, c.expectedHeight) << c.width << " x " << c.height;
    }
}

TEST_F (PluginState, ParameterElementsAreTakenOnlyWhenUsable)
{
    struct Case
    {
        const char* id;
        const char* storedValue; // nullptr: the element has no value attribute; "-": no element at all
        float before, expected;
    };
    const Case cases[] = {
        { ParamId::gain[0], "0.3", 0.9f, 0.3f },  // plain value
        { ParamId::dynBal, nullptr, 0.9f, 0.5f }, // no value: the default
        { ParamId::dynSmooth, "-", 0.9f, 0.9f },  // no element: unchanged
        { ParamId::odDrive, "loud", 0.9f, 0.5f }, // not a number: the default
        { ParamId::odTone, "nan", 0.9f, 0.5f },
        { ParamId::odLevel, "1e999", 0.9f, 0.5f },
        { ParamId::tunerPitch, "1000", 440.0f, 445.0f }, // out of range: clamped
        { ParamId::gateThreshold, "-1e6", -60.0f, -90.0f },
        { ParamId::isCabOn, "1", 0.0f, 1.0f },
    };

    // The XML is captured once, before any case sets its value. An element left untouched
    // therefore holds the old value, not the case's "before".
    auto xml = xmlOf (stateOf (*processor));
    for (const auto& c : cases)
    {
        // Set after the capture, this value is the one that a missing element must leave
        // unchanged.
        setParameter (*processor, c.id, c.before);
        auto* element = xml->getChildByAttribute ("id", c.id);
        // "-" is the sentinel that removes the element. A null storedValue removes only its value
        // attribute.
        if (juce::String (c.storedValue ? c.storedValue : "") == "-")
            xml->removeChildElement (element, true);
        else if (c.storedValue == nullptr)
            element->removeAttribute ("value");
        else
            element->setAttribute ("value", c.storedValue);
    }
    // Unknown elements are carried along without effect; a repeated element does not override the first.
    xml->createNewChildElement ("PARAM")->setAttribute ("id", "noSuchParameter");
    // This second gain_1 element, with 0.7, comes after the one set to 0.3. The expected 0.3 shows
    // that the first element wins.
    auto* repeated = xml->createNewChildElement ("PARAM");
    repeated->setAttribute ("id", ParamId::gain[0]);
    repeated->setAttribute ("value", "0.7");

    restore (*processor, blockOf (*xml));
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parameterValue (*processor, c.id), c.expected) << c.id;
}

TEST_F (PluginState, ImpulseResponsePathsFromOtherMachinesAreFoundInTheIrFolder)
{
    TemporaryFolder elsewhere;
    const auto irFolder = processor->irFolder;
    const auto defaultIr = irFolder.getChildFile ("CHP_AmericanClassic.wav");
    // Real one-sample-impulse files are written so that the lookups below can find them.
    // Broken.wav is text, not audio.
    writeWav (irFolder.getChildFile ("My Cab.wav"), unitImpulse (32));
    writeWav (irFolder.getChildFile ("Sub").getChildFile ("Cab.wav"), unitImpulse (32));
    writeWav (elsewhere.folder.getChildFile ("Outside.wav"), unitImpulse (32));
    irFolder.getChildFile ("Broken.wav").replaceWithText ("RIFF but not really");

    // An existing absolute path is used as it is. A foreign path, with either kind of separator,
    // is matched by file name in the IR folder. A relative path that climbs out of the folder, a
    // missing file, a folder name, "~" or an empty string all give the default cabinet. A file
    // that cannot be read leaves the current one in place.
    const std::pair<juce::String, juce::File> cases[] = {
        { elsewhere.folder.getChildFile ("Outside.wav").getFullPathName(),
          elsewhere.folder.getChildFile ("Outside.wav") },
        { "/home/someone/Documents/TORVA/IRs/My Cab.wav", irFolder.getChildFile ("My Cab.wav") },
        { "C:\\Users\\someone\\Documents\\TORVA\\IRs\\My Cab.wav", irFolder.getChildFile ("My Cab.wav") },
        { "CHP_BritClassic.wav", irFolder.getChildFile ("CHP_BritClassic.wav") },
        { "Sub\\Cab.wav", irFolder.getChildFile ("Sub/Cab.wav") },
        { "Sub/Cab.wav", irFolder.getChildFile ("Sub/Cab.wav") },
        { "../../../etc/Cab.wav", defaultIr },
        { "Missing.wav", defaultIr },
        { "Broken.wav", irFolder.getChildFile ("CHP_TweedClassic.wav") }, // refused: what played stays
        { "Sub", defaultIr },
        { "~", defaultIr },
        { "", defaultIr },
    };

    for (const auto& [stored, expected] : cases)
    {
        // Tweed is loaded before every case, so the Broken.wav case can show that the current
        // cabinet is kept rather than the default.
        processor->cabinet.setImpulseResponseFile (irFolder.getChildFile ("CHP_TweedClassic.wav"));
        restore (*processor, withRootAttribute ("cab_IRid", stored));
        EXPECT_EQ (processor->cabinet.getImpulseResponseFile().getFullPathName(), expected.getFullPathName())
            << "stored: " << stored;
    }
}

TEST_F (PluginState, ActivePresetIsRestoredButNotApplied)
{
    const auto factoryPreset = processor->presetFolder.getChildFile ("Factory").getChildFile ("Modern_Metal.xml");
    processor->loadPreset (factoryPreset, true, true);
    const auto presetGain = parameterValue (*processor, ParamId::gain[0]);
    // Moving the gain to whichever end is far from the preset's value ensures the stored gain
    // differs from the preset. That shows whether the preset was applied again.
    setParameter (*processor, ParamId::gain[0], presetGain > 0.5f ? 0.1f : 0.9f);
    const auto stored = parameterValue (*processor, ParamId::gain[0]);
    const auto block = stateOf (*processor);

    ZkPluginAudioProcessor other;
    other.currentSlot = 3;
    restore (other, block);
    EXPECT_EQ (other.getActivePresetPath(), factoryPreset.getFullPathName());
    // A restored active preset clears the slot to -1 even though the slot was 3.
    EXPECT_EQ (other.currentSlot, -1);
    // The gain matches the saved block, not the preset, so the preset was only named and not
    // loaded.
    EXPECT_FLOAT_EQ (parameterValue (other, ParamId::gain[0]), stored);

    // A block naming a preset that no longer exists keeps the current one and the slot.
    other.currentSlot = 2;
    auto xml = xmlOf (block);
    // The named preset file does not exist, so the path and slot must stay as they were.
    xml->setAttribute ("activePreset", processor->presetFolder.getChildFile ("User/Deleted.xml").getFullPathName());
    restore (other, blockOf (*xml));
    EXPECT_EQ (other.getActivePresetPath(), factoryPreset.getFullPathName());
    EXPECT_EQ (other.currentSlot, 2);
}

TEST_F (PluginState, ARestoreTellsTheStageModeListenersOnTheMessageThread)
{
    struct Listener : ZkPluginAudioProcessor::StageModeListener
    {
        void stageModeChanged() override
        {
            ++calls;
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }
        int calls = 0;
        bool onMessageThread = false;
    } listener;

    const auto preset = processor->presetFolder.getChildFile ("Factory").getChildFile ("Jazz_Clean.xml");
    processor->loadPreset (preset, true, true);
    const auto block = stateOf (*processor);

    ZkPluginAudioProcessor other;
    other.addStageModeListener (&listener);
    // The restore runs on a separate thread, as a host may do. Right after the join the listener
    // must not yet have been called, because the call has to come later through the message
    // thread.
    std::thread host ([&] { restore (other, block); });
    host.join();
    EXPECT_EQ (listener.calls, 0) << "not from the host's thread";

    EXPECT_TRUE (waitUntil ([&] { return listener.calls > 0; }));
    // Flushes any remaining messages, so the check for exactly one call also catches a second
    // notification.
    runPendingMessages();
    EXPECT_EQ (other.getActivePresetPath(), preset.getFullPathName());
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (listener.onMessageThread);

    // A rejected block tells nobody; a notification on its way when the processor goes is dropped.
    const char junk[] = "not a state";
    // The data is not a state block, so no notification may be posted.
    other.setStateInformation (junk, (int) sizeof (junk));
    runPendingMessages();
    EXPECT_EQ (listener.calls, 1);
    other.removeStageModeListener (&listener);

    // The restore posts a notification, and the processor is destroyed before the messages run.
    // The count staying at 1 shows the pending call was dropped, not delivered to a listener of a
    // destroyed processor.
    auto doomed = std::make_unique<ZkPluginAudioProcessor>();
    doomed->addStageModeListener (&listener);
    std::thread doomedHost ([&] { restore (*doomed, block); });
    doomedHost.join();
    doomed.reset();
    runPendingMessages();
    EXPECT_EQ (listener.calls, 1);
}

// The host's bypass goes with a host's state, and only while it is on; a preset never bypasses, and the
// attribute never reaches the parameter tree nor a saved preset.
TEST_F (PluginState, BypassTravelsWithStatesButNotWithPresets)
{
    EXPECT_FALSE (xmlOf (stateOf (*processor))->hasAttribute ("bypass"));

    // Once bypass is on, the saved state carries bypass="1" at its root.
    processor->hostBypass->setValueNotifyingHost (1.0f);
    const auto bypassed = stateOf (*processor);
    EXPECT_EQ (xmlOf (bypassed)->getStringAttribute ("bypass"), "1");

    ZkPluginAudioProcessor other;
    restore (other, bypassed);
    EXPECT_TRUE (other.hostBypass->get());
    // The attribute sets the host bypass parameter but is not copied into the parameter tree.
    EXPECT_FALSE (other.parameters.state.hasProperty ("bypass"));
    // The fixture processor is still bypassed, so this block differs from the bypassed one only in
    // bypass="0".
    restore (other, withRootAttribute ("bypass", "0"));
    EXPECT_FALSE (other.hostBypass->get());

    const auto preset = processor->presetFolder.getChildFile ("User").getChildFile ("Bypassed.xml");
    // A host state block is written as a preset file, to check that loading it as a preset does
    // not bring bypass with it.
    ASSERT_TRUE (preset.replaceWithData (bypassed.getData(), bypassed.getSize()));
    other.loadPreset (preset, true, true);
    EXPECT_FALSE (other.hostBypass->get());
    EXPECT_FALSE (other.parameters.state.hasProperty ("bypass"));
    const auto saved = processor->presetFolder.getChildFile ("User").getChildFile ("Saved.xml");
    ASSERT_TRUE (other.savePreset (saved));
    juce::MemoryBlock savedBlock;
    ASSERT_TRUE (saved.loadFileAsData (savedBlock));
    // Saving a preset must also not write a bypass attribute.
    EXPECT_FALSE (xmlOf (savedBlock)->hasAttribute ("bypass"));
}
