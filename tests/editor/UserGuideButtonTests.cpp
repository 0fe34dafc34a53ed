// The top bar's User Manual button opens the guide built into the program: written beside the user's files and
// handed to the browser as a file:// address, without waiting for the program that opens it; a guide that
// cannot be written is said on the bar. The browser itself is replaced, so no window opens.
#include "EditorFixture.h"
#include "MessageTestSupport.h"
#include "BinaryData.h"
#include "editor/bars/TopBarComponent.h"
#include "processor/UserGuideFile.h"
#include "../processor/StateTestSupport.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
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

// The opener a desktop runs may stay open as long as the browser it started (or until someone answers it):
// the click never waits for it. The opener here blocks until the test releases it; the click must have
// returned while it was still blocked. Should the click wait, a watchdog releases the opener after the
// suite's fault time-out, so the test fails instead of hanging.
TEST_F (UserGuideButton, TheClickReturnsWhileTheOpenerStaysOpen)
{
    TemporaryFolder place;
    const auto started = place.folder.getChildFile ("started");
    const auto release = place.folder.getChildFile ("release");
    const auto ended = place.folder.getChildFile ("ended");
    const auto opener = place.folder.getChildFile ("blocking-opener");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\n"
                                         "printf '%s' \"$1\" > '" + started.getFullPathName() + "'\n"
                                         "while [ ! -e '" + release.getFullPathName() + "' ]; do sleep 0.02; done\n"
                                         ": > '" + ended.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    bar->launchInBrowser = desktopLaunch;
    bar->guideOpeners = { opener.getFullPathName() };

    std::mutex mutex;
    std::condition_variable returned;
    bool clickReturned = false;
    std::thread watchdog (
        [&]
        {
        std::unique_lock<std::mutex> lock (mutex);
        if (! returned.wait_for (lock, std::chrono::milliseconds (faultTimeoutMs), [&] { return clickReturned; }))
            release.create();
    });

    clickUserManual();
    const bool openerStillOpen = ! ended.exists();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        clickReturned = true;
    }
    returned.notify_one();
    watchdog.join();

    EXPECT_TRUE (openerStillOpen) << "the click waited for the program that opens the guide";
    ASSERT_TRUE (waitUntil ([&] { return started.exists(); })) << "the opener never started";
    EXPECT_EQ (juce::URL (started.loadFileAsString()).getLocalFile(), guide);

    ASSERT_TRUE (release.create());
    EXPECT_TRUE (waitUntil ([&] { return ended.exists(); }));
}

// A guide that cannot be written (a full disk) is said over the bar, where the question mark was clicked;
// nothing is opened and no piece of the guide is left. At every size the message fits the bar, apart from
// its BACK button.
TEST_F (UserGuideButton, AGuideThatCannotBeWrittenIsSaidOnTheBar)
{
    const auto filesIn = [] (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    };
    const auto filesBefore = filesIn (guide.getParentDirectory());

    for (const auto size : editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        editor->setSize (size.width, size.height);
        ASSERT_EQ (bar->getWidth(), size.width);

        const auto log = captureLogOutput (
            [&]
            {
            FileSizeLimit full (fullDiskBytes);
            clickUserManual();
        });
        EXPECT_TRUE (launched.isEmpty());
        EXPECT_EQ (filesIn (guide.getParentDirectory()), filesBefore) << "a piece of the guide was left";
        EXPECT_NE (log.find ("User guide not written"), std::string::npos) << log;

        auto& box = bar->confirmBox;
        ASSERT_TRUE (box.isVisible());
        EXPECT_EQ (box.message, "COULD NOT WRITE THE USER GUIDE");
        EXPECT_FALSE (box.confirmButton.isVisible()); // nothing to do but go back
        EXPECT_EQ (box.getBounds(), bar->getLocalBounds());
        expectMessageShownWhole (box);
        saveArtefact (editor->createComponentSnapshot (bar->getBounds()),
                      "user-guide-not-written-" + juce::String (size.width));

        clickAt (box.backButton, box.backButton.getLocalBounds().getCentre());
        EXPECT_FALSE (box.isVisible());
    }

    // With room again the same click writes the guide and opens it.
    clickUserManual();
    EXPECT_EQ (launched.size(), 1);
    EXPECT_FALSE (bar->confirmBox.isVisible());
}
