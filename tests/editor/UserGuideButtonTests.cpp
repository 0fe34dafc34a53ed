// The top bar's User Manual button opens the guide built into the program: written beside the user's files and
// handed to the browser as a file:// address. The browser itself is replaced, so no window opens.
#include "EditorFixture.h"
#include "BinaryData.h"
#include "editor/bars/TopBarComponent.h"
#include "processor/UserGuideFile.h"

#include <set>
#include <unistd.h>

namespace
{
using namespace torva::test;

class UserGuideButton : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        guide.deleteFile();
        openEditor();
        bar = findChild<TopBarComponent> (*editor);
        ASSERT_NE (bar, nullptr);
        desktopLaunch = bar->launchInBrowser;
        bar->launchInBrowser = [this] (const juce::URL& url) { launched.add (url); };
    }

    void clickUserManual()
    {
        clickAt (bar->userManualButton, bar->userManualButton.getLocalBounds().getCentre());
        runPendingMessages();
    }

    const juce::File guide { processor.dataFolder.getChildFile (userguide::fileName) };
    TopBarComponent* bar = nullptr;
    std::function<void (const juce::URL&)> desktopLaunch;
    juce::Array<juce::URL> launched;
};

// The processes whose parent is this test program, from /proc: running ones and zombies alike.
std::set<int> childProcesses()
{
    std::set<int> children;
    const auto self = (int) getpid();
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*",
                                                            juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
        if (fields.size() > 2 && fields[2].getIntValue() == self)
            children.insert (entry.getFile().getFileName().getIntValue());
    }
    return children;
}

juce::MemoryBlock builtInGuide()
{
    return { BinaryData::UserGuide_html, (size_t) BinaryData::UserGuide_htmlSize };
}
} // namespace

TEST_F (UserGuideButton, OpensTheBuiltInGuideFromTheDataFolder)
{
    for (int click = 1; click <= 2; ++click)
    {
        SCOPED_TRACE ("click " + std::to_string (click));
        clickUserManual();
        ASSERT_EQ (launched.size(), click);
        const auto& url = launched.getLast();
        EXPECT_TRUE (url.toString (false).startsWith ("file://")) << url.toString (false);
        ASSERT_TRUE (url.isLocalFile());
        EXPECT_EQ (url.getLocalFile(), guide);
        juce::MemoryBlock written;
        ASSERT_TRUE (guide.loadFileAsData (written));
        EXPECT_EQ (written, builtInGuide());
    }
}

TEST_F (UserGuideButton, LeavesSomeoneElsesFileAloneAndOpensTheGuideFromAFileOfItsOwn)
{
    ASSERT_TRUE (guide.replaceWithText ("<html><body>my own notes</body></html>"));
    clickUserManual();
    ASSERT_EQ (launched.size(), 1);
    const auto shown = launched.getFirst().getLocalFile();
    EXPECT_NE (shown, guide);
    EXPECT_EQ (shown.getParentDirectory(), guide.getParentDirectory());
    juce::MemoryBlock written;
    ASSERT_TRUE (shown.loadFileAsData (written));
    EXPECT_EQ (written, builtInGuide());
    EXPECT_EQ (guide.loadFileAsString(), "<html><body>my own notes</body></html>");
}

TEST_F (UserGuideButton, ClicksLeaveNoProcessBehind)
{
    // The desktop's own launch path, with an opener that does nothing, so no browser starts.
    bar->launchInBrowser = desktopLaunch;
    bar->guideOpeners = { "true" };
    const auto before = childProcesses();
    for (int click = 0; click < 3; ++click)
        clickUserManual();

    std::vector<int> leftBehind;
    for (int pid : childProcesses())
        if (before.count (pid) == 0)
            leftBehind.push_back (pid);
    EXPECT_TRUE (leftBehind.empty()) << leftBehind.size() << " child processes left after three clicks";
}
