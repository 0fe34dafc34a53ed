// Where the user guide is written and when a file already there gives way: only to a newer guide of ours.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/UserGuideFile.h"

#include <functional>

namespace
{
juce::String guideOfRevision (int revision)
{
    return "<!DOCTYPE html><html><head><meta name=\"torva-user-guide\" content=\"" + juce::String (revision)
           + "\"></head><body>an edited guide</body></html>";
}

juce::MemoryBlock builtInGuide()
{
    return { BinaryData::UserGuide_html, (size_t) BinaryData::UserGuide_htmlSize };
}
} // namespace

TEST (UserGuideFile, RevisionMarkIsReadFromTheHeadOnly)
{
    EXPECT_GE (userguide::builtInRevision(), 1);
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
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> before;
        bool shown;
        bool builtInAfterwards;
    };
    const Case cases[] = {
        { "missing", [] (const juce::File&) {}, true, true },
        { "an older guide of ours", [&] (const juce::File& f) { f.replaceWithText (guideOfRevision (current - 1)); },
          true, true },
        { "our guide, edited by the user", [&] (const juce::File& f) { f.replaceWithText (guideOfRevision (current)); },
          true, false },
        { "a newer guide of ours", [&] (const juce::File& f) { f.replaceWithText (guideOfRevision (current + 1)); },
          true, false },
        { "the user's own file", [] (const juce::File& f) { f.replaceWithText ("<html>my notes</html>"); }, false,
          false },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::TemporaryFile temporary;
        const auto folder = temporary.getFile();
        ASSERT_TRUE (folder.createDirectory());
        const auto target = folder.getChildFile (userguide::fileName);
        c.before (target);
        juce::MemoryBlock before;
        target.loadFileAsData (before);

        const auto shown = userguide::install (folder);
        EXPECT_EQ (shown == target, c.shown);
        EXPECT_EQ (shown == juce::File(), ! c.shown);

        juce::MemoryBlock after;
        target.loadFileAsData (after);
        EXPECT_EQ (after == builtInGuide(), c.builtInAfterwards);
        if (! c.builtInAfterwards)
        {
            // Two empty blocks hold no data to compare (JUCE would hand memcmp null pointers).
            EXPECT_TRUE (after.getSize() == before.getSize() && (after.isEmpty() || after == before));
        }
        folder.deleteRecursively();
    }
}

TEST (UserGuideFile, AMissingDataFolderIsCreated)
{
    const juce::TemporaryFile temporary;
    const auto folder = temporary.getFile().getChildFile ("TORVA");
    const auto shown = userguide::install (folder);
    EXPECT_EQ (shown, folder.getChildFile (userguide::fileName));
    EXPECT_TRUE (shown.existsAsFile());
    temporary.getFile().deleteRecursively();
}
