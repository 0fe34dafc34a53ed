#include <gtest/gtest.h>

#include "ProgramHarness.h"
#include "processor/StateBlock.h"
#include "../support/TestHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

using namespace torva::program;

namespace
{
const juce::Colour barColour { 0xFFAC5D49 };

// The rows of a window picture that are mostly the notification bar's colour, and the bar's right edge.
struct BarInPicture
{
    int numRows = 0, top = -1, bottom = -1, right = -1;
};

BarInPicture findBar (const juce::Image& picture)
{
    BarInPicture bar;
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        int matching = 0, rightmost = -1;
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getARGB() == barColour.getARGB())
            {
                ++matching;
                rightmost = x;
            }

        if (matching * 10 >= picture.getWidth() * 3)
        {
            ++bar.numRows;
            bar.top = bar.top < 0 ? y : bar.top;
            bar.bottom = y;
            bar.right = juce::jmax (bar.right, rightmost);
        }
    }
    return bar;
}

void keepPicture (const juce::Image& picture, const juce::String& name)
{
    const auto file = juce::File (TORVA_ARTEFACTS_DIR).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile> (settingsFileIn (home), options);
}

// The processor state stored under "filterState", as the program's own XML.
std::unique_ptr<juce::XmlElement> storedProcessorState (juce::PropertiesFile& settings)
{
    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (settings.getValue ("filterState")))
        return nullptr;
    return stateblock::parse (data.getData(), data.getSize());
}

double parameterIn (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* e : state.getChildWithTagNameIterator ("PARAM"))
        if (e->getStringAttribute ("id") == id)
            return e->getDoubleAttribute ("value", -1.0);
    return -1.0;
}

class StandaloneProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x.isRunning()) << "Xvfb did not start: " << x.getLog();
        ASSERT_TRUE (jack.isRunning()) << "jackd did not start: " << jack.describeFailure();
        // A program left running by an earlier run in this network namespace would take the OSC messages meant
        // for the one under test.
        if (torva::test::isStageModePortHeldElsewhere())
            GTEST_SKIP() << torva::test::stageModePortHeldMessage;

        // The device set-up names the JACK server, so the program never picks a sound card of the machine.
        // Nothing else is stored: the program meets its first start.
        auto settings = openSettings (home);
        settings->setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                          "audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" "
                                          "audioDeviceBufferSize=\"256\"/>");
        ASSERT_TRUE (settings->save());
    }

    // Later starts than the first: the input was unmuted before.
    void startUnmuted()
    {
        auto settings = openSettings (home);
        settings->setValue ("shouldMuteInput", false);
        ASSERT_TRUE (settings->save());
    }

    // The metronome keeps running across program restarts; each new program gets it connected again.
    void startMetronome()
    {
        // Started again if it could not join the server (which may turn a client away while it waits on a starved
        // one), while the time allows.
        const auto log = recordings.folder.getChildFile ("metronome.txt");
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        bool listed = false;
        for (;;)
        {
            if (metronome == nullptr || ! metronome->isRunning())
                metronome = std::make_unique<Process> (std::vector<std::string> { "jack_metro", "-n", "metro", "-b",
                                                                                  "120", "-f", "440", "-A", "0.5", "-D",
                                                                                  "100" },
                                                       jack.clientEnvironment(), log.getFullPathName().toStdString());
            const auto listedOrEnded = [&]
            { return jack.listPorts().find ("metro:120_bpm") != std::string::npos || ! metronome->isRunning(); };
            listed = waitUntil (listedOrEnded, 30000) && metronome->isRunning();
            if (metronome->isRunning() || juce::Time::getMillisecondCounterHiRes() > deadline)
                break;
        }
        ASSERT_TRUE (listed) << metronome->describeEnd() << ", having written:\n" << log.loadFileAsString();
        ASSERT_TRUE (jack.connect ("metro:120_bpm", "TORVA:in_1"));
    }

    juce::AudioBuffer<float> recordOutput (double seconds)
    {
        return jack.record ({ "TORVA:out_1" }, seconds, recordings.folder);
    }

    juce::Image pictureOf (const WindowInfo& window) { return x.grab (window.bounds); }

    // A window is mapped before it is first painted; an unpainted window shows the black screen behind it.
    // Painted means little black left, and two pictures in a row alike: the painting has come to rest.
    void waitUntilPainted (const WindowInfo& window)
    {
        juce::Image previous;
        ASSERT_TRUE (waitUntil (
            [&]
            {
            const auto picture = pictureOf (window);
            int black = 0, changed = 0;
            for (int y = 0; y < picture.getHeight(); y += 4)
                for (int x0 = 0; x0 < picture.getWidth(); x0 += 4)
                {
                    black += picture.getPixelAt (x0, y).getARGB() == 0xFF000000 ? 1 : 0;
                    changed += previous.getBounds() != picture.getBounds()
                                       || previous.getPixelAt (x0, y) != picture.getPixelAt (x0, y)
                                   ? 1
                                   : 0;
                }
            previous = picture;
            return black * 16 * 10 < picture.getWidth() * picture.getHeight() && changed == 0;
            },
            30000))
            << "window never painted";
    }

    // Records the output again until its share of audible windows is what is wanted, within a generous time.
    // The reverb's tails fill the gaps between the metronome's clicks: with them the share rises well above the
    // one of the clicks alone, and without them it falls back to that.
    testing::AssertionResult recordUntilShare (const std::function<bool (float share)>& wanted, ProgramRun& run)
    {
        float share = -1.0f;
        bool finite = true;
        const auto recordedAsWanted = [&]
        {
            const auto output = recordOutput (3.0);
            finite = allFinite (output);
            share = shareOfAudibleWindows (output, 0);
            return finite && wanted (share);
        };
        if (waitUntil (recordedAsWanted, 30000))
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << "share of audible windows " << share
                                           << (finite ? "" : " with samples not finite") << "; the program wrote:\n"
                                           << run.getOutput();
    }

    static bool hasReverbTails (float share, float shareWithout) { return share > shareWithout + 0.3f; }
    static bool hasOnlyClicks (float share, float shareWithout) { return share > 0.1f && share < shareWithout + 0.15f; }

    // Opens the Options menu (the title-bar button, or the menu bar under a system title bar) and clicks an
    // item counted from the top (first) or the bottom (last) of the menu.
    void chooseOption (ProgramRun& run, bool lastItem)
    {
        const auto main = run.mainWindow();
        ASSERT_TRUE (main.has_value());
        const auto before = x.getTopLevelWindows().size();
        x.click (main->bounds.getTopLeft() + juce::Point<int> (30, 12));

        std::optional<WindowInfo> menu;
        ASSERT_TRUE (waitUntil (
            [&]
            {
            const auto windows = x.getTopLevelWindows();
            if (windows.size() <= before)
                return false;
            menu = windows.back();
            return true;
            },
            30000))
            << "no menu opened";

        // A menu ignores a release that comes too soon after it opened: click again while it stays open, each
        // time after giving the last click ample time to close it.
        ASSERT_NO_FATAL_FAILURE (waitUntilPainted (*menu));
        const auto& r = menu->bounds;
        const juce::Point<int> item { r.getCentreX(), lastItem ? r.getBottom() - 10 : r.getY() + 10 };
        bool closed = false;
        for (int attempt = 0; attempt < 10 && ! closed; ++attempt)
        {
            x.click (item);
            closed = waitUntil ([&] { return ! x.findWindow ("menu").has_value(); }, 3000);
        }
        ASSERT_TRUE (closed) << "the menu stayed open";
    }

    TemporaryFolder homeFolder { "torva-program-home" }, recordings { "torva-recordings" };
    juce::File home = homeFolder.folder;
    XServer x;
    JackServer jack;
    std::unique_ptr<Process> metronome;
};
} // namespace

