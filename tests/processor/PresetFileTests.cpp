// Preset files: loading keeps the global parameters and selects the impulse response, saving writes the
// whole file or nothing.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "processor/StateBlock.h"
#include "../support/TestHelpers.h"

#include <cstring>
#include <memory>

namespace
{
using namespace torva::test;

// Each test gets a fresh processor; the helpers only build paths under its preset folder's Factory
// and User subfolders and move raw bytes, so every check goes through the processor's own load and
// save.
class PresetFiles : public ::testing::Test
{
protected:
    juce::File factoryPreset (const char* name) const
    {
        return processor->presetFolder.getChildFile ("Factory").getChildFile (name);
    }

    juce::File userPreset (const char* name) const
    {
        return processor->presetFolder.getChildFile ("User").getChildFile (name);
    }

    // Reads the whole file and hands the bytes to xmlOf; tests that need a document assert that
    // the result is not null before using it.
    static std::unique_ptr<juce::XmlElement> readPreset (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return xmlOf (data);
    }

    static void writePreset (const juce::File& file, const juce::XmlElement& xml)
    {
        file.replaceWithData (blockOf (xml).getData(), blockOf (xml).getSize());
    }

    // Held by pointer so a test can destroy the processor part-way through and check that nothing
    // it scheduled runs afterwards.
    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
};

} // namespace

TEST_F (PresetFiles, LoadingKeepsTheGlobalParametersAndSelectsTheImpulseResponse)
{
    // Every global gets a value other than its layout default, so a load that took these from the
    // file instead of keeping them would show in the checks below.
    setParameter (*processor, ParamId::fxVisible, 0.0f);
    setParameter (*processor, ParamId::tunerPitch, 432.0f);
    setParameter (*processor, ParamId::inputGaindB, 6.0f);
    setParameter (*processor, ParamId::outputGaindB, -3.0f);
    setParameter (*processor, ParamId::isTunerMuted, 0.0f);
    setParameter (*processor, ParamId::gain[0], 0.9f);
    // A selected slot, so the test can see that loading a file directly clears the slot to -1.
    processor->currentSlot = 4;

    const auto funky = factoryPreset ("Funky_Clean.xml");
    processor->loadPreset (funky, true, true);

    EXPECT_EQ (parameterValue (*processor, ParamId::fxVisible), 0.0f);
    EXPECT_EQ (parameterValue (*processor, ParamId::tunerPitch), 432.0f);
    EXPECT_EQ (parameterValue (*processor, ParamId::inputGaindB), 6.0f);
    EXPECT_EQ (parameterValue (*processor, ParamId::outputGaindB), -3.0f);
    EXPECT_EQ (parameterValue (*processor, ParamId::isTunerMuted), 0.0f);

    // Everything else comes from the file.
    const auto xml = readPreset (funky);
    // The expected gain is read from the same file, so the test does not depend on the factory
    // preset's numbers.
    EXPECT_FLOAT_EQ (parameterValue (*processor, ParamId::gain[0]),
                     (float) xml->getChildByAttribute ("id", ParamId::gain[0])->getDoubleAttribute ("value"));
    EXPECT_EQ (processor->cabinet.getImpulseResponseFile(), processor->irFolder.getChildFile ("CHP_TweedClassic.wav"));
    EXPECT_EQ (processor->getActivePresetPath(), funky.getFullPathName());
    EXPECT_EQ (processor->currentSlot, -1);
    // The flag is still set when loadPreset returns and clears only later, so the test first sees
    // it set and then polls until it drops.
    EXPECT_TRUE (processor->isLoadingPreset.load());
    EXPECT_TRUE (waitUntil ([&] { return ! processor->isLoadingPreset.load(); }));
}

TEST_F (PresetFiles, AnElementWithoutValueGivesTheDefault)
{
    auto xml = readPreset (factoryPreset ("Jazz_Clean.xml"));
    ASSERT_NE (xml, nullptr);
    xml->getChildByAttribute ("id", ParamId::isDynControlOn)->removeAttribute ("value");
    const auto edited = userPreset ("No Value.xml");
    writePreset (edited, *xml);

    // 0 here, against the expected 1 that is isDynControlOn's layout default, tells a default that
    // was applied apart from a value that was left untouched.
    setParameter (*processor, ParamId::isDynControlOn, 0.0f);
    processor->loadPreset (edited, true, false);
    EXPECT_EQ (parameterValue (*processor, ParamId::isDynControlOn), 1.0f);
}

