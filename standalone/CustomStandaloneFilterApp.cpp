/*
 * Starts and stops the standalone program. The constructor opens the checked settings file.
 * initialise then makes the main window, or only a plug-in holder when there is no display.
 * shutdown drops both before it flushes the settings. A quit request saves the processor state and
 * closes open modal components before it quits.
 */
#include "standalone/CustomStandaloneFilterApp.h"

#include "standalone/SettingsFileGuard.h"

namespace juce
{
PropertiesFile::Options CustomStandaloneFilterApp::settingsFileOptions (const String& applicationName)
{
    PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.folderName = ".config/" + applicationName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Changes are written at most three seconds after the last one, and shutdown's saveIfNeeded
    // flushes any write still pending.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = PropertiesFile::storeAsXML;
    return options;
}

CustomStandaloneFilterApp::CustomStandaloneFilterApp()
{
    // Opened first, so the window and holder made in initialise can read their stored state and
    // position from it.
    settings = openCheckedSettingsFile (settingsFileOptions (appName));
}

void CustomStandaloneFilterApp::initialise (const String&)
{
    mainWindow.reset (createWindow());

    if (mainWindow != nullptr)
        mainWindow->setVisible (true);
    else
        pluginHolder = createPluginHolder();
}

void CustomStandaloneFilterApp::shutdown()
{
    // The window goes before the flush because its destructor writes the window position into
    // these settings.
    pluginHolder = nullptr;
    mainWindow = nullptr;
    settings->saveIfNeeded();
}

void CustomStandaloneFilterApp::systemRequestedQuit()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    // Dismiss dialogs, menus and choosers oldest first; they get one pass of the message loop to close
    // before the next attempt.
    auto& modalManager = *ModalComponentManager::getInstance();
    const int numModal = modalManager.getNumModalComponents();
    if (numModal > 0)
    {
        for (int i = numModal; --i >= 0;)
            if (auto* c = modalManager.getModalComponent (i))
                c->exitModalState (0);

        // Quitting waits here: the call repeats after 100 ms, each pass closing what remains,
        // until none is left and quit runs.
        Timer::callAfterDelay (100,
                               []
                               {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

StandaloneFilterWindow* CustomStandaloneFilterApp::createWindow()
{
    // No display means no window, and the null return makes initialise keep a bare holder instead.
    if (Desktop::getInstance().getDisplays().displays.isEmpty())
        return nullptr;

    auto holder = createPluginHolder();
    const auto background = LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId);
    return new StandaloneFilterWindow (getApplicationName(), background, std::move (holder));
}

std::unique_ptr<StandalonePluginHolder> CustomStandaloneFilterApp::createPluginHolder()
{
    return std::make_unique<StandalonePluginHolder> (settings.get(), false, String(), nullptr,
                                                     Array<StandalonePluginHolder::PluginInOuts>(), false);
}
} // namespace juce

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::CustomStandaloneFilterApp();
}