TEST_F (StandaloneProgram, FirstStartIsMutedUntilUnmutedThenPlaysAndKeepsStateAndPositionAcrossRestarts)
{
    juce::Point<int> movedTo { 37, 41 };
    float shareWithoutReverb = 0.0f;
    {
        ProgramRun run (x, jack, home);
        ASSERT_TRUE (run.waitUntilReady()) << run.describeFailure();

        // First start: the bar shows and the processor hears nothing.
        const auto shown = run.mainWindow();
        ASSERT_TRUE (shown.has_value()) << "the main window went away: " << run.getOutput();
        const auto window = *shown;
        ASSERT_NO_FATAL_FAILURE (waitUntilPainted (window));
        auto picture = pictureOf (window);
        keepPicture (picture, "standalone-first-start");
        const auto bar = findBar (picture);
        ASSERT_GE (bar.numRows, 20) << "no notification bar in the window";

        ASSERT_NO_FATAL_FAILURE (startMetronome());
        const auto muted = recordOutput (1.0);
        ASSERT_GT (muted.getNumSamples(), 40000);
        EXPECT_TRUE (allFinite (muted));
        // The amplifier model's own resting output may reach about -50 dBFS; the metronome's clicks, had they got
        // in, would play through the amplifier far louder than -40 dBFS.
        EXPECT_LT (muted.getMagnitude (0, 0, muted.getNumSamples()), 1.0e-2f)
            << "the input reached the processor while muted";

        // "UNMUTE INPUT" lies in the bar's rightmost 120 pixels, 3 pixels in. A click was seen to go unanswered
        // beside busy tests (once in 20 runs): click again while the bar stays, each time after giving the last
        // click ample time to hide it.
        const auto unmuteButton = window.bounds.getTopLeft()
                                  + juce::Point<int> (bar.right - 3 - 60, (bar.top + bar.bottom) / 2);
        std::optional<WindowInfo> unmuted;
        const auto barGone = [&]
        {
            unmuted = run.mainWindow();
            return unmuted.has_value() && findBar (pictureOf (*unmuted)).numRows == 0;
        };
        bool gone = false;
        for (int attempt = 0; attempt < 5 && ! gone; ++attempt)
        {
            x.click (unmuteButton);
            gone = waitUntil (barGone, 15000);
        }
        ASSERT_TRUE (gone) << "the bar stayed after 5 clicks";
        EXPECT_EQ (unmuted->bounds.getHeight(), window.bounds.getHeight() - 32);
        keepPicture (pictureOf (*unmuted), "standalone-unmuted");

        const auto playing = recordOutput (3.0);
        ASSERT_GT (playing.getNumSamples(), 3 * 40000);
        EXPECT_TRUE (allFinite (playing));
        EXPECT_GT (playing.getMagnitude (0, 0, playing.getNumSamples()), 0.05f);
        shareWithoutReverb = shareOfAudibleWindows (playing, 0);

        // The stage-mode OSC message switches the reverb on: its tails fill the gaps between the clicks.
        sendOsc ("/TORVA/reverb");
        EXPECT_TRUE (recordUntilShare ([&] (float share) { return hasReverbTails (share, shareWithoutReverb); }, run))
            << "the OSC message brought no reverb tails (" << shareWithoutReverb << " without)";

        // The program sees the move before the close request that follows it: X delivers both in order.
        x.moveWindow (window.id, movedTo);
        ASSERT_TRUE (waitUntil (
            [&]
            {
            const auto moved = run.mainWindow();
            return moved.has_value() && moved->bounds.getTopLeft() == movedTo;
            },
            10000))
            << "the window did not move";

        const auto exitCode = run.quitThroughWindow();
        ASSERT_TRUE (exitCode.has_value()) << "the program did not quit: " << run.getOutput();
        EXPECT_EQ (*exitCode, 0) << run.getOutput();
    }

    {
        auto settings = openSettings (home);
        EXPECT_EQ (settings->getValue ("shouldMuteInput"), "0");
        EXPECT_EQ (settings->getIntValue ("windowX", -100), movedTo.x);
        EXPECT_EQ (settings->getIntValue ("windowY", -100), movedTo.y);
        EXPECT_TRUE (settings->getValue ("audioSetup").contains ("JACK"));
        const auto state = storedProcessorState (*settings);
        ASSERT_NE (state, nullptr) << "filterState is not a processor state";
        EXPECT_EQ (parameterIn (*state, "isReverbOn"), 1.0);
    }

    // The restart comes back where it was left, unmuted, with the reverb on.
    ProgramRun restart (x, jack, home);
    ASSERT_TRUE (restart.waitUntilReady()) << restart.describeFailure();
    std::optional<WindowInfo> restarted;
    ASSERT_TRUE (waitUntil (
        [&]
        {
        restarted = restart.mainWindow();
        return restarted.has_value() && restarted->bounds.getTopLeft() == movedTo;
        },
        10000))
        << "window at " << (restarted.has_value() ? restarted->bounds.toString() : "(none)");
    ASSERT_NO_FATAL_FAILURE (waitUntilPainted (*restarted));
    EXPECT_EQ (findBar (pictureOf (*restarted)).numRows, 0);

    ASSERT_NO_FATAL_FAILURE (startMetronome());
    const auto restored = recordOutput (3.0);
    EXPECT_GT (shareOfAudibleWindows (restored, 0), shareWithoutReverb + 0.3f);

    const auto exitCode = restart.quitThroughWindow();
    ASSERT_TRUE (exitCode.has_value());
    EXPECT_EQ (*exitCode, 0) << restart.getOutput();
}

