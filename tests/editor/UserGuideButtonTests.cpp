// The top bar's User Manual button opens the guide built into the program: written beside the user's files and
// handed to the browser as a file:// address. The browser itself is replaced, so no window opens.
#include "EditorFixture.h"
#include "BinaryData.h"
#include "editor/bars/TopBarComponent.h"
#include "processor/UserGuideFile.h"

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
        bar->launchInBrowser = [this] (const juce::URL& url) { launched.add (url); };
    }

    void clickUserManual()
    {
        clickAt (bar->userManualButton, bar->userManualButton.getLocalBounds().getCentre());
        runPendingMessages();
    }

    const juce::File guide { processor.dataFolder.getChildFile (userguide::fileName) };
    TopBarComponent* bar = nullptr;
    juce::Array<juce::URL> launched;
};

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

TEST_F (UserGuideButton, LeavesSomeoneElsesFileAloneAndOpensNothing)
{
    ASSERT_TRUE (guide.replaceWithText ("<html><body>my own notes</body></html>"));
    clickUserManual();
    EXPECT_TRUE (launched.isEmpty());
    EXPECT_EQ (guide.loadFileAsString(), "<html><body>my own notes</body></html>");
}
