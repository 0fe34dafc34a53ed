// The standalone program's window with its real holder and processor: the Options menu saves and loads state
// files chosen in the file dialog, answers a file it cannot write or read with its error box, and resets to
// the default state, taking the saved processor state out of the settings; a window stored off the screen
// comes back onto it.
#include <gtest/gtest.h>

#include "../support/FileDialogChoice.h"
#include "../support/MenuChoice.h"
#include "../support/TestHelpers.h"
#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "standalone/StandaloneFilterWindow.h"

#include <sys/stat.h>

using namespace torva::test;

namespace
{
class StandaloneWindow : public testing::Test
{
protected:
    static void SetUpTestSuite() { ignoreXErrors(); }

    void SetUp() override
    {
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a platform file dialog (zenity, kdialog) would open instead of JUCE's own";
    }

    void TearDown() override
    {
        cancelFileDialog();
        dismissErrorBoxes();
        window.reset();
        runPendingMessages();
    }

    juce::PropertiesFile& settings()
    {
        if (settingsFile == nullptr)
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            options.millisecondsBeforeSaving = -1;
            settingsFile = std::make_unique<juce::PropertiesFile> (folder.folder.getChildFile ("TORVA.settings"),
                                                                   options);
        }
        return *settingsFile;
    }

    juce::StandaloneFilterWindow& openWindow()
    {
        window = std::make_unique<juce::StandaloneFilterWindow> (
            "TORVA", juce::Colours::black, std::make_unique<juce::StandalonePluginHolder> (&settings(), false));
        window->setVisible (true);
        waitUntil ([this] { return window->isShowing(); });
        runPendingMessages();
        return *window;
    }

    ZkPluginAudioProcessor& processor() { return *dynamic_cast<ZkPluginAudioProcessor*> (window->getAudioProcessor()); }

    float parameterValue (const char* id) { return processor().parameters.getRawParameterValue (id)->load(); }

    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor().parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Opens the Options menu where the window shows it (its own button, or the menu bar under the system's
    // title bar) and chooses the item.
    bool chooseOption (const juce::String& item)
    {
        juce::Button* options = nullptr;
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child);
                button != nullptr && button->getButtonText() == "Options" && button->isShowing())
                options = button;
        if (options != nullptr)
            options->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
        else if (auto* menuBar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent()))
            menuBar->showMenu (0);
        return chooseFromShownMenu ({ item });
    }

    // The error box with the title, if one shows now.
    static juce::AlertWindow* shownErrorBox (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i));
                box != nullptr && box->getName() == title && box->isShowing())
                return box;
        return nullptr;
    }

    // The error box with the title, once it shows.
    static juce::AlertWindow* errorBox (const juce::String& title)
    {
        waitUntil ([&] { return shownErrorBox (title) != nullptr; });
        return shownErrorBox (title);
    }

    static void dismissErrorBoxes()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                box->exitModalState (0);
        runPendingMessages();
    }

    TemporaryFolder folder;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

TEST_F (StandaloneWindow, OptionsSaveAStateFileAndLoadItBack)
{
    openWindow();
    setParameter (ParamId::reverbLevel, 0.71f);
    const float saved = parameterValue (ParamId::reverbLevel);

    ASSERT_TRUE (chooseOption ("Save current state..."));
    ASSERT_TRUE (chooseInFileDialog (folder.folder, "Evening.state", "Save"));
    const auto file = folder.folder.getChildFile ("Evening.state");
    ASSERT_TRUE (waitUntil ([&] { return file.existsAsFile(); }));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("VC2!"));

    setParameter (ParamId::reverbLevel, 0.2f);
    ASSERT_TRUE (chooseOption ("Load a saved state..."));
    ASSERT_TRUE (chooseInFileDialog (folder.folder, "Evening.state", "Open"));
    EXPECT_TRUE (waitUntil ([&] { return parameterValue (ParamId::reverbLevel) == saved; }));
    EXPECT_EQ (shownErrorBox ("Error whilst loading"), nullptr);
}

TEST_F (StandaloneWindow, AFileThatCannotBeWrittenOrReadGivesItsErrorBox)
{
    openWindow();
    setParameter (ParamId::reverbLevel, 0.4f);
    const float level = parameterValue (ParamId::reverbLevel);

    // A file under a name that is a file, not a folder, cannot be written.
    const auto blocker = folder.folder.getChildFile ("plain");
    blocker.replaceWithText ("a file");
    ASSERT_TRUE (chooseOption ("Save current state..."));
    ASSERT_TRUE (chooseInFileDialog (folder.folder, "plain/Evening.state", "Save"));
    auto* box = errorBox ("Error whilst saving");
    ASSERT_NE (box, nullptr);
    dismissErrorBoxes();
    EXPECT_EQ (blocker.loadFileAsString(), "a file");

    // A named pipe is no state file: reading it would wait for a writer that never comes.
    const auto pipe = folder.folder.getChildFile ("Pipe.state");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (chooseOption ("Load a saved state..."));
    ASSERT_TRUE (chooseInFileDialog (folder.folder, "Pipe.state", "Open"));
    EXPECT_NE (errorBox ("Error whilst loading"), nullptr);
    EXPECT_EQ (parameterValue (ParamId::reverbLevel), level);
}

TEST_F (StandaloneWindow, ResetTakesTheSavedProcessorStateOut)
{
    openWindow();
    setParameter (ParamId::reverbLevel, 0.71f);
    window->getPluginHolder()->savePluginState();
    ASSERT_TRUE (settings().containsKey ("filterState"));

    ASSERT_TRUE (chooseOption ("Reset to default state"));
    EXPECT_TRUE (waitUntil ([&] { return ! settings().containsKey ("filterState"); }));
    EXPECT_FLOAT_EQ (parameterValue (ParamId::reverbLevel), 0.25f);
    EXPECT_NE (processor().getActiveEditor(), nullptr);

    // The next start begins from the default state too.
    window.reset();
    openWindow();
    EXPECT_FLOAT_EQ (parameterValue (ParamId::reverbLevel), 0.25f);
}

TEST_F (StandaloneWindow, AStoredPositionOffTheScreenIsPulledBackOntoIt)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;

    for (const auto& stored : { juce::Point<int> (30000, 30000), juce::Point<int> (-30000, -30000),
                                juce::Point<int> (screen.getRight() - 5, screen.getY() + 10) })
    {
        SCOPED_TRACE (stored.toString());
        settings().setValue ("windowX", stored.x);
        settings().setValue ("windowY", stored.y);
        openWindow();
        const auto bounds = window->getBounds();
        // On the screen as far as the window fits: its top-left corner inside, and its far edges too where the
        // window is smaller than the screen.
        EXPECT_TRUE (screen.contains (bounds.getTopLeft())) << bounds.toString() << " on " << screen.toString();
        if (bounds.getWidth() <= screen.getWidth())
            EXPECT_LE (bounds.getRight(), screen.getRight()) << bounds.toString();
        if (bounds.getHeight() <= screen.getHeight())
            EXPECT_LE (bounds.getBottom(), screen.getBottom()) << bounds.toString();
        window.reset();
    }
}