TEST_F (StandaloneProgram, ResetKeepsOscAliveAndQuittingWithTheSettingsDialogOpenExitsCleanly)
{
    startUnmuted();

    ProgramRun run (x, jack, home);
    ASSERT_TRUE (run.waitUntilReady()) << run.describeFailure();
    const auto shown = run.mainWindow();
    ASSERT_TRUE (shown.has_value()) << "the main window went away: " << run.getOutput();
    ASSERT_NO_FATAL_FAILURE (waitUntilPainted (*shown));
    ASSERT_NO_FATAL_FAILURE (startMetronome());

    // The reverb goes on over OSC before the reset, so the reset shows in the output: the default state has it
    // off, and its tails end once the new processor plays. Only then does the OSC message after the reset prove
    // that the new processor owns the port (sent earlier, it could reach the old one, or no one).
    const auto clicks = recordOutput (2.0);
    const auto shareWithout = shareOfAudibleWindows (clicks, 0);
    sendOsc ("/TORVA/reverb");
    ASSERT_TRUE (recordUntilShare ([&] (float share) { return hasReverbTails (share, shareWithout); }, run))
        << "the OSC message before the reset brought no reverb tails (" << shareWithout << " without)";

    // "Reset to default state" is the menu's last item.
    ASSERT_NO_FATAL_FAILURE (chooseOption (run, true));
    ASSERT_TRUE (recordUntilShare ([&] (float share) { return hasOnlyClicks (share, shareWithout); }, run))
        << "the reset did not bring back the default state's dry output (" << shareWithout << " dry)";

    sendOsc ("/TORVA/reverb");
    EXPECT_TRUE (recordUntilShare ([&] (float share) { return hasReverbTails (share, shareWithout); }, run))
        << "the OSC message after the reset brought no reverb tails (" << shareWithout << " without)";

    // "Audio/MIDI Settings..." is the first item; quit while its dialog is open.
    ASSERT_NO_FATAL_FAILURE (chooseOption (run, false));
    std::optional<WindowInfo> dialog;
    ASSERT_TRUE (waitUntil ([&] { return (dialog = x.findWindow ("Audio/MIDI Settings")).has_value(); }, 30000))
        << "the settings dialog did not open";
    ASSERT_NO_FATAL_FAILURE (waitUntilPainted (*dialog));
    keepPicture (pictureOf (*dialog), "standalone-audio-midi-settings");

    const auto exitCode = run.quitThroughWindow();
    ASSERT_TRUE (exitCode.has_value()) << "the program did not quit with the dialog open";
    EXPECT_EQ (*exitCode, 0) << run.getOutput();

    auto settings = openSettings (home);
    EXPECT_NE (storedProcessorState (*settings), nullptr);
}

