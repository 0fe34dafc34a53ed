#pragma once

#include "editor/ParameterWatch.h"
#include "editor/bars/PresetMenu.h"
#include "editor/bars/PresetModifiedCheck.h"
#include "editor/files/DetachedOpen.h"
#include "editor/look/ZkLookAndFeel.h"
#include "editor/popups/ConfirmComponent.h"
#include "editor/popups/SaveAsComponent.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <functional>
#include <memory>

// The strip across the top of the editor: the product name, the preset browser with its buttons (save as,
// save, previous, next, delete, import) and the panel buttons (dynamic control, input mode, audio settings
// in the standalone program, user guide, stage mode). Once a second it compares the active preset file with
// the live sound and marks the name with "*" while they differ. It follows preset changes made by stage
// mode (MIDI, OSC, host programs) and by state restores through the stage-mode notification. The
// dynamic-control button's colour follows the eleven dynamic-control switches through a parameter watch, so
// it is right even while the dynamic-control panel is closed. Message thread only.
class TopBarComponent : public juce::Component,
                        public juce::ComboBox::Listener,
                        public ZkPluginAudioProcessor::StageModeListener,
                        public juce::Timer
{
public:
    explicit TopBarComponent (ZkPluginAudioProcessor& processor);
    ~TopBarComponent() override;

    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void stageModeChanged() override;
    void timerCallback() override;

    // Rescans both preset folders and refills the box (the selection is left to the caller).
    void rebuildPresetMenu();
    // The item id of the active preset, 0 when it is not listed.
    int currentPresetIndex() const;
    // Selects the item delta places away, wrapping; the preset loads when the box's notification arrives.
    void stepPreset (int delta);

    // The button actions, callable without a click.
    void saveActivePreset();
    void showSaveAs();
    void askToDeleteActivePreset();
    void showImportDialog();
    // What the import dialog does with the files the user chose (none when cancelled): files that read as
    // presets are copied into the user folder; the box names those left out.
    void importPresets (const juce::Array<juce::File>& chosen);

    std::function<void()> onShowDynamicControl = [] {};
    std::function<void()> onShowStageMode = [] {};
    std::function<void()> onShowAudioSettings = [] {};

    ZkPluginAudioProcessor& processor;
    juce::Label productLabel;
    juce::Font productFont;
    ZkLookAndFeel lookAndFeel;
    const juce::String modifiedMarker { "*" };
    int lastPresetId = PresetMenu::defaultPresetId;
    juce::ComboBox presetBox;
    juce::PopupMenu factoryMenu, userMenu;
    PresetMenu presets;
    std::unique_ptr<juce::FileChooser> presetChooser;
    juce::String lastImportFolder;

    juce::TextButton saveAsButton, saveButton, previousButton, nextButton, deleteButton, importButton, exportButton,
        userManualButton, inputModeButton, dynamicControlButton;
    juce::TextButton stageModeButton { "STAGE MODE" };
    juce::TextButton audioSettingsButton;

    ConfirmComponent confirmBox;
    SaveAsComponent saveAsBox;
    // The user guide's file:// address, set when the User Manual button writes or finds the guide.
    juce::URL userGuideUrl;
    // The programs that open the guide, tried in turn; tests put a harmless one here.
    juce::StringArray guideOpeners { detachedopen::desktopOpeners() };
    // Opens an address in the default browser, leaving no process behind; tests put something else here.
    std::function<void (const juce::URL&)> launchInBrowser = [this] (const juce::URL& url)
    { detachedopen::open (url.toString (false), guideOpeners); };
    juce::StringArray inputModeGlyphs, inputModeTooltips;

private:
    void selectActiveItem();
    void showActivePresetAgain();
    bool saveAsNamed();
    bool saveAs (const juce::File& file);
    void deleteConfirmed();
    void updateModifiedMark();
    void openUserGuide();
    void cycleInputMode();
    // Green while dynamic control runs, orange while a row is switched on but the master switch is off.
    void showDynamicControlState();
    void showInputMode();
    juce::Array<juce::TextButton*> iconButtons();

    PresetModifiedCheck modifiedCheck { processor };

    // The item last chosen that could not be loaded (0: none); Previous and Next step on from it.
    int unloadableId = 0;

    // The preset the open confirmation box names; deleting takes this one, whatever became active meanwhile.
    juce::File presetToDelete;

    // Last, so that it is gone before the buttons it colours.
    std::unique_ptr<ParameterWatch> dynamicControlWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
