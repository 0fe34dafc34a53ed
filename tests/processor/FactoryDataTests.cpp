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

// A file under a factory name that holds anything else is the user's, whatever its date: a machine without a
// clock dates every save before any day one could name, and a backup restores old dates.
TEST_F (FactoryData, OnlyMissingFactoryFilesAreWrittenWhateverTheDates)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto presets = processor->presetFolder;
    const auto factory = presets.getChildFile ("Factory");
    const auto irs = processor->irFolder;

    const struct
    {
        juce::File file;
        juce::Time modified;
    } cases[] = {
        { factory.getChildFile ("Funky_Clean.xml"), localTime (4, 23, 59, 59) },
        { factory.getChildFile ("Jazz_Clean.xml"), localTime (5, 0, 0, 0) },
        { factory.getChildFile ("Bluesy_Solo.xml"), juce::Time (2030, 0, 1, 0, 0) },
        { presets.getChildFile ("Default.xml"), juce::Time (1970, 0, 2, 0, 0) },
        { irs.getChildFile ("CHP_BritClassic.wav"), localTime (4, 23, 59, 59) },
        { presets.getChildFile ("StageMode.json"), juce::Time (2001, 0, 1, 0, 0) },
        { presets.getChildFile ("User").getChildFile ("Mine.xml"), juce::Time (2001, 0, 1, 0, 0) },
        { factory.getChildFile ("Extra.xml"), juce::Time (2001, 0, 1, 0, 0) },
        { irs.getChildFile ("Mine.wav"), juce::Time (2001, 0, 1, 0, 0) },
    };
    for (const auto& c : cases)
        plant (c.file, c.modified);

    // Deleted factory files come back; a read-only one stays as it is.
    irs.getChildFile ("CHP_VocsClassic.wav").deleteFile();
    factory.getChildFile ("Heavy_Crunch.xml").deleteFile();
    const auto readOnly = factory.getChildFile ("Modern_Metal.xml");
    plant (readOnly, localTime (2, 0, 0, 0));
    readOnly.setReadOnly (true);

    const auto log = torva::test::captureLogOutput ([&] { processor->installFactoryData(); });

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.file.loadFileAsString(), "the user's own") << c.file.getFullPathName();
        EXPECT_EQ (c.file.getLastModificationTime(), c.modified) << c.file.getFullPathName();
    }
    EXPECT_EQ (contentOf (irs.getChildFile ("CHP_VocsClassic.wav")), resource ("CHP_VocsClassic_wav"));
    EXPECT_EQ (contentOf (factory.getChildFile ("Heavy_Crunch.xml")), resource ("Heavy_Crunch_xml"));
    EXPECT_EQ (readOnly.loadFileAsString(), "the user's own");
    readOnly.setReadOnly (false);
    EXPECT_FALSE (processor->logFolder.exists());
    EXPECT_EQ (log, "");
}

TEST_F (FactoryData, AnInterruptedInstallLeavesNoShortFileBehind)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto target = processor->irFolder.getChildFile ("CHP_TweedClassic.wav");
    target.deleteFile();
    const auto before = treeOf (documentsData());

    // The response is larger than this limit: its write breaks off part-way, as on a full disk.
    {
        const torva::test::FileSizeLimit limit (4096);
        processor->installFactoryData();
    }
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (treeOf (documentsData()), before);

    // So the next start still finds it missing and writes it whole.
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

// A link the user put at a factory name is the user's, wherever it leads: it was taken for a folder (the
// link followed), removed, and the built-in file written in its place, with nothing said. Every link stays as
// it was, and a factory file that could not be written because of it is one log line.
TEST_F (FactoryData, ALinkAtAFactoryNameStaysWhereverItLeads)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto userResponses = documentsData().getSiblingFile ("My responses");
    ASSERT_TRUE (userResponses.createDirectory());
    ASSERT_TRUE (userResponses.getChildFile ("Mine.wav").replaceWithText ("the user's own"));

    const struct
    {
        const char* name;
        juce::File link;
        juce::File leadsTo;
        bool logged; // the built-in file is missing, and a line says why
    } cases[] = {
        { "to the user's folder of responses", processor->irFolder.getChildFile ("CHP_AmericanClassic.wav"),
          userResponses, true },
        { "to an empty folder", processor->irFolder.getChildFile ("CHP_BritClassic.wav"),
          userResponses.getChildFile ("Empty"), true },
        { "to nothing", processor->presetFolder.getChildFile ("Factory").getChildFile ("Jazz_Clean.xml"),
          userResponses.getChildFile ("Gone.xml"), true },
        { "to the user's own file", processor->presetFolder.getChildFile ("Default.xml"),
          userResponses.getChildFile ("Mine.wav"), false },
    };
    ASSERT_TRUE (userResponses.getChildFile ("Empty").createDirectory());
    for (const auto& c : cases)
    {
        c.link.deleteRecursively();
        ASSERT_TRUE (c.leadsTo.createSymbolicLink (c.link, true)) << c.name;
    }

    const auto log = torva::test::captureLogOutput ([&] { processor->installFactoryData(); });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.link.getLinkedTarget().getFullPathName(), c.leadsTo.getFullPathName());
        EXPECT_EQ (juce::String (log).contains ("not installed: " + c.link.getFullPathName() + " is taken"), c.logged)
            << log;
    }
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (log).trim()).size(), 3) << log;
    EXPECT_EQ (userResponses.getChildFile ("Mine.wav").loadFileAsString(), "the user's own");
    EXPECT_TRUE (userResponses.getChildFile ("Empty").isDirectory());
    EXPECT_FALSE (userResponses.getChildFile ("Gone.xml").exists());
    userResponses.deleteRecursively();
}

// On a machine whose clock stands before the day the program was made, a Save over Default was put aside as
// one more hidden copy at every start and the built-in file written back. The saved Default stands, is what
// each start loads, and nothing piles up beside it; built-in files carrying such dates are left untouched.
TEST_F (FactoryData, ASavedDefaultDatedBeforeAnyClockStandsOverTwoStarts)
{
    auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto defaultFile = processor->getDefaultPresetFile();
    const auto jazz = processor->presetFolder.getChildFile ("Factory").getChildFile ("Jazz_Clean.xml");
    const juce::Time longAgo (1970, 0, 1, 0, 0, 30, 0, false);

    torva::test::setParameter (*processor, ParamId::gain[0], 0.77f);
    ASSERT_TRUE (processor->savePreset (defaultFile));
    const auto saved = contentOf (defaultFile);
    ASSERT_NE (saved, resource ("Default_xml"));
    for (const auto& file : { defaultFile, jazz })
        ASSERT_TRUE (file.setLastModificationTime (longAgo));
    const auto tree = treeOf (documentsData());

    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE (start);
        processor.reset();
        const auto log = torva::test::captureLogOutput ([&] { processor = std::make_unique<ZkPluginAudioProcessor>(); });

        EXPECT_EQ (contentOf (defaultFile), saved);
        EXPECT_FLOAT_EQ (torva::test::parameterValue (*processor, ParamId::gain[0]), 0.77f);
        EXPECT_EQ (treeOf (documentsData()), tree);
        EXPECT_EQ (jazz.getLastModificationTime(), longAgo);
        EXPECT_FALSE (juce::String (log).contains ("Default.xml")) << log;
    }
}