TEST_F (StandaloneProgram, AudioSettingsButtonOpensTheDevicePageOverThePageButtons)
{
    startUnmuted();

    ProgramRun run (x, jack, home);
    ASSERT_TRUE (run.waitUntilReady()) << run.describeFailure();
    const auto shown = run.mainWindow();
    ASSERT_TRUE (shown.has_value()) << "the main window went away: " << run.getOutput();
    const auto window = *shown;
    ASSERT_NO_FATAL_FAILURE (waitUntilPainted (window));

    // The editor fills the bottom of the window at width:height 1.3; its layout is in proportion to a
    // 910 x 700 editor, where the audio-settings button's centre is at (859, 34) and the Tuner page button's
    // at (381, 611).
    const auto w = window.bounds.getWidth();
    const auto h = juce::roundToInt (w / 1.3);
    const auto editorOrigin = window.bounds.getTopLeft() + juce::Point<int> (0, window.bounds.getHeight() - h);
    const auto inEditor = [&] (float x910, float y700)
    {
        return editorOrigin
               + juce::Point<int> (juce::roundToInt (x910 * (float) w / 910.0f),
                                   juce::roundToInt (y700 * (float) h / 700.0f));
    };

    // A point inside the MIDI list's rounded panel, away from its text: translucent base colour over the panel.
    const auto titleHeight = (int) (0.14f * (float) h);
    const auto midiPanelPoint = editorOrigin
                                + juce::Point<int> ((int) (0.537f * (float) w),
                                                    titleHeight + (int) (0.83f * (float) (h - titleHeight)));
    const auto showsDevicePage = [&]
    {
        const auto pixel = x.grab ({ midiPanelPoint.x, midiPanelPoint.y, 1, 1 }).getPixelAt (0, 0);
        return std::abs (pixel.getRed() - 0x1F) <= 3 && std::abs (pixel.getGreen() - 0x1F) <= 3;
    };
    ASSERT_FALSE (showsDevicePage());

    x.click (inEditor (859.0f, 34.0f));
    ASSERT_TRUE (waitUntil (showsDevicePage, 30000)) << "the audio-settings pop-up did not open";
    const auto withPopUp = run.mainWindow();
    ASSERT_TRUE (withPopUp.has_value()) << "the main window went away: " << run.getOutput();
    ASSERT_NO_FATAL_FAILURE (waitUntilPainted (*withPopUp));
    const auto picture = pictureOf (*withPopUp);
    keepPicture (picture, "standalone-audio-settings");

    // The driver, rate and buffer-size choosers show their values (JACK, 48000 Hz, 256 samples: the artefact)
    // as light text in the middle of each box, left of its arrow. The page lies under the pop-up's title and
    // lays its choosers out in proportion to its size.
    const auto pageOrigin = editorOrigin - window.bounds.getTopLeft() + juce::Point<int> (0, titleHeight);
    const auto pageW = w, pageH = h - titleHeight;
    const auto column = (int) (0.45f * (float) pageW), margin = (int) ((float) pageW * 0.100000024f / 3.0f);
    const auto gap = (int) (0.033f * (float) pageH), row = (int) (0.07f * (float) pageH);
    const auto chooserW = (int) (0.5f * (float) column), chooserX = margin + column - chooserW;
    const auto lightPixelsIn = [&] (int boxX, int boxY)
    {
        int light = 0;
        for (int py = boxY; py < boxY + row; ++py)
            for (int px = boxX + chooserW / 5; px < boxX + chooserW * 7 / 10; ++px)
            {
                const auto pixel = picture.getPixelAt (pageOrigin.x + px, pageOrigin.y + py);
                light += pixel.getRed() > 0xB0 && pixel.getGreen() > 0xB0 && pixel.getBlue() > 0xB0 ? 1 : 0;
            }
        return light;
    };
    const auto rateY = (int) (0.5f * (float) pageH);
    EXPECT_GT (lightPixelsIn (chooserX, 0), 20) << "driver";
    EXPECT_GT (lightPixelsIn (chooserX, rateY), 20) << "sample rate";
    EXPECT_GT (lightPixelsIn (chooserX, rateY + row + gap), 20) << "buffer size";
    EXPECT_EQ (lightPixelsIn (pageW - margin - chooserW, 0), 0) << "the empty top of the right column";

    // A click where the page buttons lie lands on the pop-up: the page stays Home (the stored state below; the
    // program takes the click before the close request that follows it).
    x.click (inEditor (381.0f, 611.0f));
    EXPECT_TRUE (showsDevicePage());

    const auto exitCode = run.quitThroughWindow();
    ASSERT_TRUE (exitCode.has_value()) << run.getOutput();
    EXPECT_EQ (*exitCode, 0) << run.getOutput();

    auto settings = openSettings (home);
    const auto state = storedProcessorState (*settings);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (parameterIn (*state, "fxVisible"), 1.0);
    const auto setup = settings->getValue ("audioSetup");
    EXPECT_TRUE (setup.contains ("deviceType=\"JACK\"")) << setup;
    EXPECT_TRUE (setup.contains ("audioDeviceRate=\"48000")) << setup;
}
