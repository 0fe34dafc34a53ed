// Where the user guide is written and when a file already there gives way: only to a newer guide of ours.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/bars/PresetFileRules.h"
#include "processor/UserGuideFile.h"
#include "../support/TestHelpers.h"

#include <functional>

namespace
{
// The page carries only the revision mark in its head and a body unlike the built-in guide's, so
// its bytes never equal the embedded guide even when the revision matches.
juce::String guideOfRevision (int revision)
{
    return "<!DOCTYPE html><html><head><meta name=\"torva-user-guide\" content=\"" + juce::String (revision)
           + "\"></head><body>an edited guide</body></html>";
}

// The embedded guide's bytes, which the tests compare byte for byte against what ends up on disk.
juce::MemoryBlock builtInGuide()
{
    return { BinaryData::UserGuide_html, (size_t) BinaryData::UserGuide_htmlSize };
}
} // namespace

TEST (UserGuideFile, RevisionMarkIsReadFromTheHeadOnly)
{
    EXPECT_GE (userguide::builtInRevision(), 1);
    // Every case but the first lacks a usable number and is expected to give -1; 12345678901 is
    // larger than an int can hold.
    const std::pair<juce::String, int> cases[] = {
        { guideOfRevision (3), 3 },
        { "<html><head><title>notes</title></head></html>", -1 },
        { "<meta name=\"torva-user-guide\" content=\"\">", -1 },
        { "<meta name=\"torva-user-guide\" content=\"12345678901\">", -1 },
        { "", -1 },
    };
    for (const auto& [text, revision] : cases)
        EXPECT_EQ (userguide::revisionOf (text), revision) << text;
}

TEST (UserGuideFile, WrittenWhenMissingAndReplacedOnlyWhenOursAndOlder)
{
    const int current = userguide::builtInRevision();
    // `before` prepares the target path, `shownName` is the file `install` must return, and
    // `builtInAfterwards` says whether the target must end up holding the embedded guide.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> before;
        const char* shownName; // nullptr: nothing shown
        bool builtInAfterwards;
    };
    const auto usersOwn = [] (const juce::File& f) { f.replaceWithText ("<html>my notes</html>"); };
    // The target is written only when it is missing or holds a lower revision (current - 1); the
    // same or a higher revision stays as the user left it.
    const Case cases[] = {
        { "missing", [] (const juce::File&) {}, userguide::fileName, true },
        { "an older guide of ours", [&] (const juce::File& f) { f.replaceWithText (guideOfRevision (current - 1)); },
          userguide::fileName, true },
        { "our guide, edited by the user", [&] (const juce::File& f) { f.replaceWithText (guideOfRevision (current)); },
          userguide::fileName, false },
        { "a newer guide of ours", [&] (const juce::File& f) { f.replaceWithText (guideOfRevision (current + 1)); },
          userguide::fileName, false },
        // The user's file stays; the guide is shown from a name of its own.
        { "the user's own file", usersOwn, userguide::ownFileName, false },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, userguide::ownFileName, false },
        { "the user's own files under both names",
          [&] (const juce::File& f) {
              usersOwn (f);
              usersOwn (f.getSiblingFile (userguide::ownFileName));
          },
          nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a fresh folder, so no file from an earlier case is seen by a later one.
        const torva::test::TemporaryFolder temporary;
        const auto folder = temporary.folder;
        ASSERT_TRUE (folder.isDirectory());
        const auto target = folder.getChildFile (userguide::fileName);
        c.before (target);
        juce::MemoryBlock before;
        // This snapshot of the target stays empty when nothing readable is there, as for the
        // missing and folder cases.
        target.loadFileAsData (before);

        const auto shown = userguide::install (folder);
        EXPECT_EQ (shown, c.shownName != nullptr ? folder.getChildFile (c.shownName) : juce::File());
        // When the guide is shown under its own name, that file must hold the embedded guide,
        // since the target was left alone.
        if (shown != juce::File() && shown != target)
        {
            juce::MemoryBlock own;
            shown.loadFileAsData (own);
            EXPECT_TRUE (own == builtInGuide());
        }

        juce::MemoryBlock after;
        target.loadFileAsData (after);
        EXPECT_EQ (after == builtInGuide(), c.builtInAfterwards);
        // An untouched target must keep exactly the bytes it had before `install`.
        if (! c.builtInAfterwards)
        {
            // JUCE compares two empty blocks through memcmp with null pointers, so sizes first.
            EXPECT_EQ (after.getSize(), before.getSize());
            EXPECT_TRUE (after.isEmpty() || after == before);
        }
    }
}

// The "TORVA" folder does not exist yet; `install` must create it and write the guide inside.
TEST (UserGuideFile, AMissingDataFolderIsCreated)
{
    const torva::test::TemporaryFolder temporary;
    const auto folder = temporary.folder.getChildFile ("TORVA");
    const auto shown = userguide::install (folder);
    EXPECT_EQ (shown, folder.getChildFile (userguide::fileName));
    EXPECT_TRUE (shown.existsAsFile());
}

