// The cabinet's impulse-response files on real folders: the list with its sub-folders, stepping, imports
// that copy only usable responses and leave nothing behind when a write fails, and deletions that never
// reach outside the IR folder.
#include <gtest/gtest.h>

#include "editor/cards/ImpulseResponseFiles.h"
#include "../support/AudioFileBytes.h"
#include "../support/ChildProcessRunner.h"
#include "../support/TestHelpers.h"

#include <csignal>
#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace torva::test;

void touch (const juce::File& file, const juce::String& content = "RIFF")
{
    writeTextFile (file, content);
}

// A usable response of that many frames; returns its bytes.
juce::MemoryBlock writeResponse (const juce::File& file, int numFrames)
{
    const auto bytes = wavBytes (1, numFrames);
    writeBytes (file, bytes);
    return bytes;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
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
    const auto clean = writeResponse (source.folder.getChildFile ("Clean.wav"), 100);
    const auto one = writeResponse (source.folder.getChildFile ("Cabs.old/one.wav"), 200);
    writeResponse (source.folder.getChildFile ("Cabs.old/Deeper/two.WAV"), 300);

    const auto file = irfiles::importIntoFolder (source.folder.getChildFile ("Clean.wav"), irFolder).imported;
    EXPECT_EQ (file, ir ("Clean_1_2.wav")) << "Clean.WAV in another case counts as taken";
    EXPECT_EQ (bytesOf (file), clean);
    EXPECT_EQ (ir ("Clean_1.wav").loadFileAsString(), "second");

    const auto folder = irfiles::importIntoFolder (source.folder.getChildFile ("Cabs.old"), irFolder).imported;
    EXPECT_EQ (folder, ir ("Cabs"));
    EXPECT_EQ (bytesOf (ir ("Cabs/one.wav")), one);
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

// Only what the cabinet can use is copied: a header that would stall the reader, a text file, a link to a
// huge sparse file and a response too long are refused with the reason; nothing of theirs is read whole
// or written.
TEST_F (ImpulseResponseImport, OnlyUsableResponsesAreCopiedAndEachRefusalSaysWhy)
{
    TemporaryFolder source;
    const auto folder = source.folder.getChildFile ("Mixed");
    const auto good = writeResponse (folder.getChildFile ("Good.wav"), 100);
    writeBytes (folder.getChildFile ("Wide.wav"), wavBytes (stallingChannelCount, 1));
    touch (folder.getChildFile ("Notes.wav"), "not audio");
    writeResponse (folder.getChildFile ("Long.wav"), 48000 * 6);
    touch (folder.getChildFile ("readme.txt"));
    const auto sparse = source.folder.getChildFile ("sparse.bin");
    writeResponse (sparse, 100);
    ASSERT_EQ (::truncate (sparse.getFullPathName().toRawUTF8(), (off_t) 3 << 30), 0);
    ASSERT_TRUE (sparse.createSymbolicLink (folder.getChildFile ("Huge.wav"), true));

    const auto result = irfiles::importIntoFolder (folder, irFolder);
    EXPECT_EQ (result.imported, ir ("Mixed"));
    EXPECT_EQ (result.numCopied, 1);
    EXPECT_EQ (result.numOtherEntries, 1);
    EXPECT_TRUE (result.failure.isEmpty()) << result.failure;
    EXPECT_EQ (result.refused.size(), 4) << result.refused.joinIntoString ("\n");
    const char* reasons[] = { "Huge.wav: it is 3.0 GB", "Long.wav: it lasts 6.0 s", "Notes.wav: it is not an audio file",
                              "Wide.wav: its header claims 2881 channels" };
    for (const char* reason : reasons)
        EXPECT_TRUE (result.refused.joinIntoString ("\n").contains (reason)) << reason;

    EXPECT_EQ (bytesOf (ir ("Mixed/Good.wav")), good);
    EXPECT_EQ (ir ("Mixed").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Chosen alone, a refused file gives nothing and says why.
    const auto alone = irfiles::importIntoFolder (folder.getChildFile ("Wide.wav"), irFolder);
    EXPECT_EQ (alone.imported, juce::File());
    EXPECT_EQ (alone.refused.size(), 1);
    EXPECT_FALSE (ir ("Wide.wav").exists());
}

// A disk that fills up part-way: the import stops at the first write that fails, removes everything it
// wrote and says so, and the files already in the IR folder stay as they were. Run in a child process that
// mounts a 256 kB file system over the IR folder; where it may not mount one, files are limited to 100 kB
// instead, so the same write fails.
TEST_F (ImpulseResponseImport, AWriteThatFailsEndsTheImportAndLeavesNothingOfIt)
{
    // The child starts afresh: a fork of a process with the plug-in's threads may inherit a held lock.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    TemporaryFolder source;
    const auto folder = source.folder.getChildFile ("Cabs");
    for (const char* name : { "A.wav", "B.wav", "D.wav" })
        writeResponse (folder.getChildFile (name), 20000); // 40 kB each
    writeResponse (folder.getChildFile ("C.wav"), 150000); // 300 kB: never fits

    EXPECT_EXIT (
        {
            torva::test::endThisProcessAfter (60);
            const bool mounted = ::unshare (CLONE_NEWNS) == 0
                                 && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                                 && ::mount ("tmpfs", irFolder.getFullPathName().toRawUTF8(), "tmpfs", 0,
                                             "size=256k")
                                        == 0;
            if (! mounted)
            {
                rlimit limit {};
                limit.rlim_cur = limit.rlim_max = 100000;
                std::signal (SIGXFSZ, SIG_IGN);
                ::setrlimit (RLIMIT_FSIZE, &limit);
            }
            touch (ir ("Mine.wav"), "kept");
            const auto countEntries = [&]
            { return irFolder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(); };
            const int before = countEntries();

            const auto result = irfiles::importIntoFolder (folder, irFolder);
            std::fprintf (stderr, "mounted %d, copied %d, failure '%s', entries %d of %d\n", (int) mounted,
                          result.numCopied, result.failure.toRawUTF8(), countEntries(), before);
            const bool ok = result.imported == juce::File() && result.numCopied == 0
                            && result.failure.contains ("C.wav could not be written") && countEntries() == before
                            && ir ("Mine.wav").loadFileAsString() == "kept";
            std::_Exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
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