TEST_F (PresetFiles, MissingAndUnreadableFiles)
{
    const auto active = processor->getActivePresetPath();
    setParameter (*processor, ParamId::gain[1], 0.25f);
    processor->currentSlot = 2;
    // The constructor's own load must have ended first, or the flag checks below could see its
    // state rather than the state of these loads.
    ASSERT_TRUE (waitUntil ([&] { return ! processor->isLoadingPreset.load(); }));

    // A missing file (or a folder) changes nothing at all, not even the loading flag.
    processor->loadPreset (userPreset ("Missing.xml"), true, true);
    // The User folder itself: it exists, but as a directory, and it is refused like a missing
    // file.
    processor->loadPreset (processor->presetFolder.getChildFile ("User"), true, true);
    EXPECT_EQ (processor->getActivePresetPath(), active);
    EXPECT_EQ (processor->currentSlot, 2);
    EXPECT_FALSE (processor->isLoadingPreset.load());

    // A file that is no preset never becomes active and changes nothing either; the log says so once.
    const auto junk = userPreset ("Junk.xml");
    // Plain XML text with the preset's root tag but without the binary header that the hand-edit
    // test builds; its gain_2 value differs from the 0.25 set above, so any partial apply would
    // show in the last check.
    junk.replaceWithText ("<TORVA_STATE><PARAM id=\"gain_2\" value=\"0.75\"/></TORVA_STATE>");
    bool loaded = true;
    const auto log = captureLogOutput ([&] { loaded = processor->loadPreset (junk, true, true); });
    EXPECT_FALSE (loaded);
    EXPECT_EQ (countOf (log, "Preset not loaded: " + junk.getFullPathName().toStdString() + " is not a preset file"), 1)
        << log;
    EXPECT_EQ (processor->getActivePresetPath(), active);
    EXPECT_EQ (processor->currentSlot, 2);
    EXPECT_FALSE (processor->isLoadingPreset.load());
    EXPECT_FLOAT_EQ (parameterValue (*processor, ParamId::gain[1]), 0.25f);
}

TEST_F (PresetFiles, TheLoadingStateEndsWithTheFirstWaitingLoadAndNeverOutlivesTheProcessor)
{
    // The constructor's own load ends first; from then on the test's clock tells the time.
    ASSERT_TRUE (waitUntil ([this] { return ! processor->isLoadingPreset.load(); }));
    double clockMs = 1000.0;
    // From here the load deadlines are measured on clockMs alone. With 200 ms per load, the first
    // load at 1000 ends at 1200 and the second at 1150 would end at 1350; real waiting leaves the
    // clock at 1150, and 1210 passes only the first deadline, which is enough to end the state.
    processor->millisecondClock = [&clockMs] { return clockMs; };

    // A load keeps the state for 200 ms. The second load comes 150 ms after the first; the state is over once
    // the first load's 200 ms have passed, before the second load's own time is up.
    processor->loadPreset (factoryPreset ("Heavy_Crunch.xml"), true, true);
    clockMs += 150.0;
    processor->loadPreset (factoryPreset ("Very_Clean.xml"), true, true);
    letTimePass (250); // the timer has its turns, but on the test's clock no deadline has passed
    EXPECT_TRUE (processor->isLoadingPreset.load());
    clockMs += 60.0;
    EXPECT_TRUE (waitUntil ([this] { return ! processor->isLoadingPreset.load(); }));

    // The one-shot goes with the processor: nothing of it runs in the time it would have taken.
    processor->loadPreset (factoryPreset ("Heavy_Crunch.xml"), true, true);
    // The clock is moved past this load's deadline before the processor goes, so a timer that
    // outlived it would have something to do during the real 300 ms below.
    clockMs += 300.0;
    processor.reset();
    letTimePass (300);
}

