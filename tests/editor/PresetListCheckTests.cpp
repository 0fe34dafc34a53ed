// The slot boxes' preset lists: only files that read as presets, each read again only once it changed.
#include <gtest/gtest.h>

#include "editor/screens/PresetListCheck.h"
#include "../support/TestHelpers.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

TEST (PresetListCheck, ListsWhatReadsAsAPresetAndReadsOnlyWhatChanged)
{
    char pattern[] = "/tmp/torva-preset-list-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    ASSERT_NE (made, nullptr);
    const juce::File folder (made);
    const auto write = [&] (const char* name, const char* text)
    { torva::test::writeTextFile (folder.getChildFile (name), text); };

    // Stands for the preset check: a file reads as a preset when it starts with "preset".
    std::atomic<int> reads { 0 };
    PresetListCheck check ([&reads] (const juce::File& file)
                           {
        ++reads;
        return file.loadFileAsString().startsWith ("preset");
    });
    const auto names = [&]
    {
        juce::StringArray result;
        for (const auto& file : check.list (folder))
            result.add (file.getFileName());
        return result.joinIntoString (",");
    };

    write ("b.xml", "preset");
    write ("A.XML", "preset");
    write ("Broken.xml", "a text file");
    write ("notes.txt", "preset");
    for (int i = 0; i < 200; ++i) // enough to be read by several workers
        write (("m" + juce::String (i).paddedLeft ('0', 3) + ".xml").toRawUTF8(), i % 2 == 0 ? "preset" : "no");
    ASSERT_TRUE (folder.getChildFile ("Folder.xml").createDirectory());

    const auto first = names();
    EXPECT_TRUE (first.startsWith ("A.XML,b.xml,m000.xml,m002.xml,")) << first;
    EXPECT_FALSE (first.contains ("Broken") || first.contains ("m001") || first.contains ("notes") || first.contains ("Folder"));
    EXPECT_EQ (reads.load(), 203);

    // Unchanged files are not read again.
    EXPECT_EQ (names(), first);
    EXPECT_EQ (reads.load(), 203);

    // A file mended, one spoilt (at the same size, at once), one added and one deleted: only the changed and the
    // new are read, and the list follows each of them.
    write ("Broken.xml", "preset after all");
    write ("b.xml", "spoilt");
    write ("c.xml", "preset");
    ASSERT_TRUE (folder.getChildFile ("A.XML").deleteFile());
    const auto second = names();
    EXPECT_EQ (reads.load(), 206);
    EXPECT_TRUE (second.startsWith ("Broken.xml,c.xml,m000.xml,")) << second;

    folder.deleteRecursively();
}
