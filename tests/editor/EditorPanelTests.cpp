// The real editor at its default size: the screenshot that Ctrl+click on the maker's name writes to the Desktop.
#include "PanelTestSupport.h"

#include "editor/bars/BottomBarComponent.h"
#include "editor/bars/Screenshot.h"

using torva::test::findChild;

namespace
{
struct EditorPanels : torva::test::PanelFixture
{
    // Every PNG file under the (test) home folder.
    static juce::Array<juce::File> picturesUnderHome()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .findChildFiles (juce::File::findFiles, true, "*.png");
    }
};
} // namespace

TEST_F (EditorPanels, CtrlClickOnTheMakerSavesOnePictureOnTheDesktop)
{
    auto& ed = openEditor();
    auto* bar = findChild<BottomBarComponent> (ed);
    ASSERT_NE (bar, nullptr);
    const auto maker = bar->screenshotButton.getLocalBounds().getCentre();
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    const auto desktop = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Desktop");
    ASSERT_EQ (Screenshot::desktopFolder(), desktop);

    // No Desktop folder: nothing is written anywhere, and no folder appears.
    desktop.deleteRecursively();
    torva::test::clickAt (bar->screenshotButton, maker, ctrl);
    EXPECT_FALSE (desktop.exists());
    EXPECT_TRUE (picturesUnderHome().isEmpty());

    // A plain click saves nothing.
    ASSERT_TRUE (desktop.createDirectory());
    torva::test::clickAt (bar->screenshotButton, maker);
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    // Ctrl+click: one PNG at 2.5 times the editor's size, with transparent rounded corners.
    torva::test::clickAt (bar->screenshotButton, maker, ctrl);
    const auto files = desktop.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].getFileName().startsWith ("TORVA_screenshot_"));
    EXPECT_TRUE (files[0].hasFileExtension ("png"));

    const auto picture = juce::ImageFileFormat::loadFrom (files[0]);
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 2275);
    EXPECT_EQ (picture.getHeight(), 1750);
    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (picture.getWidth() - 2, picture.getHeight() - 2).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 2).getAlpha(), 255);
    EXPECT_EQ (picture.getPixelAt (100, picture.getHeight() / 2).getAlpha(), 255); // past the corner's curve
    torva::test::saveArtefact (picture.rescaled (910, 700), "screenshot");

    desktop.deleteRecursively();
}
