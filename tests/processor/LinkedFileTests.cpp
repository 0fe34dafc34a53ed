// Saving over a file that is a symbolic link (a preset or the stage-mode file kept in a synced folder): the
// file behind the link gets the new content, still in one step, and the link stays a link.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "StateTestSupport.h"
#include "processor/SafeFileWriter.h"
#include "processor/StateBlock.h"
#include "../support/TestHelpers.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class LinkedFiles : public ::testing::Test
{
protected:
    LinkedFiles() { folder.createDirectory(); }
    ~LinkedFiles() override { folder.deleteRecursively(); }

    // A link at `at` holding `pointingTo` as written, relative or absolute.
    static void link (const juce::File& at, const juce::String& pointingTo)
    {
        at.getParentDirectory().createDirectory();
        ASSERT_EQ (::symlink (pointingTo.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
    }

    static juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    // Nothing half-written stays behind in any folder a save went through.
    static void expectNoTemporaryFilesIn (const juce::File& dir)
    {
        for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, ".partial-*"))
            ADD_FAILURE() << file.getFullPathName();
    }

    // A synced folder of the user's, outside the data folder.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Synced");
};
} // namespace

TEST_F (LinkedFiles, APresetSavedOverALinkReachesTheFileBehindIt)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto user = processor->presetFolder.getChildFile ("User");
    const auto real = folder.getChildFile ("Real.xml");
    real.replaceWithText ("the synced preset");

    // One link straight to the file, one relative, one to the other link.
    const auto absolute = user.getChildFile ("Absolute.xml");
    const auto relative = user.getChildFile ("Relative.xml");
    const auto chained = user.getChildFile ("Chained.xml");
    link (absolute, real.getFullPathName());
    link (relative, real.getRelativePathFrom (user));
    link (chained, "Relative.xml");

    float gain = 0.1f;
    for (const auto& saved : { absolute, relative, chained })
    {
        SCOPED_TRACE (saved.getFileName());
        torva::test::setParameter (*processor, ParamId::gain[0], gain += 0.2f);
        ASSERT_TRUE (processor->savePreset (saved));

        for (const auto& each : { absolute, relative, chained })
            EXPECT_TRUE (each.isSymbolicLink()) << each.getFileName();
        const auto xml = stateblock::readFile (real);
        ASSERT_NE (xml, nullptr);
        EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", ParamId::gain[0])->getDoubleAttribute ("value"), gain);

        torva::test::setParameter (*processor, ParamId::gain[0], 0.0f);
        processor->loadPreset (saved, true, true);
        EXPECT_FLOAT_EQ (torva::test::parameterValue (*processor, ParamId::gain[0]), gain);
    }
    for (const auto& dir : { user, folder })
        expectNoTemporaryFilesIn (dir);

    for (const auto& each : { absolute, relative, chained })
        each.deleteFile();
}

TEST_F (LinkedFiles, AStageModeEditReachesTheFileBehindALink)
{
    const auto presets = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                             .getChildFile ("TORVA")
                             .getChildFile ("Presets");
    const auto stageMode = presets.getChildFile ("StageMode.json");
    const auto real = folder.getChildFile ("StageMode.json");
    ASSERT_TRUE (real.replaceWithData (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize));
    stageMode.deleteFile();
    link (stageMode, real.getRelativePathFrom (presets));

    auto processor = std::make_unique<ZkPluginAudioProcessor>();
    EXPECT_TRUE (processor->renameScene ("LINKED"));
    EXPECT_TRUE (stageMode.isSymbolicLink());
    EXPECT_TRUE (real.loadFileAsString().contains ("\"name\": \"LINKED\""));
    expectNoTemporaryFilesIn (presets);
    expectNoTemporaryFilesIn (folder);

    // The next start reads it through the link, and the link stays.
    processor.reset();
    processor = std::make_unique<ZkPluginAudioProcessor>();
    EXPECT_EQ (processor->stageModeData.getProperty ("scenes", {}).getProperty ("scene_1", {}).getProperty ("name", {}),
               juce::var ("LINKED"));
    EXPECT_TRUE (stageMode.isSymbolicLink());

    // The other tests of this process expect the built-in file in place.
    processor.reset();
    stageMode.deleteFile();
    ASSERT_TRUE (stageMode.replaceWithData (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize));
}

