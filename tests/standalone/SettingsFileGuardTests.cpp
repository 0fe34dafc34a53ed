#include <gtest/gtest.h>

#include "../support/TestHelpers.h"
#include "standalone/CustomStandaloneFilterApp.h"
#include "standalone/SettingsFileGuard.h"

#include <cstring>

namespace
{
juce::File damagedSibling (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".damaged");
}
} // namespace

TEST (SettingsFile, LivesInTheUsersConfigFolder)
{
    const auto options = juce::CustomStandaloneFilterApp::settingsFileOptions ("TORVA");
    EXPECT_EQ (options.getDefaultFile(), juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                             .getChildFile (".config/TORVA/TORVA.settings"));
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST (SettingsFile, ReadableOrMissingFilesAreLeftAlone)
{
    torva::test::TemporaryFolder folder;
    const auto file = folder.folder.getChildFile ("TORVA.settings");

    EXPECT_TRUE (setAsideDamagedSettingsFile (file));
    EXPECT_FALSE (file.exists());

    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile settings (file, options);
        settings.setValue ("shouldMuteInput", false);
        ASSERT_TRUE (settings.save());
    }
    const auto content = file.loadFileAsString();
    EXPECT_TRUE (setAsideDamagedSettingsFile (file));
    EXPECT_EQ (file.loadFileAsString(), content);
    EXPECT_FALSE (damagedSibling (file).exists());
}

TEST (SettingsFile, DamagedEmptyOrFolderIsKeptAsideAndDefaultsAreSavedAnew)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "empty", [] (const juce::File& f) { f.create(); } },
        { "cut short", [] (const juce::File& f)
          { f.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"filt"); } },
        { "other document", [] (const juce::File& f) { f.replaceWithText ("<SOMETHING/>"); } },
        { "binary noise", [] (const juce::File& f) { f.replaceWithData ("\x01\x02\xff\xfe garbage", 12); } },
        { "folder", [] (const juce::File& f) { f.getChildFile ("inside.txt").create(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        torva::test::TemporaryFolder folder;
        const auto file = folder.folder.getChildFile ("TORVA.settings");
        c.make (file);
        const bool wasFolder = file.isDirectory();
        juce::MemoryBlock original;
        if (! wasFolder)
            file.loadFileAsData (original);

        EXPECT_TRUE (setAsideDamagedSettingsFile (file));

        const auto keptAs = damagedSibling (file);
        ASSERT_TRUE (keptAs.exists());
        EXPECT_EQ (keptAs.isDirectory(), wasFolder);
        if (! wasFolder)
        {
            juce::MemoryBlock kept;
            keptAs.loadFileAsData (kept);
            // (JUCE's MemoryBlock comparison passes a null pointer to memcmp for empty blocks.)
            ASSERT_EQ (kept.getSize(), original.getSize());
            EXPECT_TRUE (original.isEmpty()
                         || std::memcmp (kept.getData(), original.getData(), original.getSize()) == 0);
        }

        // The program then starts on defaults and its settings are saved in the usual place.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile settings (file, options);
        EXPECT_EQ (settings.getAllProperties().size(), 0);
        settings.setValue ("shouldMuteInput", false);
        EXPECT_TRUE (settings.save());
        EXPECT_TRUE (file.existsAsFile());

        // A second damaged file does not replace the first one kept aside.
        file.replaceWithText ("again damaged");
        EXPECT_TRUE (setAsideDamagedSettingsFile (file));
        EXPECT_TRUE (keptAs.exists());
        EXPECT_EQ (keptAs.isDirectory(), wasFolder);
    }
}
