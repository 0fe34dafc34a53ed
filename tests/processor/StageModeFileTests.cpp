// The stage-mode file: binding texts, the exact layout on disk, completion of older files, and files that
// cannot be read or written.
#include <gtest/gtest.h>

#include "../support/ChildProcessRunner.h"
#include "../support/TestHelpers.h"
#include "BinaryData.h"
#include "processor/BoundedText.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
juce::File documentsStageModeFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("TORVA")
        .getChildFile ("Presets")
        .getChildFile ("StageMode.json");
}

juce::MemoryBlock builtInStageMode()
{
    return { BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize };
}

// The built-in file as written before the chorus, phaser, dynamic-control and tap-tempo actions existed.
juce::String fileWithoutNewerActions()
{
    auto data = juce::JSON::parse (juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize));
    for (const char* group : { "MIDI", "OSC" })
        for (const char* id : { "chorus", "phaser", "dyn_control", "tap_tempo" })
            data.getProperty (group, {}).getDynamicObject()->removeProperty (id);
    return juce::JSON::toString (data);
}

using torva::test::countOf;

const std::string doneLine = "--- UPDATE STAGE MODE JSON FILE DONE ---\n";

// Each test writes the stage-mode file it needs before the processor reads it, and puts the built-in
// file back afterwards so the other processor tests of this process see the default bindings.
class StageModeFile : public ::testing::Test
{
protected:
    ~StageModeFile() override
    {
        processor.reset();
        file.setReadOnly (false);
        file.replaceWithData (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize);
        keptAside().deleteFile();
    }

    void writeFile (const void* data, size_t size)
    {
        file.getParentDirectory().createDirectory();
        file.setReadOnly (false);
        file.deleteFile();
        ASSERT_TRUE (file.create()); // replaceWithData would delete the file for zero bytes
        if (size > 0)
        {
            ASSERT_TRUE (file.replaceWithData (data, size));
        }
    }

