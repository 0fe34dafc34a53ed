// The data folders in Documents: what a first start writes, and which files later starts rewrite.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "StateTestSupport.h"
#include "../support/TestHelpers.h"

#include <map>
#include <memory>

namespace
{
juce::File documentsData()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TORVA");
}

// Every file and folder under root, by relative path, with the size of each file (-1 for a folder).
std::map<juce::String, juce::int64> treeOf (const juce::File& root)
{
    std::map<juce::String, juce::int64> tree;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        tree[entry.getFile().getRelativePathFrom (root)] = entry.isDirectory() ? -1 : entry.getFileSize();
    return tree;
}

juce::MemoryBlock resource (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return { data, (size_t) size };
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::Time localTime (int day, int hours, int minutes, int seconds)
{
    return juce::Time (2025, 0, day, hours, minutes, seconds, 0, true);
}

class FactoryData : public ::testing::Test
{
protected:
    // Tests in one process share the test HOME: start from nothing, and leave nothing planted behind.
    FactoryData() { documentsData().deleteRecursively(); }
    ~FactoryData() override { documentsData().deleteRecursively(); }

    // A file with the user's own content, last changed at the given instant.
    static void plant (const juce::File& file, juce::Time modified, const juce::String& content = "the user's own")
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        file.setLastModificationTime (modified);
    }
};
} // namespace

TEST_F (FactoryData, AFreshHomeGetsExactlyTheFactoryTree)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    EXPECT_EQ (processor->dataFolder, documentsData());

    const std::map<juce::String, juce::int64> expected {
        { "IRs", -1 },
        { "IRs/CHP_AmericanModern.wav", BinaryData::CHP_AmericanModern_wavSize },
        { "IRs/CHP_AmericanClassic.wav", BinaryData::CHP_AmericanClassic_wavSize },
        { "IRs/CHP_BritClassic.wav", BinaryData::CHP_BritClassic_wavSize },
        { "IRs/CHP_TweedClassic.wav", BinaryData::CHP_TweedClassic_wavSize },
        { "IRs/CHP_VocsClassic.wav", BinaryData::CHP_VocsClassic_wavSize },
        { "Presets", -1 },
        { "Presets/Default.xml", BinaryData::Default_xmlSize },
        { "Presets/StageMode.json", BinaryData::StageMode_jsonSize },
        { "Presets/User", -1 },
        { "Presets/Factory", -1 },
        { "Presets/Factory/Funky_Clean.xml", BinaryData::Funky_Clean_xmlSize },
        { "Presets/Factory/Dynamic_Overdrive.xml", BinaryData::Dynamic_Overdrive_xmlSize },
        { "Presets/Factory/Jazz_Clean.xml", BinaryData::Jazz_Clean_xmlSize },
        { "Presets/Factory/Hard_Rock_Rhythm.xml", BinaryData::Hard_Rock_Rhythm_xmlSize },
        { "Presets/Factory/Hard_Rock_Lead.xml", BinaryData::Hard_Rock_Lead_xmlSize },
        { "Presets/Factory/Heavy_Crunch.xml", BinaryData::Heavy_Crunch_xmlSize },
        { "Presets/Factory/Modern_Metal.xml", BinaryData::Modern_Metal_xmlSize },
        { "Presets/Factory/Rhytm_and_Lead.xml", BinaryData::Rhytm_and_Lead_xmlSize },
        { "Presets/Factory/Eighties_Vibez.xml", BinaryData::Eighties_Vibez_xmlSize },
        { "Presets/Factory/Very_Clean.xml", BinaryData::Very_Clean_xmlSize },
        { "Presets/Factory/Bluesy_Solo.xml", BinaryData::Bluesy_Solo_xmlSize },
    };
    EXPECT_EQ (treeOf (documentsData()), expected);
    EXPECT_EQ (contentOf (processor->getDefaultPresetFile()), resource ("Default_xml"));
    EXPECT_EQ (processor->getActivePresetPath(), processor->getDefaultPresetFile().getFullPathName());
}

TEST_F (FactoryData, OnlyFactoryFilesOlderThanTheReferenceDayAreRewritten)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto presets = processor->presetFolder;
    const auto factory = presets.getChildFile ("Factory");
    const auto irs = processor->irFolder;

    struct Case
    {
        juce::File file;
        juce::Time modified;
        const char* resourceName; // rewritten from this resource, or nullptr: left as the user had it
    };
    const Case cases[] = {
        { factory.getChildFile ("Funky_Clean.xml"), localTime (4, 23, 59, 59), "Funky_Clean_xml" },
        { factory.getChildFile ("Jazz_Clean.xml"), localTime (5, 0, 0, 0), nullptr },
        { factory.getChildFile ("Bluesy_Solo.xml"), localTime (20, 12, 0, 0), nullptr },
        { presets.getChildFile ("Default.xml"), localTime (1, 8, 0, 0), "Default_xml" },
        { irs.getChildFile ("CHP_BritClassic.wav"), localTime (4, 23, 59, 59), "CHP_BritClassic_wav" },
        { presets.getChildFile ("StageMode.json"), juce::Time (2001, 0, 1, 0, 0), nullptr },
        { presets.getChildFile ("User").getChildFile ("Mine.xml"), juce::Time (2001, 0, 1, 0, 0), nullptr },
        { factory.getChildFile ("Extra.xml"), juce::Time (2001, 0, 1, 0, 0), nullptr },
        { irs.getChildFile ("Mine.wav"), juce::Time (2001, 0, 1, 0, 0), nullptr },
    };
    for (const auto& c : cases)
        plant (c.file, c.modified);

    // Deleted factory responses come back; a read-only old factory preset is left alone.
    irs.getChildFile ("CHP_VocsClassic.wav").deleteFile();
    const auto readOnly = factory.getChildFile ("Modern_Metal.xml");
    plant (readOnly, localTime (2, 0, 0, 0));
    readOnly.setReadOnly (true);

    processor->installFactoryData();

    for (const auto& c : cases)
    {
        if (c.resourceName != nullptr)
            EXPECT_EQ (contentOf (c.file), resource (c.resourceName)) << c.file.getFullPathName();
        else
            EXPECT_EQ (c.file.loadFileAsString(), "the user's own") << c.file.getFullPathName();
    }
    EXPECT_EQ (contentOf (irs.getChildFile ("CHP_VocsClassic.wav")), resource ("CHP_VocsClassic_wav"));
    EXPECT_EQ (readOnly.loadFileAsString(), "the user's own");
    readOnly.setReadOnly (false);
    EXPECT_FALSE (processor->logFolder.exists());
}

