#pragma once

#include "standalone/StandaloneLookAndFeel.h"
#include "standalone/StandalonePluginHolder.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace juce
{
// The standalone program's only top-level window. Owns the plug-in holder, shows the processor's editor, offers
// the "Options" menu (device dialog, state files, reset), keeps its position in the settings file, and shows the
// red bar above the editor while the audio input is muted against feedback.
//
// The Options button sits in the window's own title bar. When the window is switched to the system's title bar
// (the editor does that in the standalone program) the same menu moves into a one-item menu bar under it, so it
// stays reachable either way. Everything here runs on the message thread.
class StandaloneFilterWindow : public DocumentWindow, private Button::Listener, private MenuBarModel
{
public:
    class MainContentComponent;

    // Lets the window's size limits be the editor's own limits plus the title bar, frame and notification bar.
    class DecoratorConstrainer : public ComponentBoundsConstrainer
    {
    public:
        void setMainContentComponent (MainContentComponent* in) { contentComponent = in; }

        ComponentBoundsConstrainer* getWrappedConstrainer() const;
        BorderSize<int> getAdditionalBorder() const;

        void checkBounds (Rectangle<int>& bounds, const Rectangle<int>& previous, const Rectangle<int>& limits,
                          bool isStretchingTop, bool isStretchingLeft, bool isStretchingBottom,
                          bool isStretchingRight) override;

    private:
        MainContentComponent* contentComponent = nullptr;
    };

    StandaloneFilterWindow (const String& title, Colour backgroundColour,
                            std::unique_ptr<StandalonePluginHolder> holder);
    ~StandaloneFilterWindow() override;

    virtual StandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }
    AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }
    AudioDeviceManager& getDeviceManager() const noexcept { return pluginHolder->deviceManager; }

    void resetToDefaultState();
    void showAudioSettingsDialog();

    void closeButtonPressed() override;
    void resized() override;
    void lookAndFeelChanged() override;

    static constexpr int optionsMenuBarHeight = 24;

private:
    enum OptionsItem
    {
        audioSettingsItem = 1,
        saveStateItem,
        loadStateItem,
        resetStateItem
    };

    void updateContent();
    void placeAtStoredOrCentredPosition();
    PopupMenu createOptionsMenu() const;
    void handleMenuResult (int result);
    void askUserToSaveState();
    void askUserToLoadState();
    void showErrorBox (const String& title, const String& message);
    // Opens the state-file chooser; the file chosen (none when cancelled) goes to useFile while the window lives.
    void chooseStateFile (const String& title, int chooserFlags,
                          std::function<void (StandalonePluginHolder&, const File&)> useFile);
    void updateOptionsPlacement();

    void buttonClicked (Button*) override;

    StringArray getMenuBarNames() override { return { "Options" }; }
    PopupMenu getMenuForIndex (int, const String&) override { return createOptionsMenu(); }
    void menuItemSelected (int menuItemID, int) override { handleMenuResult (menuItemID); }

    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    TextButton optionsButton { "Options" };
    DecoratorConstrainer decoratorConstrainer;

    // The open "Audio/MIDI Settings" dialog: deleted before the holder whose device manager it shows.
    Component::SafePointer<DialogWindow> settingsDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

//==============================================================================
// The window's content: the notification bar (while muted) above the processor's editor.
class StandaloneFilterWindow::MainContentComponent : public Component,
                                                     private Value::Listener,
                                                     private Button::Listener,
                                                     private ComponentListener
{
public:
    static constexpr int notificationHeight = 32;

    explicit MainContentComponent (StandaloneFilterWindow& filterWindow);
    ~MainContentComponent() override;

    void resized() override;

    ComponentBoundsConstrainer* getEditorConstrainer() const;
    BorderSize<int> computeBorder() const;

private:
    class NotificationArea : public Component
    {
    public:
        explicit NotificationArea (Button::Listener* settingsButtonListener);
        ~NotificationArea() override;

        void paint (Graphics& g) override;
        void resized() override;

    private:
        Label notification { "notification", "AUDIO INPUT IS MUTED TO AVOID FEEDBACK LOOP !!" };
        TextButton settingsButton { "UNMUTE INPUT" };
        StandaloneLookAndFeel standaloneLookAndFeel;
    };

    void inputMutedChanged (bool newInputMutedValue);
    void valueChanged (Value& value) override { inputMutedChanged (value.getValue()); }
    void buttonClicked (Button*) override;
    void componentMovedOrResized (Component&, bool, bool) override { handleMovedOrResized(); }
    void handleMovedOrResized();
    Rectangle<int> getSizeToContainEditor() const;

    StandaloneFilterWindow& owner;
    NotificationArea notification { this };
    std::unique_ptr<AudioProcessorEditor> editor;
    Value inputMutedValue;
    bool shouldShowNotification = false;
    bool preventResizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
} // namespace juce