TEST_F (PresetFiles, SavingStoresTheImpulseResponseRelativeToTheIrFolder)
{
    TemporaryFolder elsewhere;
    const auto subCab = processor->irFolder.getChildFile ("Sub").getChildFile ("Cab.wav");
    const auto outside = elsewhere.folder.getChildFile ("Outside Cab.wav");
    writeWav (subCab, unitImpulse (32));
    writeWav (outside, unitImpulse (32));

    // Stored names: a file directly in the IR folder by its name, one in a subfolder by its
    // relative path with a backslash separator, and one outside the folder by its file name only.
    const std::pair<juce::File, const char*> cases[] = {
        { processor->irFolder.getChildFile ("CHP_BritClassic.wav"), "CHP_BritClassic.wav" },
        { subCab, "Sub\\Cab.wav" },
        { outside, "Outside Cab.wav" },
    };
    const auto file = userPreset ("Saved.xml");

    for (const auto& [impulseResponse, storedId] : cases)
    {
        processor->cabinet.setImpulseResponseFile (impulseResponse);
        ASSERT_TRUE (processor->savePreset (file));

        const auto xml = readPreset (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "TORVA_STATE");
        // The root carries exactly the IR name and the version, and the 85 children match the
        // processor's 85 parameters.
        EXPECT_EQ (xml->getNumAttributes(), 2);
        EXPECT_EQ (xml->getStringAttribute ("cab_IRid"), storedId);
        EXPECT_EQ (xml->getStringAttribute ("verId"), "1.5.0");
        EXPECT_EQ (xml->getNumChildElements(), 85);
    }

    // Loading the preset with the sub-folder response selects that same file again.
    processor->cabinet.setImpulseResponseFile (subCab);
    processor->savePreset (file);
    processor->cabinet.setImpulseResponseFile (processor->irFolder.getChildFile ("CHP_VocsClassic.wav"));
    // The backslash path saved above must resolve back to the subfolder file, replacing the
    // different response selected just before.
    processor->loadPreset (file, true, true);
    EXPECT_EQ (processor->cabinet.getImpulseResponseFile(), subCab);
}

TEST_F (PresetFiles, SavingOverALongerFileLeavesNoTrailingBytes)
{
    const auto fresh = userPreset ("Fresh.xml");
    const auto overLonger = userPreset ("Long.xml");
    // A 100000-byte file of 'x', far longer than a saved preset, so any tail left behind would
    // make the two files differ.
    overLonger.replaceWithText (juce::String::repeatedString ("x", 100000));

    ASSERT_TRUE (processor->savePreset (fresh));
    ASSERT_TRUE (processor->savePreset (overLonger));

    juce::MemoryBlock expected, written;
    fresh.loadFileAsData (expected);
    overLonger.loadFileAsData (written);
    EXPECT_EQ (written, expected);
}

TEST_F (PresetFiles, AFailedSaveKeepsThePreviousFileAndSaysSo)
{
    const auto file = userPreset ("Precious.xml");
    ASSERT_TRUE (processor->savePreset (file));
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    // A changed value makes the refused save's content differ from the earlier file, so a partly
    // written file would no longer match the bytes read before.
    setParameter (*processor, ParamId::gain[0], 0.123f);
    {
        // The limit holds only inside the braces, so the reads below run without it.
        const FileSizeLimit limit (1000);
        EXPECT_FALSE (processor->savePreset (file));
    }

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);
    // No file with 'partial' in its name may stay beside the preset after the failed save.
    for (const auto& leftOver : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_FALSE (leftOver.getFileName().contains ("partial")) << leftOver.getFullPathName();

    // A folder in the way is refused too.
    const auto folderInTheWay = userPreset ("Folder.xml");
    // Creating a child file makes Folder.xml a directory; the save must fail and leave that
    // directory's content in place.
    folderInTheWay.getChildFile ("inside.txt").create();
    EXPECT_FALSE (processor->savePreset (folderInTheWay));
    EXPECT_TRUE (folderInTheWay.getChildFile ("inside.txt").existsAsFile());
}

TEST_F (PresetFiles, DefaultPresetFileIsNamedBeforeItExists)
{
    processor->presetFolder.getChildFile ("Default.xml").deleteFile();
    EXPECT_EQ (processor->getDefaultPresetFile(), processor->presetFolder.getChildFile ("Default.xml"));
    EXPECT_FALSE (processor->getDefaultPresetFile().exists());
}

TEST_F (PresetFiles, OversizedFilesAreNeitherReadNorMadeActive)
{
    setParameter (*processor, "gain_2", 0.25f);

    // A sparse 100 MB file: made active, never read into memory.
    const auto huge = userPreset ("Huge.xml");
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        // Seeking to 100 MiB and writing one byte gives a file of 104857601 bytes without writing
        // the gap.
        out.setPosition (100 * 1024 * 1024);
        out.writeByte (0);
    }

    // How fast the refusal is, bench/PresetCheckBench measures.
    const auto active = processor->getActivePresetPath();
    // The refusal leaves the active path, and gain_2 at 0.25, as they were.
    EXPECT_FALSE (processor->loadPreset (huge, true, true));
    EXPECT_EQ (processor->getActivePresetPath(), active);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "gain_2"), 0.25f);

    EXPECT_EQ (stateblock::readFile (huge), nullptr);
    // /dev/zero is a device whose data never ends and the preset folder is a directory; readFile
    // returns null for both, while the default preset file is the readable control case.
    EXPECT_EQ (stateblock::readFile (juce::File ("/dev/zero")), nullptr);
    EXPECT_EQ (stateblock::readFile (processor->presetFolder), nullptr);
    EXPECT_NE (stateblock::readFile (processor->getDefaultPresetFile()), nullptr);
}

