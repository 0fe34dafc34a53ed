// The cabinet card's import dialog as a player uses it: "Import IRs" from the card's menu opens the file
// browser, the player goes into a folder of responses and presses Open with no file picked, and the whole
// folder is imported; the next dialog starts in that folder. The dialog here is JUCE's own file browser, a
// component a test reaches like any other. The test HOME has no desktop folder, where the first dialog would
// otherwise start.
#include "PanelTestSupport.h"

#include "BinaryData.h"
#include "editor/cards/CabComponent.h"
#include "../support/FileDialogChoice.h"
#include "../support/MenuChoice.h"

using namespace torva::test;

namespace
{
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
        cancelFileDialog();
        EditorFixture::TearDown();
        processor.irFolder.getChildFile ("My Cabs").deleteRecursively();
    }

    // Opens the dialog from the card's menu as a player does.
    void openDialog()
    {
        clickOn (card->manageButton);
        EXPECT_TRUE (chooseFromShownMenu ({ "Import IRs" }));
        pumpUntil ([] { return shownFileBrowser() != nullptr; });
    }

    TemporaryFolder source;
    CabComponent* card = nullptr;
};
} // namespace

TEST_F (IrImportChooser, AFolderChosenInTheDialogIsImportedWhole)
{
    // Into the folder, nothing picked inside it: the folder itself is the choice.
    openDialog();
    const auto folder = source.folder.getChildFile ("My Cabs");
    ASSERT_TRUE (chooseInFileDialog (folder, {}, "Open")) << "the dialog does not offer a folder";

    const auto imported = processor.irFolder.getChildFile ("My Cabs");
    EXPECT_TRUE (pumpUntil ([&] { return imported.getChildFile ("Greenback.wav").existsAsFile(); }));
    EXPECT_TRUE (imported.getChildFile ("Vintage.wav").existsAsFile());
    EXPECT_EQ (shownFileBrowser(), nullptr);
    // Listed in the card at once, as a sub-menu of their own.
    for (const char* name : { "Greenback.wav", "Vintage.wav" })
        EXPECT_GT (card->irList.findId (imported.getChildFile (name)), 0) << name;

    // The next dialog starts where the last choice was made.
    openDialog();
    ASSERT_NE (shownFileBrowser(), nullptr);
    EXPECT_EQ (shownFileBrowser()->getRoot().getFullPathName(), folder.getFullPathName());
}