    void writeFile (const juce::String& text) { writeFile (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    juce::MemoryBlock fileContent() const
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::File keptAside() const { return file.getSiblingFile ("StageMode.unreadable.json"); }

    // Death-test children start afresh (in a home of their own) for as long as this lives: a fork of a process
    // with JUCE's timer thread may inherit a lock that thread holds.
    struct ChildStartsAfresh
    {
        ChildStartsAfresh() { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
        ~ChildStartsAfresh() { GTEST_FLAG_SET (death_test_style, styleBefore); }
        const std::string styleBefore = GTEST_FLAG_GET (death_test_style);
    };

    // Builds the processor on a file it must refuse, in a death-test child, and ends the child with 0 when the
    // file was kept aside whole for `problem`, with one log line, and the built-in file took its place.
    [[noreturn]] void constructAndExitWithKeptAside (const std::string& problem, const juce::MemoryBlock& original)
    {
        torva::test::endThisProcessAfter (60);
        const auto output = construct();
        juce::MemoryBlock kept;
        const bool ok = countOf (output, "(" + problem + "): kept it as StageMode.unreadable.json") == 1
                        && keptAside().loadFileAsData (kept) && kept == original && fileContent() == builtInStageMode();
        std::_Exit (ok ? 0 : 1);
    }

    // Builds the processor and returns what it wrote to standard output meanwhile.
    std::string construct()
    {
        return torva::test::captureLogOutput ([this] { processor = std::make_unique<ZkPluginAudioProcessor>(); });
    }

    void expectDefaultLookups() const
    {
        ASSERT_EQ (processor->stageOscAddresses.size(), 20);
        ASSERT_EQ (processor->stageOscMessages.size(), 20);
        EXPECT_EQ (processor->stageOscAddresses[2], "/TORVA/slot_1");
        EXPECT_EQ (processor->stageOscMessages[2], "/TORVA/slot_1 1");
        EXPECT_EQ (processor->stageOscAddresses[19], "/TORVA/tap_tempo");
        EXPECT_EQ (processor->stageMidiMap.getMessageText (2, true), "PC 3");
        EXPECT_EQ (processor->stageMidiMap.getMessageText (16, true), "PC 17");
        EXPECT_EQ (processor->stageMidiMap.getMessageText (18, true), "PC 19");
        EXPECT_EQ (processor->stageMidiMap.getMessageText (19, true), "CC ON 64");
    }

    juce::File file = documentsStageModeFile();
    std::unique_ptr<ZkPluginAudioProcessor> processor;
};
} // namespace

TEST (StageMidiMapText, BindingTextsReadAndPrintByKind)
{
    struct Case
    {
        const char* text;
        int kind, number;
        const char* labelled;
        const char* shortForm;
    };
    const Case cases[] = {
        { "PC 3", 0, 3, "PC 3", "PC 3" },
        { "PC 0", 0, 0, "PC 0", "PC 0" },
        { "PC ", 0, 0, "PC 0", "PC 0" }, // no digits: program change 0
        { "CC CTRL 64", 1, 64, "CC CTRL 64", "CC 64" },
        { "CC ON 64", 2, 64, "CC ON 64", "NOTE 64" }, // a note, not a controller
        { "CC OFF 64", 3, 64, "CC OFF 64", "NOTE OFF 64" },
        { "CC 7", 2, 7, "CC ON 7", "NOTE 7" },
        { "PC -5", 0, -5, "PC -5", "PC -5" },
        { "PC 99999999999999999999", 0, 999999999, "PC 999999999", "PC 999999999" }, // no overflow
        { "PC", -1, 0, "", "" },                                                     // without the space: nothing bound
        { "", -1, 0, "", "" },
        { "Note 5", -1, 0, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        StageMidiMap map;
        map.setFromText (4, c.text);
        EXPECT_EQ (map.type[4], c.kind);
        EXPECT_EQ (map.number[4], c.number);
        EXPECT_EQ (map.getMessageText (4, true), c.labelled);
        EXPECT_EQ (map.getMessageText (4, false), c.shortForm);
    }

    // A text without "PC " or "CC " keeps the binding the action had.
    StageMidiMap map;
    map.setFromText (0, "PC 9");
    map.setFromText (0, "nothing");
    EXPECT_EQ (map.getMessageText (0, true), "PC 9");
    EXPECT_EQ (map.getMessageText (-1, true), "");
    EXPECT_EQ (map.getMessageText (20, true), "");
}

TEST_F (StageModeFile, DefaultFileRoundTripsByteForByte)
{
    writeFile (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize);
    const auto output = construct();
    EXPECT_EQ (countOf (output, doneLine), 0);
    expectDefaultLookups();

    processor->saveStageModeJson();
    EXPECT_EQ (fileContent(), builtInStageMode());
    EXPECT_EQ (fileContent().getSize(), 27627u);
}

TEST_F (StageModeFile, SavedTextKeepsNonAsciiNamesAsUtf8)
{
    writeFile (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize);
    construct();
    const auto name = juce::String::fromUTF8 ("Caf\xc3\xa9 \"live\" \xe2\x99\xab");
    processor->stageModeData.getProperty ("scenes", {})
        .getProperty ("scene_2", {})
        .getDynamicObject()
        ->setProperty ("name", name);
    processor->saveStageModeJson();

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (
        text.contains ("\"name\": \"" + juce::String::fromUTF8 ("Caf\xc3\xa9 \\\"live\\\" \xe2\x99\xab") + "\","));
    EXPECT_EQ (juce::JSON::parse (text).getProperty ("scenes", {}).getProperty ("scene_2", {}).getProperty ("name", {}),
               juce::var (name));
}

TEST_F (StageModeFile, OldFileIsCompletedOnceAndSaved)
{
    writeFile (fileWithoutNewerActions());
    const auto firstRun = construct();

    // Two completion steps, each saved and announced; the four actions land at the end of their objects,
    // which here gives exactly the built-in file.
    EXPECT_EQ (countOf (firstRun, doneLine), 2);
    EXPECT_EQ (fileContent(), builtInStageMode());
    expectDefaultLookups();

    processor.reset();
    const auto secondRun = construct();
    EXPECT_EQ (countOf (secondRun, doneLine), 0);
    expectDefaultLookups();
}

TEST_F (StageModeFile, CompletionThatCannotBeSavedRunsInMemoryWithoutReloading)
{
    // A read-only file cannot be replaced, like a file on a full or write-protected disk.
    const auto old = fileWithoutNewerActions();
    writeFile (old);
    ASSERT_TRUE (file.setReadOnly (true));

    const auto output = construct();
    EXPECT_EQ (countOf (output, doneLine), 0);
    EXPECT_EQ (countOf (output, "Could not save the completed stage-mode file"), 1);
    EXPECT_EQ (file.loadFileAsString(), old);
    expectDefaultLookups();
    EXPECT_TRUE (processor->stageModeData.getProperty ("MIDI", {}).hasProperty ("tap_tempo"));
}

TEST_F (StageModeFile, UnreadableFileIsKeptAsideAndTheBuiltInOneRuns)
{
    const char* const unreadable[] = {
        "{ \"MIDI\": { \"next_scene\": \"PC 1\", ",            // cut short
        "",                                                    // empty
        "[ 1, 2, 3 ]",                                         // not an object
        "{ \"MIDI\": {}, \"OSC\": {} }",                       // no scenes
        "{ \"MIDI\": \"PC 1\", \"OSC\": {}, \"scenes\": {} }", // MIDI is not an object
    };

    for (const char* text : unreadable)
    {
        SCOPED_TRACE (text);
        writeFile (juce::String (text));
        const auto output = construct();

        EXPECT_EQ (keptAside().loadFileAsString(), juce::String (text));
        EXPECT_EQ (fileContent(), builtInStageMode());
        EXPECT_EQ (countOf (output, "kept it as StageMode.unreadable.json"), 1);
        EXPECT_EQ (countOf (output, doneLine), 0);
        expectDefaultLookups();

        processor.reset();
        keptAside().deleteFile();
    }
}

TEST_F (StageModeFile, ASecondUnreadableFileDoesNotReplaceTheFirstOneKept)
{
    writeFile (juce::String ("first {"));
    construct();
    processor.reset();
    writeFile (juce::String ("second {"));
    construct();

    EXPECT_EQ (keptAside().loadFileAsString(), "first {");
    const auto second = file.getSiblingFile ("StageMode.unreadable(2).json");
    EXPECT_EQ (second.loadFileAsString(), "second {");
    second.deleteFile();
}

// Nesting that overflowed the stack at every start: in JUCE's parser (the first two), or in the writer of the
// completion save after JUCE had read the file (the third). One scan refuses them before either sees them.
TEST_F (StageModeFile, DeeplyNestedFileIsKeptAsideBeforeAnyParserOrWriterSeesIt)
{
    const ChildStartsAfresh childStartsAfresh;
    const auto repeated = [] (const char* text, int times) { return juce::String::repeatedString (text, times); };
    const juce::String deep[] = {
        repeated ("[", 1000000),
        repeated ("{\"a\":", 300000),
        "{\"MIDI\":{},\"OSC\":{},\"scenes\":{},\"x\":" + repeated ("[", 50000) + repeated ("]", 50000) + "}",
    };

    for (const auto& text : deep)
    {
        SCOPED_TRACE (text.substring (0, 40));
        writeFile (text);

        // Constructed in a child process, so that a stack overflow fails this test rather than ending the run.
        EXPECT_EXIT (constructAndExitWithKeptAside ("nested deeper than 32 levels",
                                                    juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())),
                     ::testing::ExitedWithCode (0), "");
    }

    // Nesting within the bound is read, completed and saved with the rest.
    const auto withinBound = "{\"MIDI\":{},\"OSC\":{},\"scenes\":{},\"x\":" + repeated ("[", 30) + "1"
                             + repeated ("]", 30) + "}";
    writeFile (withinBound);
    construct();
    EXPECT_FALSE (keptAside().exists());
    juce::var saved;
    ASSERT_TRUE (juce::JSON::parse (file.loadFileAsString(), saved).wasOk());
    auto x = saved.getProperty ("x", {});
    for (int level = 0; level < 30; ++level)
        x = x[0];
    EXPECT_EQ ((int) x, 1);
}

// Over-long UTF-8 that JUCE decodes as brackets (C1 9B as '[') overflowed its parser at every start, and
// 600,000 keys in "scenes", or as many names in a few objects, took minutes to read: all are kept aside
// before the parser sees them.
TEST_F (StageModeFile, OverLongUtf8AndCountlessMembersAreKeptAsideBeforeTheParser)
{
    const ChildStartsAfresh childStartsAfresh;
    juce::MemoryOutputStream manyKeys;
    manyKeys << "{\"MIDI\":{},\"OSC\":{},\"scenes\":{";
    for (int i = 0; i < 600000; ++i)
        manyKeys << (i > 0 ? "," : "") << "\"k" << i << "\":0";
    manyKeys << "}}";

    // JUCE skips any white space its locale knows before a colon, an ideographic space (E3 80 80) too.
    juce::MemoryOutputStream manyNames;
    manyNames << "{\"MIDI\":{},\"OSC\":{},\"scenes\":{";
    for (int i = 0; i < 3; ++i)
    {
        manyNames << (i > 0 ? "," : "") << "\"s" << i << "\":{";
        for (int k = 0; k < 19000; ++k)
            manyNames << (k > 0 ? "," : "") << "\"n" << i << "_" << k << "\"\xe3\x80\x80:0";
        manyNames << "}";
    }
    manyNames << "}}";

    const struct
    {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        { "over-long brackets", torva::test::repeatedBytes ("\xc1\x9b", 300000), "not valid UTF-8" },
        { "600,000 keys", manyKeys.toString().toStdString(), "more than 20000 members in one object or array" },
        { "57,000 names, each with non-ASCII white space before its colon",
          std::string (static_cast<const char*> (manyNames.getData()), manyNames.getDataSize()),
          "more than 50000 member names" },
        { "UTF-16 holding half of an emoji",
          torva::test::utf16Bytes ("{\"MIDI\":{},\"OSC\":{},\"scenes\":{}}", false).insert (8, "\x3c\xd8"),
          "holds half of a UTF-16 character" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile (c.bytes.data(), c.bytes.size());

        // Constructed in a child process, so that a crash fails this test rather than ending the run.
        EXPECT_EXIT (constructAndExitWithKeptAside (c.problem, juce::MemoryBlock (c.bytes.data(), c.bytes.size())),
                     ::testing::ExitedWithCode (0), "");
    }
}

// The editor and stage actions edit the data in place; data nested past what the reader takes is never
// written, so the file on disk stays one the next start reads.
TEST_F (StageModeFile, DataNestedPastTheBoundIsNotSaved)
{
    construct();
    const auto before = fileContent();

    juce::var nested (juce::Array<juce::var> { 1 });
    for (int level = 1; level < 40; ++level)
        nested = juce::Array<juce::var> { nested };
    processor->stageModeData.getDynamicObject()->setProperty ("x", nested);

    bool saved = true;
    const auto output = torva::test::captureLogOutput ([&] { saved = processor->saveStageModeJson(); });
    EXPECT_FALSE (saved);
    EXPECT_EQ (countOf (output, "Stage mode not saved: the data is nested deeper than 32 levels"), 1) << output;
    EXPECT_EQ (fileContent(), before);
}

namespace
{
juce::String utf8 (const char* bytes)
{
    return juce::String::fromUTF8 (bytes);
}

juce::var sceneText (const juce::var& data, const char* scene, const char* key)
{
    return data.getProperty ("scenes", {}).getProperty (scene, {}).getProperty (key, {});
}
} // namespace

// Python's json module writes an emoji as an escaped surrogate pair. JUCE reads each half on its own, and
// writing those halves back gave a file the next start refused and set aside: after one rename in a file of
// today's layout, after the completion save and one more start in an older one.
TEST_F (StageModeFile, EscapedEmojiSurviveARenameAndTheNextStart)
{
    const auto guitar = utf8 ("\xf0\x9f\x8e\xb8 SOLO"), fire = utf8 ("AMP \xf0\x9f\x94\xa5");
    const struct
    {
        const char* name;
        juce::String layout;
    } cases[] = {
        { "today's layout", juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize) },
        { "an older layout", fileWithoutNewerActions() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile (c.layout.replaceFirstOccurrenceOf ("\"SCENE 1\"", "\"\\ud83c\\udfb8 SOLO\"")
                       .replaceFirstOccurrenceOf ("\"SLOT 2\"", "\"AMP \\uD83D\\uDD25\""));
        construct();
        EXPECT_EQ (sceneText (processor->stageModeData, "scene_1", "name"), juce::var (guitar));

        processor->nextScene();
        EXPECT_TRUE (processor->renameScene ("SECOND"));

        for (int start = 0; start < 2; ++start)
        {
            processor.reset();
            construct();
            EXPECT_FALSE (keptAside().exists());
            EXPECT_TRUE (boundedtext::isValidUtf8 (file.loadFileAsString()));
            EXPECT_EQ (sceneText (processor->stageModeData, "scene_1", "name"), juce::var (guitar));
            EXPECT_EQ (sceneText (processor->stageModeData, "scene_1", "slot_2_name"), juce::var (fire));
            EXPECT_EQ (sceneText (processor->stageModeData, "scene_2", "name"), juce::var ("SECOND"));
            expectDefaultLookups();
        }
        EXPECT_TRUE (file.loadFileAsString().contains ("\"name\": \"" + guitar + "\""));
        processor.reset();
    }
}

// A stage-mode file saved as UTF-16 by an editor is read, characters beyond U+FFFF (emoji) and all: JUCE
// takes such a character apart into two halves, and the file was set aside. The next save writes UTF-8.
TEST_F (StageModeFile, Utf16FilesAreReadEmojiAndAll)
{
    const auto guitar = utf8 ("\xf0\x9f\x8e\xb8 SOLO"), cafe = utf8 ("CAF\xc3\x89 \xe2\x82\xac");
    const auto builtIn = juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize);
    const struct
    {
        const char* name;
        juce::String sceneName;
        bool bigEndian;
    } cases[] = {
        { "an emoji, little-endian", guitar, false },
        { "an emoji, big-endian", guitar, true },
        { "characters within U+FFFF", cafe, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = torva::test::utf16Bytes (
            builtIn.replaceFirstOccurrenceOf ("\"SCENE 1\"", "\"" + c.sceneName + "\"").toStdString(), c.bigEndian);
        writeFile (bytes.data(), bytes.size());
        construct();
        EXPECT_FALSE (keptAside().exists());
        EXPECT_EQ (sceneText (processor->stageModeData, "scene_1", "name"), juce::var (c.sceneName));
        expectDefaultLookups();

        // An edit reads the file again and writes it back as UTF-8.
        EXPECT_TRUE (processor->renameScene ("EDITED"));
        processor->nextScene();
        EXPECT_TRUE (processor->renameScene ("SECOND"));
        EXPECT_TRUE (file.loadFileAsString().contains ("\"name\": \"SECOND\""));
        EXPECT_TRUE (boundedtext::isValidUtf8 (file.loadFileAsString()));
        processor.reset();
    }
}

// JUCE refuses "\u0000" (its strings end at a zero) and a member named "": such files are read, the zero as
// U+FFFD and the empty name kept, and a save writes the empty name back where it stood.
TEST_F (StageModeFile, AZeroEscapeAndAnEmptyNameAreRead)
{
    const auto text = juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize)
                          .replaceFirstOccurrenceOf ("\"SLOT 3\"", "\"A\\u0000B\"")
                          .replaceFirstOccurrenceOf ("\"MIDI\": {", "\"\": \"top\",\r\n  \"MIDI\": {\r\n    \"\" : 1,");
    writeFile (text);
    construct();

    EXPECT_FALSE (keptAside().exists());
    EXPECT_EQ (sceneText (processor->stageModeData, "scene_1", "slot_3_name"), juce::var (utf8 ("A\xef\xbf\xbd" "B")));
    expectDefaultLookups();

    EXPECT_TRUE (processor->renameScene ("RENAMED"));
    const auto saved = file.loadFileAsString();
    EXPECT_TRUE (saved.startsWith ("{\r\n  \"\": \"top\",\r\n  \"MIDI\": {\r\n    \"\": 1,\r\n    \"next_scene\"")) << saved;

    processor.reset();
    construct();
    EXPECT_FALSE (keptAside().exists());
    EXPECT_EQ (processor->stageModeData.getProperty (juce::Identifier(), {}), juce::var ("top"));
    EXPECT_EQ (sceneText (processor->stageModeData, "scene_1", "name"), juce::var ("RENAMED"));
}

// What a juce::String may hold and UTF-8 may not (surrogates, as an older build read an escaped emoji) is
// never written: the next start reads every file the writer leaves.
TEST_F (StageModeFile, TheWriterNeverWritesWhatTheReaderRefuses)
{
    construct();
    const struct
    {
        const char* name;
        juce::String held;
        juce::String written;
    } cases[] = {
        { "a pair of surrogates", juce::String (juce::CharPointer_UTF8 ("\xed\xa0\xbc\xed\xbe\xb8!")),
          utf8 ("\xf0\x9f\x8e\xb8!") },
        { "a lone high one", juce::String (juce::CharPointer_UTF8 ("a\xed\xa0\xbc" "b")), utf8 ("a\xef\xbf\xbd" "b") },
        { "a lone low one", juce::String (juce::CharPointer_UTF8 ("\xed\xbe\xb8")), utf8 ("\xef\xbf\xbd") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->stageModeData.getProperty ("scenes", {})
            .getProperty ("scene_3", {})
            .getDynamicObject()
            ->setProperty ("name", c.held);
        ASSERT_TRUE (processor->saveStageModeJson());

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        EXPECT_TRUE (boundedtext::isValidUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        EXPECT_TRUE (file.loadFileAsString().contains ("\"name\": \"" + c.written + "\""));
    }

    processor.reset();
    construct();
    EXPECT_FALSE (keptAside().exists());
}