// Files JUCE's parser reads that another writer or a hand edit makes of a preset: each loads like the plain
// one. A text editor keeps the byte count the preset was saved with, so an edit that lengthens the text leaves
// a count that falls short of it; it may put a byte-order mark in front of the file.
TEST_F (PresetFiles, HandEditedAndOddlyWrittenPresetsLoad)
{
    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const juce::String plain ("<TORVA_STATE cab_IRid=\"CHP_BritClassic.wav\" verId=\"1.5.0\"><PARAM id=\"gain_1\" "
                              "value=\"0.77\"/><PARAM id=\"volume_1\" value=\"-3.0\"/></TORVA_STATE>");
    // Builds the stored layout: a 32-bit marker, a 32-bit byte count, the text and a terminating
    // zero byte. The count is passed separately from the text so that a case can give one that no
    // longer matches it.
    const auto block = [] (const juce::String& text, int byteCount)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt (byteCount);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    const auto saved = [&] (const juce::String& text) { return block (text, (int) text.getNumBytesAsUTF8()); };
    // The count stays that of the unedited declaration plus document, so any case that lengthens
    // the text carries a count shorter than its bytes.
    const auto editedInPlace = [&] (const juce::String& text)
    { return block (text, (int) (declaration + plain).getNumBytesAsUTF8()); };
    // Puts raw bytes in front of the whole block, marker included, unlike a mark placed inside the
    // text after the count.
    const auto withBytesInFront = [] (const char* bytes, const juce::MemoryBlock& rest)
    {
        juce::MemoryBlock all (bytes, std::strlen (bytes));
        all.append (rest.getData(), rest.getSize());
        return all;
    };
    const auto between = [&] (const juce::String& insert)
    { return plain.replace ("/><PARAM", "/>" + insert + "<PARAM"); };

    // Each case must still read as gain_1 0.77, volume_1 -3.0 and the BritClassic response. In the
    // last case the reference with hex 30 is '0' and the one with decimal 55 is '7', so with the
    // dot and the literal 7 the value still reads 0.77 despite the leading zeros.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "as saved", saved (declaration + plain) },
        { "spaces around '=', count unchanged",
          editedInPlace (declaration
                         + plain.replace ("=\"", " = \"").replace ("value = \"-3.0\"", "value =\n\t\"-3.0\"")) },
        { "a line per element, count unchanged", editedInPlace (declaration + between ("\r\n  ") + "\n") },
        { "byte-order mark before the text", saved (juce::String::fromUTF8 ("\xef\xbb\xbf") + declaration + plain) },
        { "byte-order mark before the file", withBytesInFront ("\xef\xbb\xbf", saved (declaration + plain)) },
        { "processing instruction between elements", saved (declaration + between ("<?editor kept this?>")) },
        { "a document type naming the root", saved (declaration + "<!DOCTYPE TORVA_STATE>\n" + plain) },
        { "comment and instruction after the root", saved (declaration + plain + "<!-- end --><?done?>\n") },
        { "CDATA and text between elements",
          saved (declaration + between ("<![CDATA[<not an element>]]> text &amp; more ")) },
        { "character numbers with leading zeros",
          saved (declaration + plain.replace ("value=\"0.77\"", "value=\"&#x0000000030;.&#00000000055;7\"")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = userPreset ("Edited.xml");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Gain and response are reset before every case, so each load must set them itself rather
        // than inherit them from the previous case.
        setParameter (*processor, ParamId::gain[0], 0.1f);
        processor->cabinet.setImpulseResponseFile (processor->irFolder.getChildFile ("CHP_TweedClassic.wav"));

        EXPECT_TRUE (processor->loadPreset (file, true, true));
        EXPECT_EQ (processor->getActivePresetPath(), file.getFullPathName());
        EXPECT_FLOAT_EQ (parameterValue (*processor, ParamId::gain[0]), 0.77f);
        EXPECT_FLOAT_EQ (parameterValue (*processor, ParamId::volume[0]), -3.0f);
        EXPECT_EQ (processor->cabinet.getImpulseResponseFile(),
                   processor->irFolder.getChildFile ("CHP_BritClassic.wav"));
    }
}
