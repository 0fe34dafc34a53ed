#include <gtest/gtest.h>

#include "../support/TestHelpers.h"
#include "standalone/CustomStandaloneFilterApp.h"
#include "standalone/SettingsFileGuard.h"
#include "standalone/StandalonePluginHolder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
juce::File damagedSibling (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".damaged");
}

using torva::test::countOf;

// Tells whether anyone opens a named pipe for reading while it exists, and lets such a reader go at once
// (it reads an empty pipe) instead of waiting for ever.
class PipeWatch
{
public:
    explicit PipeWatch (const juce::File& pipe)
        : path (pipe.getFullPathName().toStdString())
        , watcher ([this] { watch(); })
    {
    }

    ~PipeWatch()
    {
        done = true;
        watcher.join();
    }

    bool wasOpened() const { return opened; }

private:
    void watch()
    {
        while (! done)
        {
            // Opening the writing end without blocking succeeds only while a reader holds the pipe.
            const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                opened = true;
                ::close (fd);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    const std::string path;
    std::atomic<bool> done { false }, opened { false };
    std::thread watcher;
};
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
        // A state file's name may hold anything but a slash; JUCE never takes a path for XML.
        settings.setValue ("lastStateFile", "/tmp/<!DOCTYPE x>" + juce::String::repeatedString ("<a>", 100));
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

// Files that crashed or hung the guard inside JUCE's XML parser: nesting far past what the parser's stack
// holds, a document type naming a pipe or a file to read entities from, an entity defined by itself. They
// are kept aside like any other damage, without a parser seeing them or the named file being opened.
TEST (SettingsFile, CraftedFilesAreKeptAsideWithoutParsingThemOrOpeningWhatTheyName)
{
    torva::test::TemporaryFolder folder;
    const auto pipe = folder.folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    const auto entities = folder.folder.getChildFile ("entities.dtd");
    ASSERT_TRUE (entities.replaceWithText ("<!ENTITY e \"read from elsewhere\">"));

    const auto withDocumentType = [] (const juce::String& documentType)
    {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES " + documentType
               + ">\n<PROPERTIES>\n  <VALUE name=\"shouldMuteInput\" val=\"&e;\"/>\n</PROPERTIES>\n";
    };
    const struct
    {
        const char* name;
        juce::String text;
        const char* problem;
    } cases[] = {
        { "deep nesting", "<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 200000),
          "nested deeper than 32 levels" },
        { "document type naming a pipe", withDocumentType ("SYSTEM \"" + pipe.getFullPathName() + "\""),
          "declares a document type or entity" },
        { "document type naming a file", withDocumentType ("SYSTEM \"" + entities.getFullPathName() + "\""),
          "declares a document type or entity" },
        { "entity defined by itself", withDocumentType ("[<!ENTITY e \"&e;&e;\">]"),
          "declares a document type or entity" },
        // JUCE parses every stored text as XML again when it saves the settings: 30,000 levels take more
        // than 8 MB of its stack.
        { "deep nesting in a stored text",
          "<PROPERTIES><VALUE name=\"junk\" val=\"" + juce::String::repeatedString ("&lt;a&gt;", 30000)
              + "\"/></PROPERTIES>",
          "a stored value nested deeper than 32 levels" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.folder.getChildFile ("TORVA.settings");
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, "\n"));

        // Checked in a child process, so that a crash fails this test rather than ending the run. Exit code 1:
        // the file was taken as readable or not logged once with its reason; 2: the pipe was opened.
        EXPECT_EXIT (
            {
                PipeWatch watch (pipe);
                bool result = false;
                const auto output = torva::test::captureLogOutput ([&]
                                                                   { result = setAsideDamagedSettingsFile (file); });
                const bool logged = countOf (output, std::string ("could not be read (") + c.problem + ")") == 1;
                std::_Exit (watch.wasOpened() ? 2 : (result && logged && ! file.exists() ? 0 : 1));
            },
            ::testing::ExitedWithCode (0), "");

        EXPECT_EQ (damagedSibling (file).loadFileAsString(), c.text);
        EXPECT_FALSE (file.exists());
        damagedSibling (file).deleteFile();
    }
}

// Files under the size cap that crashed JUCE's parser through what the check read otherwise (over-long UTF-8
// decoded as '<', a quote inside a comment or processing instruction within a tag) or that took minutes to
// load (200,000 entries, in the XML or the binary form): kept aside like any other damage.
TEST (SettingsFile, TextReadOtherwiseOrCountlessEntriesAreKeptAside)
{
    using torva::test::repeatedBytes;
    const auto nested = repeatedBytes ("<a>", 200000);
    const auto entries = "<PROPERTIES>" + repeatedBytes ("<VALUE name=\"k\" val=\"v\"/>", 200000) + "</PROPERTIES>";

    // JUCE's binary form: "PROP", the number of entries, then keys and values ending in zero bytes.
    std::string binary ("PROP\x40\x0d\x03\x00", 8);
    for (int i = 0; i < 200000; ++i)
        binary += "key" + std::to_string (i) + '\0' + "value" + '\0';

    const struct
    {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        { "over-long tags", "<PROPERTIES>" + repeatedBytes ("\xc0\xbc" "a>", 200000), "not valid UTF-8" },
        { "a comment with a quote in a tag", "<PROPERTIES <!-- \" -->>" + nested,
          "holds a tag that is not a name with quoted attributes" },
        { "a processing instruction with a quote in a tag", "<PROPERTIES <? ' ?>>" + nested + "'",
          "holds a tag that is not a name with quoted attributes" },
        { "200,000 entries", entries, "more than 20000 elements and attributes" },
        { "200,000 binary entries", binary, "more than 6666 entries" },
        // Half of a character beyond U+FFFF stands for no character: JUCE would keep it as a half that no later
        // check or save can take.
        { "UTF-16 with a high surrogate alone", std::string ("\xff\xfe<\0P\0 \0\x3c\xd8>\0", 12),
          "holds half of a UTF-16 character" },
        { "UTF-16 with a low surrogate alone", std::string ("\xfe\xff\0<\0P\xdf\x38\0>", 10),
          "holds half of a UTF-16 character" },
        { "UTF-16 with a zero character inside", std::string ("\xff\xfe<\0\0\0P\0>\0", 10),
          "holds a zero character inside its text" },
        // JUCE reads the root's tag from the first 8 KB, cut there: a character cut in two inside the tag made it
        // step over the end of what it read.
        { "a root tag with a character cut by the first 8 KB",
          "<PROPERTIES a=\"" + std::string (8192 - 1 - 15, 'a') + "\xe2\x82\xac\"></PROPERTIES>",
          "a character in the root's tag is cut by the first 8 KB" },
    };

    torva::test::TemporaryFolder folder;
    const auto file = folder.folder.getChildFile ("TORVA.settings");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        EXPECT_EXIT (
            {
                bool result = false;
                const auto output = torva::test::captureLogOutput ([&]
                                                                   { result = setAsideDamagedSettingsFile (file); });
                const bool logged = countOf (output, std::string ("could not be read (") + c.problem + ")") == 1;
                std::_Exit (result && logged && ! file.exists() ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");

        juce::MemoryBlock kept;
        EXPECT_TRUE (damagedSibling (file).loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
        damagedSibling (file).deleteFile();
    }
}

// A refused file that cannot be moved aside (its folder is read-only) is never handed to JUCE's reader: the
// program starts on defaults, and nothing is saved over the file.
TEST (SettingsFile, RefusedFileThatCannotBeMovedIsNeverParsed)
{
    const auto options = juce::CustomStandaloneFilterApp::settingsFileOptions ("TORVA");
    const auto file = options.getDefaultFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const auto text = "<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 200000);
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));

    EXPECT_EXIT (
        {
            // The folder is made read-only for this process alone: a private mount table, the folder bound
            // onto itself read-only. (File permissions do not stop root.)
            const auto folder = file.getParentDirectory().getFullPathName().toStdString();
            if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount (folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0
                || ::mount (nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                std::_Exit (3);

            bool started = false;
            const auto output = torva::test::captureLogOutput (
                [&]
                {
                    juce::CustomStandaloneFilterApp app;
                    auto holder = app.createPluginHolder();
                    started = holder != nullptr && holder->settings != nullptr
                              && holder->settings->getAllProperties().size() == 0;
                });
            std::_Exit (started && countOf (output, "nor moved aside") == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");

    EXPECT_EQ (file.loadFileAsString(), text);
    EXPECT_FALSE (damagedSibling (file).exists());
}

// The stored audio setup is XML text inside the settings; it is checked like the file before it is parsed.
TEST (SettingsFile, StoredAudioSetupIsCheckedBeforeItIsParsed)
{
    torva::test::TemporaryFolder folder;
    const juce::String setups[] = {
        "<DEVICESETUP>" + juce::String::repeatedString ("<a>", 200000),
        "<!DOCTYPE DEVICESETUP [<!ENTITY e \"&e;&e;\">]><DEVICESETUP deviceType=\"&e;\"/>",
    };

    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.substring (0, 40));
        juce::PropertiesFile::Options options;
        options.doNotSave = true; // JUCE's own save would parse the text unchecked
        juce::PropertiesFile settings (folder.folder.getChildFile ("TORVA.settings"), options);
        settings.setValue ("audioSetup", setup);

        EXPECT_EXIT (
            {
                const auto output = torva::test::captureLogOutput (
                    [&] { juce::StandalonePluginHolder holder (&settings, false); });
                std::_Exit (countOf (output, "The stored audio setup could not be read (") == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");
    }
}

// Settings files JUCE's reader takes that another writer or a hand edit makes: a document type that only names
// the root, a byte-order mark, UTF-16, a stray Latin-1 byte. Each is read with its values. A stray Latin-1
// byte, which JUCE would misread (it steps over as many bytes as the byte announces, quote and all), and
// UTF-16 holding a character beyond U+FFFF, which JUCE would take apart into two halves, make the file be
// rewritten first, as UTF-8 holding the same characters.
TEST (SettingsFile, ValidFilesWrittenOtherwiseAreRead)
{
    const auto document = [] (const char* documentType, const std::string& path)
    {
        return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + documentType
               + "<PROPERTIES>\n  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n  <VALUE name=\"lastStateFile\" val=\""
               + path + "\"/>\n</PROPERTIES>\n";
    };
    using torva::test::utf16Bytes;
    const std::string cafePath = "/home/me/Caf\xc3\xa9 \xe2\x82\xac.state";
    const std::string guitarPath = "/home/me/\xf0\x9f\x8e\xb8 Caf\xc3\xa9 \xf0\x9f\x98\x80.state"; // two emoji
    const auto cafe = document ("", cafePath);
    const auto guitar = document ("", guitarPath);
    const char* const fromLatin1 = "read as Latin-1 and rewritten as UTF-8";
    const char* const fromUtf16 = "held UTF-16 text with characters beyond U+FFFF: rewritten as UTF-8";

    const struct
    {
        const char* name;
        std::string bytes;
        std::string path;        // the value read back
        const char* rewriteLine; // the log line of a rewrite, null when the file stays byte for byte
        std::string rewrittenTo;
    } cases[] = {
        { "as written", cafe, cafePath, nullptr, {} },
        { "a document type naming the root", document ("<!DOCTYPE PROPERTIES>\n", cafePath), cafePath, nullptr, {} },
        { "UTF-8 byte-order mark", "\xef\xbb\xbf" + cafe, cafePath, nullptr, {} },
        { "UTF-16, little-endian", utf16Bytes (cafe, false), cafePath, nullptr, {} },
        { "UTF-16, big-endian", utf16Bytes (cafe, true), cafePath, nullptr, {} },
        { "UTF-16 with emoji, little-endian", utf16Bytes (guitar, false), guitarPath, fromUtf16, guitar },
        { "UTF-16 with emoji, big-endian, ending in a zero", utf16Bytes (guitar, true) + std::string (2, '\0'),
          guitarPath, fromUtf16, guitar },
        { "a Latin-1 byte from a hand edit", document ("", "/home/me/Caf\xe9 \xe2\x82\xac.state"), cafePath, fromLatin1,
          cafe },
    };

    torva::test::TemporaryFolder folder;
    const auto file = folder.folder.getChildFile ("TORVA.settings");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        bool result = false;
        const auto output = torva::test::captureLogOutput ([&] { result = setAsideDamagedSettingsFile (file); });
        EXPECT_TRUE (result);
        EXPECT_FALSE (damagedSibling (file).exists()) << output;
        EXPECT_EQ (countOf (output, "could not be read"), 0) << output;
        for (const auto* line : { fromLatin1, fromUtf16 })
            EXPECT_EQ (countOf (output, line), line == c.rewriteLine ? 1 : 0) << output;

        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        const auto& expected = c.rewriteLine != nullptr ? c.rewrittenTo : c.bytes;
        EXPECT_EQ (now, juce::MemoryBlock (expected.data(), expected.size()));

        juce::PropertiesFile::Options options;
        options.doNotSave = true;
        juce::PropertiesFile settings (file, options);
        EXPECT_EQ (settings.getValue ("lastStateFile"), juce::String::fromUTF8 (c.path.data(), (int) c.path.size()));
        EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true));
    }
}

// A compressed settings file of a few hundred kilobytes may inflate to hundreds of megabytes. It is inflated
// no further than the most this program's settings hold, and kept aside: the check's peak memory stays small
// (measured in a child of its own), while a compressed file of the program's own settings still reads.
TEST (SettingsFile, ACompressedFileInflatingPastWhatTheProgramWritesIsKeptAsideInBoundedMemory)
{
    torva::test::TemporaryFolder folder;
    const auto file = folder.folder.getChildFile ("TORVA.settings");

    // The program's largest settings, compressed as JUCE writes them: a state of 80 KB in base64, a device
    // set-up and a path.
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        juce::PropertiesFile settings (file, options);
        juce::MemoryBlock state (80 * 1024, true);
        juce::Random (3).fillBitsRandomly (state.getData(), state.getSize());
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>");
        settings.setValue ("lastStateFile", "/home/me/" + juce::String::repeatedString ("long name/", 400));
        ASSERT_TRUE (settings.save());
    }
    EXPECT_TRUE (setAsideDamagedSettingsFile (file));
    EXPECT_FALSE (damagedSibling (file).exists());

    // One value of 64 MB: JUCE's compressed form ("CPRP", then gzip of the entry count and the texts).
    juce::MemoryOutputStream bomb;
    bomb.write ("CPRP", 4);
    {
        juce::GZIPCompressorOutputStream gzip (bomb, 9);
        gzip.writeInt (1);
        gzip.write ("filterState", 12);
        const std::string chunk (1024 * 1024, 'A');
        for (int i = 0; i < 64; ++i)
            gzip.write (chunk.data(), chunk.size());
        gzip.writeByte (0);
    }
    ASSERT_LT (bomb.getDataSize(), (size_t) 256 * 1024);
    ASSERT_TRUE (file.replaceWithData (bomb.getData(), bomb.getDataSize()));

    EXPECT_EXIT (
        {
            const auto peakKilobytes = []
            {
                const auto status = juce::File ("/proc/self/status").loadFileAsString();
                return status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue();
            };
            const auto before = peakKilobytes();
            bool result = false;
            const auto output = torva::test::captureLogOutput ([&] { result = setAsideDamagedSettingsFile (file); });
            const auto grown = peakKilobytes() - before;
            const bool logged = countOf (output, "could not be read (inflates to more than 1024 KB)") == 1;
            std::_Exit (! (result && logged && ! file.exists()) ? 1 : (grown > 16 * 1024 ? 2 : 0));
        },
        ::testing::ExitedWithCode (0), "");

    juce::MemoryBlock kept;
    EXPECT_TRUE (damagedSibling (file).loadFileAsData (kept));
    EXPECT_EQ (kept, bomb.getMemoryBlock());
}