//==============================================================================
namespace
{
juce::String builtInGuideText()
{
    // Decoded as UTF-8 so the guide's non-ASCII text compares correctly with the program's
    // literals.
    return juce::String::fromUTF8 (BinaryData::UserGuide_html, BinaryData::UserGuide_htmlSize);
}

// What the guide writes as it stands on screen: the text of every <b class="ui">, spaces collapsed.
juce::StringArray onScreenNames (const juce::String& guide)
{
    // The scan moves on from one past each opening tag, and a name is kept only once, however
    // often the guide repeats it.
    const juce::String open ("<b class=\"ui\">"), close ("</b>");
    juce::StringArray names;
    for (int at = guide.indexOf (open); at >= 0; at = guide.indexOf (at + 1, open))
    {
        const int start = at + open.length();
        const int end = guide.indexOf (start, close);
        // An opening tag with no closing `</b>` after it ends the scan.
        if (end < 0)
            break;
        // Splitting on blanks and joining with single spaces turns "NAME\n  TOO LONG" into "NAME
        // TOO LONG".
        auto words = juce::StringArray::fromTokens (guide.substring (start, end), " \t\r\n", "");
        words.removeEmptyStrings();
        // `&amp;` is undone last, so "&amp;lt;" becomes the text "&lt;" rather than "<".
        names.addIfNotAlreadyThere (words.joinIntoString (" ")
                                        .replace ("&lt;", "<")
                                        .replace ("&gt;", ">")
                                        .replace ("&quot;", "\"")
                                        .replace ("&amp;", "&"));
    }
    return names;
}

// Every string literal of the program's own sources, escapes of quotes and backslashes undone.
juce::StringArray programLiterals()
{
    // Two folders above the test data folder, where the "editor", "standalone" and "processor"
    // source folders are looked for.
    const auto root = juce::File (TORVA_TEST_DATA_DIR).getParentDirectory().getParentDirectory();
    juce::StringArray literals;
    for (const auto* folder : { "editor", "standalone", "processor" })
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (folder), true, "*.cpp;*.h"))
            for (const auto& line : juce::StringArray::fromLines (entry.getFile().loadFileAsString()))
                for (int i = line.indexOfChar ('"'); i >= 0;)
                {
                    juce::String literal;
                    int j = i + 1;
                    for (; j < line.length() && line[j] != '"'; ++j)
                        literal += juce::String::charToString (line[j] == '\\' && j + 1 < line.length() ? line[++j]
                                                                                                       : line[j]);
                    if (j >= line.length())
                        break;
                    literals.add (literal);
                    // The scan resumes at the next quote after the closing one, so the text
                    // between two literals is skipped.
                    i = line.indexOfChar (j + 1, '"');
                }
    return literals;
}

// The text stands in the literal as whole words: "NAME TOO LONG" in "NAME TOO LONG", not "NAME" in "NAMES".
bool containsAsWords (const juce::String& literal, const juce::String& text)
{
    // For "NAME" in "NAMES", the match at 0 ends at index 4 on 'S', a letter, so it is not a word;
    // the search then continues from one past that match.
    for (int at = literal.indexOf (text); at >= 0; at = literal.indexOf (at + 1, text))
    {
        const auto end = at + text.length();
        const bool startsWord = at == 0 || ! juce::CharacterFunctions::isLetterOrDigit (literal[at - 1]);
        const bool endsWord = end >= literal.length() || ! juce::CharacterFunctions::isLetterOrDigit (literal[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}
} // namespace

TEST (UserGuideText, EveryOnScreenNameOfTheGuideIsATextOfTheProgram)
{
    const auto names = onScreenNames (builtInGuideText());
    ASSERT_GT (names.size(), 20);
    const auto literals = programLiterals();
    ASSERT_GT (literals.size(), 100);
    // Each name must appear as whole words in at least one literal; a failure names the missing
    // text.
    for (const auto& name : names)
    {
        bool found = false;
        for (const auto& literal : literals)
            found = found || containsAsWords (literal, name);
        EXPECT_TRUE (found) << "the guide shows \"" << name << "\", which the program never writes";
    }
}

TEST (UserGuideText, ListsEveryRefusalOfAPresetName)
{
    const torva::test::TemporaryFolder temporary;
    const auto presetFolder = temporary.folder;
    // A "Taken.xml" entry under User makes "Taken" a name already in use, which the list below
    // expects to be refused.
    ASSERT_TRUE (presetFolder.getChildFile ("User").getChildFile ("Taken.xml").createDirectory());
    const PresetMenu presets (presetFolder);

    // Each of these names must be refused: empty, blank, path separators, a leading dot, "..",
    // control characters, 300 characters and a taken name. Each distinct refusal text is collected
    // once.
    const juce::String refusedNames[] = {
        "", "   ", "a/b", "a\\b", ".hidden", "..", "tab\there", juce::String::charToString (0x7f),
        juce::String::repeatedString ("x", 300), "Taken",
    };
    juce::StringArray refusals;
    for (const auto& name : refusedNames)
    {
        const auto refusal = presetfiles::checkSaveAsName (name, presets);
        EXPECT_TRUE (refusal.isNotEmpty()) << name;
        refusals.addIfNotAlreadyThere (refusal);
    }
    // An empty refusal text means the name is accepted; a plain free name must get one.
    EXPECT_EQ (presetfiles::checkSaveAsName ("Lead", presets), "");

    // Every refusal text the checker can produce must appear on screen in the guide as a `<b
    // class="ui">` name.
    const auto names = onScreenNames (builtInGuideText());
    for (const auto& refusal : refusals)
        EXPECT_TRUE (names.contains (refusal)) << "the guide does not list \"" << refusal << "\"";
    presetFolder.deleteRecursively();
}
