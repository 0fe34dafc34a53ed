// The cabinet card's import dialog as a player uses it: "Import IRs" from the card's menu opens the file
// browser, the player goes into a folder of responses and presses Open with no file picked, and the whole
// folder is imported; the next dialog starts in that folder. The dialog here is JUCE's own file browser, a
// component a test reaches like any other. The test HOME has no desktop folder, where the first dialog would
// otherwise start.
#include "PanelTestSupport.h"

#include "BinaryData.h"
#include "editor/cards/CabComponent.h"
#include "../support/MenuChoice.h"

using namespace torva::test;

namespace
{
template <typename ComponentType>
ComponentType* findDescendant (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;
        if (auto* found = findDescendant<ComponentType> (*child))
            return found;
    }
    return nullptr;
}

juce::FileChooserDialogBox* shownFileDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return dialog;
    return nullptr;
}

juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = buttonNamed (*child, text))
            return found;
    }
    return nullptr;
}

class IrImportChooser : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        source.folder.getChildFile ("My Cabs").createDirectory();
        for (const char* name : { "Greenback.wav", "Vintage.wav" })
            source.folder.getChildFile ("My Cabs").getChildFile (name).replaceWithData (
                BinaryData::CHP_BritClassic_wav, (size_t) BinaryData::CHP_BritClassic_wavSize);
        openEditor();
        card = findChild<CabComponent> (*editor);
        ASSERT_NE (card, nullptr);
    }

    void TearDown() override
    {
        if (auto* dialog = shownFileDialog())
            dialog->exitModalState (0);
        pumpMessages (50);
        EditorFixture::TearDown();
        processor.irFolder.getChildFile ("My Cabs").deleteRecursively();
    }

    // Opens the dialog from the card's menu as a player does.
    juce::FileChooserDialogBox* openDialog()
    {
        clickOn (card->manageButton);
        EXPECT_TRUE (chooseFromShownMenu ({ "Import IRs" }));
        pumpUntil ([] { return shownFileDialog() != nullptr; });
        return shownFileDialog();
    }

    TemporaryFolder source;
    CabComponent* card = nullptr;
};
} // namespace

TEST_F (IrImportChooser, AFolderChosenInTheDialogIsImportedWhole)
{
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr) << "Import IRs opened no dialog of its own";
    auto* browser = findDescendant<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);

    // Into the folder, nothing picked inside it: the folder itself is the choice.
    const auto folder = source.folder.getChildFile ("My Cabs");
    browser->setRoot (folder);
    pumpMessages (100);
    auto* open = buttonNamed (*dialog, "Open");
    ASSERT_NE (open, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return open->isEnabled(); })) << "the dialog does not offer a folder";
    clickOn (*open);

    const auto imported = processor.irFolder.getChildFile ("My Cabs");
    EXPECT_TRUE (pumpUntil ([&] { return imported.getChildFile ("Greenback.wav").existsAsFile(); }));
    EXPECT_TRUE (imported.getChildFile ("Vintage.wav").existsAsFile());
    EXPECT_EQ (shownFileDialog(), nullptr);
    // Listed in the card at once, as a sub-menu of their own.
    for (const char* name : { "Greenback.wav", "Vintage.wav" })
        EXPECT_GT (card->irList.findId (imported.getChildFile (name)), 0) << name;

    // The next dialog starts where the last choice was made.
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    browser = findDescendant<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot().getFullPathName(), folder.getFullPathName());
}
