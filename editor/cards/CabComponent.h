#pragma once

#include "editor/cards/CardComponent.h"
#include "editor/cards/ImpulseResponseImporter.h"
#include "editor/look/PopupLookAndFeel.h"
#include "editor/popups/ConfirmComponent.h"

#include <array>
#include <memory>

// The cabinet card: chooses the impulse response the cabinet convolves with and manages the files of the IR
// folder. A large cabinet glyph sits between Previous and Next; the list of responses (sub-folders as
// sub-menus) runs along the bottom; the menu button in the top-left corner imports a file or a whole folder
// and deletes the current response or its folder. The list follows changes made elsewhere (preset loads,
// state restores) through the cabinet's change callback. Message thread only.
class CabComponent : public CardComponent, public juce::ComboBox::Listener
{
public:
    explicit CabComponent (ZkPluginAudioProcessor&);
    ~CabComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;

    // Re-reads the IR folder into the list and the box.
    void rebuildIrList();
    // The item id of the cabinet's current response, 0 when it is not listed.
    int findCurrentIrId() const;
    // Selects the response delta places away, wrapping; the cabinet follows when the box's notification arrives.
    void stepIr (int delta);
    // "Delete IR" (false) or "Delete Folder" (true): asks first, naming the file or folder, and deletes on
    // DELETE. Only ever inside the IR folder, never the default response.
    void deleteCurrentIr (bool wholeFolder);

    // The management menu and what its items do; menuItemChosen is what a closing menu calls.
    void showManageMenu();
    void menuItemChosen (int itemId);
    // Opens the import dialog; importIr is what it does with the chosen file or folder: the copy runs in the
    // background and the list is read again when it is done. An import that left anything out says so over
    // the card: how many responses came in and how many were refused, or why none came in.
    void showImportDialog();
    void importIr (const juce::File& chosen);

    enum MenuItem
    {
        importItem = 1,
        deleteIrItem,
        deleteFolderItem
    };

    const juce::File irFolder;
    ImpulseResponseList irList;
    juce::ComboBox irBox;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String lastImportFolder;
    juce::TextButton manageButton, previousButton, nextButton;
    const std::array<juce::TextButton*, 3> buttons { &manageButton, &previousButton, &nextButton };
    const juce::StringArray buttonTooltips { "Manage IRs", "Previous", "Next" };
    juce::Font iconFont;
    juce::Rectangle<int> cabGlyphArea;
    const juce::String cabGlyph;
    juce::Colour cabGlyphColour;
    PopupLookAndFeel popupLookAndFeel;
    juce::PopupMenu manageMenu;
    ConfirmComponent confirmBox;

private:
    void selectCurrentIr();
    void deleteConfirmed (const juce::File& target);
    void importFinished (const juce::File& chosen, const irfiles::ImportResult& result);
    void showPowerState (bool on) override;

    juce::StringArray reportedUnusable; // responses the arrows passed over, each logged once
    // Last, so its worker stops first when the card goes.
    irfiles::ImpulseResponseImporter importer { irFolder };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabComponent)
};
