// The editor as a host shows it: the built VST3 bundle loaded through JUCE's VST3 hosting, its editor opened
// in a window of ours on the X server and photographed by the X server itself.
#include "EditorTestSupport.h"

#include "../support/ChildProcessRunner.h"
#include "../support/TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::File (TORVA_VST3_BUNDLE).getFullPathName());
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

// The root window as the X server shows it, through ImageMagick's import; how import ended goes to `run`.
juce::Image screenshot (const juce::File& file, torva::test::ProcessRun& run)
{
    file.deleteFile();
    run = torva::test::runToEnd ({ "import", "-window", "root", file.getFullPathName().toStdString() },
                                 std::chrono::seconds (20));
    return run.succeeded() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
}
} // namespace

TEST (Vst3Editor, OpensInAHostWindowShowingItsBackgroundAndClosesCleanlyThreeTimes)
{
    torva::test::ignoreXErrors();
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr) << TORVA_VST3_BUNDLE;
    ASSERT_TRUE (instance->hasEditor());

    const juce::File shotFile (juce::File (TORVA_ARTEFACTS_DIR).getChildFile ("vst3_editor_screenshot.png"));
    juce::File (TORVA_ARTEFACTS_DIR).createDirectory();

    for (int round = 0; round < 3; ++round)
    {
        juce::Component hostWindow;
        hostWindow.setOpaque (true);
        hostWindow.setBounds (40, 30, 1000, 800);

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr) << round;
        hostWindow.addAndMakeVisible (*editor);
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);
        torva::test::runPendingMessages();

        // The plug-in's editor asks for its default size, 910 x 700.
        EXPECT_EQ (editor->getWidth(), 910) << round;
        EXPECT_EQ (editor->getHeight(), 700) << round;

        if (round == 0)
        {
            // The window background in the editor's top-left corner, once the X server shows the window
            // painted, and the panel grey of the amplifier panel's left half (at its vertical middle, inside its
            // rounded edge).
            const auto origin = hostWindow.getScreenPosition() + editor->getPosition();
            juce::Image shot;
            torva::test::ProcessRun import;
            EXPECT_TRUE (torva::test::waitUntil (
                [&]
                {
                shot = screenshot (shotFile, import);
                return shot.isValid() && shot.getPixelAt (origin.x + 2, origin.y + 2) == juce::Colour (0xFF2B2B2C);
            })) << "the X server never showed the editor's background";
            ASSERT_TRUE (shot.isValid()) << "no screenshot from ImageMagick's import: " << import.describe();
            EXPECT_EQ (shot.getPixelAt (origin.x + 20, origin.y + 85 + 160), juce::Colour (0xFF313132));
        }

        editor.reset();
        hostWindow.removeFromDesktop();
        torva::test::runPendingMessages();
    }
}
