#pragma once

#include "standalone/StandaloneFilterWindow.h"
#include "standalone/StandalonePluginHolder.h"

#include <memory>

namespace juce
{
// The standalone program's application: owns the settings file (~/.config/TORVA/TORVA.settings), the main
// window (which owns the plug-in holder), and decides how the program starts and quits. A quit request first
// saves the processor state and closes every open dialog, menu and chooser, retrying every 100 ms until none
// is left, so no dialog outlives the holder it shows. Message thread only.
class CustomStandaloneFilterApp : public JUCEApplication
{
public:
    CustomStandaloneFilterApp();

    const String getApplicationName() override { return appName; }
    const String getApplicationVersion() override { return "1.5.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const String&) override {}

    void initialise (const String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    virtual StandaloneFilterWindow* createWindow();
    virtual std::unique_ptr<StandalonePluginHolder> createPluginHolder();

    // Where the settings live: the user's ~/.config/TORVA folder.
    static PropertiesFile::Options settingsFileOptions (const String& applicationName);

private:
    std::unique_ptr<PropertiesFile> settings;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    const String appName { CharPointer_UTF8 ("TORVA") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomStandaloneFilterApp)
};
} // namespace juce