// A link whose file is gone is written through only where its folder still exists (never growing a folder
// tree where an unmounted drive would be); links in a circle, or more in a row than the system follows, and
// links to what the writer refuses anyway are not written through. Every link stays as it was.
TEST_F (LinkedFiles, LinksThatLeadNowhereOrRoundInCirclesAreNotWrittenThrough)
{
    const auto readOnly = folder.getChildFile ("ReadOnly.xml");
    readOnly.replaceWithText ("kept");
    readOnly.setReadOnly (true);
    folder.getChildFile ("Folder.xml").createDirectory();

    link (folder.getChildFile ("Dangling.xml"), "Gone.xml");
    link (folder.getChildFile ("Unmounted.xml"), "/nonexistent-torva-drive/Presets/Gone.xml");
    link (folder.getChildFile ("CircleA.xml"), "CircleB.xml");
    link (folder.getChildFile ("CircleB.xml"), "CircleA.xml");
    link (folder.getChildFile ("ToReadOnly.xml"), "ReadOnly.xml");
    link (folder.getChildFile ("ToFolder.xml"), "Folder.xml");

    // Chains of 40 links (as many as the system follows) and of 41, each ending at a file.
    folder.getChildFile ("End40.xml").replaceWithText ("old");
    folder.getChildFile ("End41.xml").replaceWithText ("old");
    for (int i = 1; i <= 40; ++i)
        link (folder.getChildFile ("Chain40_" + juce::String (i)),
              i < 40 ? "Chain40_" + juce::String (i + 1) : juce::String ("End40.xml"));
    for (int i = 1; i <= 41; ++i)
        link (folder.getChildFile ("Chain41_" + juce::String (i)),
              i < 41 ? "Chain41_" + juce::String (i + 1) : juce::String ("End41.xml"));

    const struct
    {
        const char* link;
        bool written;
        const char* reached; // the file that then holds the text, if written
    } cases[] = {
        { "Dangling.xml", true, "Gone.xml" },
        { "Unmounted.xml", false, nullptr },
        { "CircleA.xml", false, nullptr },
        { "ToReadOnly.xml", false, nullptr },
        { "ToFolder.xml", false, nullptr },
        { "Chain40_1", true, "End40.xml" },
        { "Chain41_1", false, nullptr },
    };

    const juce::String text ("new");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        const auto linkFile = folder.getChildFile (c.link);
        EXPECT_EQ (writeFileSafely (linkFile, text.toRawUTF8(), text.getNumBytesAsUTF8()).wasOk(), c.written);
        EXPECT_TRUE (linkFile.isSymbolicLink());
        if (c.reached != nullptr)
        {
            EXPECT_EQ (folder.getChildFile (c.reached).loadFileAsString(), text);
        }
    }

    EXPECT_FALSE (juce::File ("/nonexistent-torva-drive").exists());
    EXPECT_EQ (readOnly.loadFileAsString(), "kept");
    EXPECT_EQ (folder.getChildFile ("End41.xml").loadFileAsString(), "old");
    EXPECT_TRUE (folder.getChildFile ("Folder.xml").isDirectory());
    expectNoTemporaryFilesIn (folder);
    readOnly.setReadOnly (false);
}

// A save replaces the file it names with a new one: that one keeps the old file's permissions (a preset kept
// private stays private), and what is not a regular file (a named pipe at the end of a link) is never
// replaced: the save fails and says why, once.
TEST_F (LinkedFiles, ASaveKeepsThePermissionsOfTheFileItReplacesAndNeverReplacesAPipe)
{
    const auto processor = std::make_unique<ZkPluginAudioProcessor>();
    const auto user = processor->presetFolder.getChildFile ("User");
    const auto modeOf = [] (const juce::File& file)
    {
        struct stat info
        {
        };
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) info.st_mode : -1;
    };

    const struct
    {
        const char* name;
        const char* behind; // what the save reaches, in the synced folder
        bool linked;        // saved through a link in the user folder, or at the file itself
        bool isPipe;
        mode_t permissions;
    } cases[] = {
        { "private preset behind a link", "Private.xml", true, false, 0600 },
        { "group-readable preset", "Group.xml", false, false, 0640 },
        { "preset open to all", "Open.xml", false, false, 0666 },
        { "named pipe behind a link", "Pipe.xml", true, true, 0600 },
        { "named pipe", "OwnPipe.xml", false, true, 0644 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto behind = folder.getChildFile (c.behind);
        if (c.isPipe)
            ASSERT_EQ (::mkfifo (behind.getFullPathName().toRawUTF8(), c.permissions), 0);
        else
            ASSERT_TRUE (behind.replaceWithText ("the old sound"));
        ASSERT_EQ (::chmod (behind.getFullPathName().toRawUTF8(), c.permissions), 0);
        const auto saved = c.linked ? user.getChildFile (c.behind) : behind;
        if (c.linked)
            link (saved, behind.getFullPathName());

        bool written = false;
        const auto log = torva::test::captureLogOutput ([&] { written = processor->savePreset (saved); });

        EXPECT_EQ (written, ! c.isPipe);
        EXPECT_EQ (modeOf (behind), (int) ((c.isPipe ? S_IFIFO : S_IFREG) | c.permissions));
        EXPECT_EQ (saved.isSymbolicLink(), c.linked);
        if (c.isPipe)
            EXPECT_EQ (torva::test::countOf (log, "Preset not saved: " + behind.getFullPathName().toStdString()
                                                      + " is not a regular file"),
                       1)
                << log;
        else
            EXPECT_NE (stateblock::readFile (behind), nullptr);
        saved.deleteFile();
    }
    for (const auto& dir : { user, folder })
        expectNoTemporaryFilesIn (dir);
}
