// The cabinet's impulse-response files on real folders: the list with its sub-folders, stepping, and
// imports and deletions that never reach outside the IR folder.
#include <gtest/gtest.h>

#include "editor/cards/ImpulseResponseFiles.h"
#include "../support/TestHelpers.h"

namespace
{
using namespace torva::test;

void touch (const juce::File& file, const juce::String& content = "RIFF")
{
    writeTextFile (file, content);
}

class ImpulseResponseFolder : public ::testing::Test
{
protected:
    ImpulseResponseFolder()
    {
        touch (ir ("b.wav"));
        touch (ir ("A.wav"));
        touch (ir ("Clean.WAV"));
        touch (ir ("notes.txt"));
        touch (ir ("V30/x.wav"));
        touch (ir ("v20/y.wav"));
        touch (ir ("Empty/readme.txt"));
    }

    juce::File ir (const juce::String& relative) const { return irFolder.getChildFile (relative); }

    TemporaryFolder temporary;
    juce::File irFolder { temporary.folder.getChildFile ("TORVA/IRs") };
};

using ImpulseResponseListing = ImpulseResponseFolder;
using ImpulseResponseImport = ImpulseResponseFolder;
using ImpulseResponseDeletion = ImpulseResponseFolder;
} // namespace

TEST_F (ImpulseResponseListing, TopLevelFilesThenOneSubMenuPerFolderInCaseInsensitiveOrder)
{
    ImpulseResponseList list;
    list.scan (irFolder);

    const juce::StringArray expected { "A.wav", "b.wav", "Clean.WAV", "v20/y.wav", "V30/x.wav" };
    ASSERT_EQ (list.getNumItems(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (list.getFile (i + 1), ir (expected[i])) << expected[i];
        EXPECT_EQ (list.findId (ir (expected[i])), i + 1) << expected[i];
    }
    EXPECT_EQ (list.findId (ir ("notes.txt")), 0);
    EXPECT_EQ (list.findId ({}), 0);
    EXPECT_EQ (list.getFile (0), juce::File());

    juce::ComboBox box;
    list.fill (box);
    EXPECT_EQ (box.getNumItems(), 5);
    juce::StringArray topLevel, subMenus;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        (it.getItem().subMenu != nullptr ? subMenus : topLevel).add (it.getItem().text);
    EXPECT_EQ (topLevel, juce::StringArray ({ "A", "b", "Clean" }));
    EXPECT_EQ (subMenus, juce::StringArray ({ "v20", "V30" })) << "a folder without responses gives no sub-menu";
    EXPECT_EQ (box.getItemText (4), "x");

    // Next from the last item, which lies in a sub-menu, wraps to the first; Previous from the first to it.
    EXPECT_EQ (list.step (5, +1), 1);
    EXPECT_EQ (list.step (1, -1), 5);
    EXPECT_EQ (list.step (2, +1), 3);
}

TEST_F (ImpulseResponseImport, FilesAndFoldersGetFreeNamesAndNothingIsReplaced)
{
    touch (ir ("Clean_1.wav"), "second");
    TemporaryFolder source;
    touch (source.folder.getChildFile ("Clean.wav"), "imported");
    touch (source.folder.getChildFile ("Cabs.old/one.wav"), "one");
    touch (source.folder.getChildFile ("Cabs.old/Deeper/two.WAV"), "two");

    const auto file = irfiles::importIntoFolder (source.folder.getChildFile ("Clean.wav"), irFolder).imported;
    EXPECT_EQ (file, ir ("Clean_1_2.wav")) << "Clean.WAV in another case counts as taken";
    EXPECT_EQ (file.loadFileAsString(), "imported");
    EXPECT_EQ (ir ("Clean_1.wav").loadFileAsString(), "second");

    const auto folder = irfiles::importIntoFolder (source.folder.getChildFile ("Cabs.old"), irFolder).imported;
    EXPECT_EQ (folder, ir ("Cabs"));
    EXPECT_EQ (ir ("Cabs/one.wav").loadFileAsString(), "one");
    EXPECT_FALSE (ir ("Cabs/Deeper").exists()) << "the list shows one level of folders only";
    EXPECT_EQ (irfiles::importIntoFolder (source.folder.getChildFile ("Cabs.old"), irFolder).imported, ir ("Cabs_1"));

    ImpulseResponseList list;
    list.scan (irFolder);
    EXPECT_GT (list.findId (ir ("Cabs/one.wav")), 0);
    EXPECT_GT (list.findId (ir ("Clean_1_2.wav")), 0);
}

TEST_F (ImpulseResponseImport, TheIrFolderItsAncestorsAndItsContentAreRefused)
{
    const auto countEntries = [&]
    { return irFolder.findChildFiles (juce::File::findFilesAndDirectories, true).size(); };
    const int before = countEntries();
    TemporaryFolder source;
    touch (source.folder.getChildFile ("notes.txt"));

    const juce::File refused[] = {
        irFolder,
        irFolder.getParentDirectory(),                 // the data folder, which holds the IR folder
        temporary.folder,                              // further up
        juce::File (irFolder.getFullPathName() + "/"), // the folder again, spelt differently
        ir ("A.wav"),                                  // already inside
        ir ("V30"),
        ir ("V30/x.wav"),
        source.folder.getChildFile ("notes.txt"), // not an impulse response
        source.folder.getChildFile ("missing.wav"),
        juce::File ("/dev/zero"),
        juce::File(),
    };

    for (const auto& chosen : refused)
        EXPECT_EQ (irfiles::importIntoFolder (chosen, irFolder).imported, juce::File()) << chosen.getFullPathName();
    EXPECT_EQ (countEntries(), before);

    // A symbolic link to an ancestor is the ancestor.
    const auto link = source.folder.getChildFile ("link");
    ASSERT_TRUE (temporary.folder.createSymbolicLink (link, true));
    EXPECT_EQ (irfiles::importIntoFolder (link, irFolder).imported, juce::File());
    EXPECT_EQ (countEntries(), before);
}

TEST_F (ImpulseResponseDeletion, OnlyFilesAndSubFoldersInsideTheIrFolder)
{
    TemporaryFolder outside;
    touch (outside.folder.getChildFile ("Mine.wav"));
    const auto defaultFile = ir ("A.wav");

    EXPECT_EQ (irfiles::deletableFile (ir ("b.wav"), defaultFile, irFolder), ir ("b.wav"));
    EXPECT_EQ (irfiles::deletableFile (ir ("V30/x.wav"), defaultFile, irFolder), ir ("V30/x.wav"));
    EXPECT_EQ (irfiles::deletableFile (defaultFile, defaultFile, irFolder), juce::File());
    EXPECT_EQ (irfiles::deletableFile (outside.folder.getChildFile ("Mine.wav"), defaultFile, irFolder), juce::File());
    EXPECT_EQ (irfiles::deletableFile (ir ("../../elsewhere.wav"), defaultFile, irFolder), juce::File());
    EXPECT_EQ (irfiles::deletableFile ({}, defaultFile, irFolder), juce::File());

    EXPECT_EQ (irfiles::deletableFolder (ir ("V30/x.wav"), irFolder), ir ("V30"));
    EXPECT_EQ (irfiles::deletableFolder (ir ("b.wav"), irFolder), juce::File()) << "never the IR folder itself";
    EXPECT_EQ (irfiles::deletableFolder (outside.folder.getChildFile ("Mine.wav"), irFolder), juce::File());
    EXPECT_EQ (irfiles::deletableFolder ({}, irFolder), juce::File());

    // A sub-folder that is a link to a folder outside: neither the folder nor its files.
    ASSERT_TRUE (outside.folder.createSymbolicLink (ir ("Linked"), true));
    EXPECT_EQ (irfiles::deletableFolder (ir ("Linked/Mine.wav"), irFolder), juce::File());
    EXPECT_EQ (irfiles::deletableFile (ir ("Linked/Mine.wav"), defaultFile, irFolder), juce::File());
}