TEST_F (FactoryData, AnInterruptedInstallLeavesNoShortFileBehind)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto target = processor->irFolder.getChildFile ("CHP_TweedClassic.wav");
    plant (target, localTime (3, 0, 0, 0), "old");

    // The response is larger than this limit: its write breaks off part-way, as on a full disk.
    {
        const torva::test::FileSizeLimit limit (4096);
        processor->installFactoryData();
    }
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_LT (target.getLastModificationTime().toMilliseconds(), localTime (5, 0, 0, 0).toMilliseconds());

    // So the next start still finds it outdated and writes it whole.
    processor->installFactoryData();
    EXPECT_EQ (contentOf (target), resource ("CHP_TweedClassic_wav"));
}

TEST_F (FactoryData, AFolderInPlaceOfAFactoryFileGivesWayOnlyWhenEmpty)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto emptyFolder = processor->irFolder.getChildFile ("CHP_AmericanModern.wav");
    const auto fullFolder = processor->presetFolder.getChildFile ("Factory").getChildFile ("Jazz_Clean.xml");
    for (const auto& f : { emptyFolder, fullFolder })
    {
        f.deleteFile();
        f.createDirectory();
        f.setLastModificationTime (localTime (1, 0, 0, 0));
    }
    fullFolder.getChildFile ("keep.txt").replaceWithText ("keep");

    processor->installFactoryData();
    EXPECT_EQ (contentOf (emptyFolder), resource ("CHP_AmericanModern_wav"));
    EXPECT_TRUE (fullFolder.getChildFile ("keep.txt").existsAsFile());
}

// A backup restored with its dates, or a machine without a clock, leaves the user's edits under factory names
// dated before the reference day. Such a file that already holds the built-in content is left as it is; one
// that holds anything else is kept beside it, out of every preset and response list, with one log line.
TEST_F (FactoryData, OldFilesWithTheUsersContentAreKeptBesideTheBuiltInOnes)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto presets = processor->presetFolder;
    const auto factory = presets.getChildFile ("Factory");

    struct Case
    {
        juce::File file;
        const char* resourceName;
    };
    const Case edited[] = {
        { presets.getChildFile ("Default.xml"), "Default_xml" },
        { factory.getChildFile ("Heavy_Crunch.xml"), "Heavy_Crunch_xml" },
        { processor->irFolder.getChildFile ("CHP_BritClassic.wav"), "CHP_BritClassic_wav" },
    };
    for (const auto& c : edited)
        plant (c.file, juce::Time (1970, 0, 2, 0, 0, 0, 0, true), "the user's own " + c.file.getFileName());

    const auto unchanged = factory.getChildFile ("Jazz_Clean.xml");
    unchanged.getParentDirectory().createDirectory();
    const auto jazz = resource ("Jazz_Clean_xml");
    ASSERT_TRUE (unchanged.replaceWithData (jazz.getData(), jazz.getSize()));
    const auto unchangedDate = localTime (3, 12, 0, 0);
    unchanged.setLastModificationTime (unchangedDate);

    const auto log = torva::test::captureLogOutput ([&] { processor->installFactoryData(); });

    for (const auto& c : edited)
    {
        SCOPED_TRACE (c.file.getFileName());
        EXPECT_EQ (contentOf (c.file), resource (c.resourceName));

        juce::Array<juce::File> kept;
        for (const auto& sibling : c.file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
            if (sibling != c.file && sibling.getFileName().startsWith (c.file.getFileNameWithoutExtension()))
                kept.add (sibling);
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0].loadFileAsString(), "the user's own " + c.file.getFileName());
        EXPECT_FALSE (kept[0].getFileName().endsWithIgnoreCase (".xml"));
        EXPECT_FALSE (kept[0].getFileName().endsWithIgnoreCase (".wav"));

        const auto line = c.file.getFullPathName() + " differs from the built-in file: kept it as "
                          + kept[0].getFileName() + " and wrote the built-in one";
        EXPECT_EQ (juce::String (log).indexOf (line), juce::String (log).lastIndexOf (line)) << log;
        EXPECT_GE (juce::String (log).indexOf (line), 0) << log;
    }

    EXPECT_EQ (contentOf (unchanged), jazz);
    EXPECT_EQ (unchanged.getLastModificationTime(), unchangedDate);
    EXPECT_EQ (factory.findChildFiles (juce::File::findFiles, false, "Jazz_Clean*").size(), 1);

    // The next start finds the built-in files fresh and keeps nothing more.
    const auto again = torva::test::captureLogOutput ([&] { processor->installFactoryData(); });
    EXPECT_FALSE (juce::String (again).contains ("kept it as")) << again;
}
