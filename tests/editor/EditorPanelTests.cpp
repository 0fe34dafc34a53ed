// The panels inside the real editor at its default size: where the amplifier panel puts its controls, and the
// screenshot that Ctrl+click on the maker's name writes to the Desktop.
#include "PanelTestSupport.h"

#include "editor/bars/BottomBarComponent.h"
#include "editor/bars/Screenshot.h"
#include "editor/cards/AmpComponent.h"

using torva::test::findChild;

namespace
{
using Bounds = juce::Rectangle<int>;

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

TEST_F (EditorPanels, AmplifierPanelAtTheDefaultSize)
{
    auto& ed = openEditor();
    ASSERT_EQ (ed.getBounds().getWidth(), 910);
    auto* amp = findChild<AmpComponent> (ed);
    ASSERT_NE (amp, nullptr);

    // 890 x 329 under the top bar; every coordinate a truncated fraction of that size.
    EXPECT_EQ (amp->getBounds(), Bounds (10, 85, 890, 329));
    EXPECT_EQ (amp->channelButton.getBounds(), Bounds (410, 146, 70, 70));
    EXPECT_EQ (amp->powerButton.getBounds(), Bounds (426, 20, 38, 38));
    EXPECT_EQ (amp->controls[AmpComponent::gain1].getBounds(), Bounds (53, 23, 125, 125));
    EXPECT_EQ (amp->controls[AmpComponent::volume1].getBounds(), Bounds (249, 23, 125, 125));
    EXPECT_EQ (amp->controls[AmpComponent::volume2].getBounds(), Bounds (516, 23, 125, 125));
    EXPECT_EQ (amp->controls[AmpComponent::gain2].getBounds(), Bounds (712, 23, 125, 125));
    EXPECT_EQ (amp->captions[1].getBounds(), Bounds (53, 148, 125, 49)); // "GAIN" under its knob
    EXPECT_EQ (amp->captions[3].getBounds(), Bounds (145, 211, 92, 37)); // "TREBLE"
    EXPECT_EQ (amp->controls[AmpComponent::treble1].getBounds(), Bounds (237, 223, 170, 12));
    EXPECT_EQ (amp->controls[AmpComponent::bass2].getBounds(), Bounds (483, 297, 170, 12));
    EXPECT_EQ (amp->captions[0].getBounds(), Bounds (0, 211, 145, 111));   // "CH 1"
    EXPECT_EQ (amp->captions[6].getBounds(), Bounds (745, 211, 145, 111)); // "CH 2"
}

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
