// The real editor: the screenshot that Ctrl+click on the maker's name writes to the Desktop, and what the bar
// says when it cannot.
#include "PanelTestSupport.h"

#include "editor/bars/BottomBarComponent.h"
#include "editor/bars/Screenshot.h"
#include "../processor/StateTestSupport.h"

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

// A screenshot that cannot be saved says so in place of the maker's name for a while (on a clock the test
// holds): with no Desktop folder, and on a full disk. The message shows whole where the name stands, below the
// page buttons over the bar's edge and above the version, at every size. A screenshot saved ends it.
TEST_F (EditorPanels, AScreenshotThatCannotBeSavedSaysSoInPlaceOfTheMakersName)
{
    auto& ed = openEditor();
    auto* bar = findChild<BottomBarComponent> (ed);
    ASSERT_NE (bar, nullptr);
    juce::uint32 now = 1000;
    bar->screenshotFailedNotice.clock = [&now] { return now; };
    auto& message = bar->screenshotFailedLabel;
    auto& reason = bar->screenshotFailedReasonLabel;
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    const auto ctrlClickOnTheMaker = [&]
    { torva::test::clickAt (bar->screenshotButton, bar->screenshotButton.getLocalBounds().getCentre(), ctrl); };
    const auto desktop = Screenshot::desktopFolder();
    desktop.deleteRecursively();

    std::vector<juce::TextButton*> pageButtons;
    for (auto* child : ed.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (juce::StringArray { "Tuner", "Home", "Mod", "Echo" }.contains (button->getTooltip()))
                pageButtons.push_back (button);
    ASSERT_EQ (pageButtons.size(), 4u);

    for (const auto size : torva::test::editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        ed.setSize (size.width, size.height);
        ctrlClickOnTheMaker();
        EXPECT_FALSE (desktop.exists());
        EXPECT_TRUE (picturesUnderHome().isEmpty());
        ASSERT_TRUE (message.isVisible());
        ASSERT_TRUE (reason.isVisible());
        EXPECT_FALSE (bar->makerLabel.isVisible());
        EXPECT_EQ (message.getText() + " " + reason.getText(), "COULD NOT SAVE NO DESKTOP FOLDER");

        // Whole, inside the bar and clear of the knobs, the page buttons over the bar's edge and the version.
        torva::test::expectLayoutRules (*bar);
        const auto inEditor = [&] (const juce::Label& label)
        { return torva::test::textAreaOf (label) + label.getPosition() + bar->getPosition(); };
        std::vector<std::pair<std::string, juce::Rectangle<int>>> areas {
            { "first line", inEditor (message) },
            { "second line", inEditor (reason) },
            { "version", inEditor (bar->versionLabel) },
            { "input gain", bar->inputGainSlider.getBounds() + bar->getPosition() },
            { "output gain", bar->outputGainSlider.getBounds() + bar->getPosition() }
        };
        for (auto* button : pageButtons)
            areas.emplace_back (button->getTooltip().toStdString(), button->getBounds());
        torva::test::expectNoOverlap (areas);
        for (auto* label : { &message, &reason })
            EXPECT_TRUE (bar->getBounds().contains (inEditor (*label)));
        torva::test::saveArtefact (ed.createComponentSnapshot (bar->getBounds().withTop (bar->getY() - 20)),
                                   "screenshot-not-saved-" + juce::String (size.width));

        now += PassingNotice::showMs;
        ASSERT_TRUE (torva::test::waitUntil ([&] { return ! message.isVisible(); }));
        EXPECT_TRUE (bar->makerLabel.isVisible());
    }

    // A full disk: nothing is left on the Desktop.
    ASSERT_TRUE (desktop.createDirectory());
    {
        torva::test::FileSizeLimit full (torva::test::fullDiskBytes);
        ctrlClickOnTheMaker();
    }
    ASSERT_TRUE (message.isVisible());
    EXPECT_EQ (message.getText() + " " + reason.getText(), "COULD NOT SAVE THE SCREENSHOT");
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    // With room again the picture is saved and the message goes at once.
    ctrlClickOnTheMaker();
    EXPECT_FALSE (message.isVisible());
    EXPECT_FALSE (reason.isVisible());
    EXPECT_TRUE (bar->makerLabel.isVisible());
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFiles, "*.png"), 1);
    desktop.deleteRecursively();
}
