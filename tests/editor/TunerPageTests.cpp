// The tuner page end to end: sines through processBlock on the tuner page, the page's own timer reading the
// detector, and what the page then shows; the reference pitch buttons; the mute switch.
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"
#include "editor/screens/TunerComponent.h"
#include "editor/screens/TunerReading.h"

#include <cmath>

namespace
{
using torva::test::near;

struct TunerPage : torva::test::PanelFixture
{
    TunerPage()
    {
        setParameter (ParamId::fxVisible, 0.0f); // the tuner page: the detector runs
        setParameter (ParamId::isTunerMuted, 0.0f);
        setParameter (ParamId::tunerPitch, 440.0f);
        page.setBounds (0, 0, 1000, 400);
        page.setVisible (true); // starts the page's polling
    }

    // About a second of a sine, then a few of the page's 41 ms ticks on the message loop.
    void play (double frequency, float amplitude = 0.3f)
    {
        const double step = 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
        runBlocks (94, [step, amplitude] (long long n) { return amplitude * (float) std::sin (step * (double) n); });
        torva::test::pumpMessages (150);
    }

    juce::Colour dotColour()
    {
        const auto image = page.sphere.createComponentSnapshot (page.sphere.getLocalBounds());
        const auto dot = page.sphere.dotArea.getCentre().roundToInt();
        return image.getPixelAt (dot.x, dot.y + (int) (page.sphere.dotArea.getHeight() * 0.4f));
    }

    TunerComponent page { processor };
};
} // namespace

TEST_F (TunerPage, ShowsNoteAndCentsOfWhatIsPlayed)
{
    ASSERT_TRUE (page.isTimerRunning());

    // The detector is good to a fraction of a cent (it reads 440 Hz about 0.2 cents sharp); the exact texts
    // of exact frequencies are the arithmetic tests' business.
    play (440.0);
    EXPECT_EQ (page.sphere.noteLabel.getText(), "A");
    EXPECT_EQ (page.sphere.accidentalLabel.getText(), "");
    EXPECT_NEAR (page.centsLabel.getText().getDoubleValue(), 0.0, 0.3) << page.centsLabel.getText();
    EXPECT_EQ (page.centsLabel.getText(), readTuner (processor.tuner.getDetectedFrequency(), 440.0).centsText);
    EXPECT_TRUE (near (dotColour(), gui::accentColour));
    EXPECT_NEAR (page.sphere.dotArea.getCentreX(), page.sphere.getWidth() * 0.5f, 1.0f);
    torva::test::saveArtefact (page.createComponentSnapshot (page.getLocalBounds()), "tuner-page");

    play (445.0);
    EXPECT_EQ (page.sphere.noteLabel.getText(), "A");
    const double cents = page.centsLabel.getText().getDoubleValue();
    EXPECT_NEAR (cents, 19.6, 0.2) << page.centsLabel.getText();
    EXPECT_TRUE (page.centsLabel.getText().startsWith ("+"));
    EXPECT_TRUE (near (dotColour(), gui::ampColour));
    EXPECT_EQ (page.sphere.ringColour, gui::textColour);
    EXPECT_NEAR (page.sphere.dotArea.getCentreX() - page.sphere.getWidth() * 0.5f, cents * page.sphere.centsToPixels,
                 0.2f * page.sphere.centsToPixels);

    play (466.16);
    EXPECT_EQ (page.sphere.noteLabel.getText(), "A");
    EXPECT_EQ (page.sphere.accidentalLabel.getText(), "#");

    play (0.0, 0.0f);
    EXPECT_EQ (page.sphere.noteLabel.getText(), "");
    EXPECT_EQ (page.sphere.accidentalLabel.getText(), "");
    EXPECT_EQ (page.centsLabel.getText(), "");
    EXPECT_EQ (page.sphere.dotColour, gui::transparentColour);

    page.setVisible (false);
    EXPECT_FALSE (page.isTimerRunning());
}

TEST_F (TunerPage, MuteSilencesTheOutputOnTheTunerPage)
{
    setParameter (ParamId::isDynControlOn, 0.0f);
    torva::test::OnScreen screen (page);
    torva::test::clickAt (page.muteButton, page.muteButton.getLocalBounds().getCentre());
    EXPECT_EQ (parameterValue (ParamId::isTunerMuted), 1.0f);

    const auto muted = runBlocks (4, [] (long long n) { return 0.3f * (float) std::sin (0.05 * (double) n); });
    EXPECT_EQ (muted.getMagnitude (0, 0, muted.getNumSamples()), 0.0f);
    EXPECT_EQ (muted.getMagnitude (1, 0, muted.getNumSamples()), 0.0f);

    torva::test::clickAt (page.muteButton, page.muteButton.getLocalBounds().getCentre());
    EXPECT_EQ (parameterValue (ParamId::isTunerMuted), 0.0f);
    const auto open = runBlocks (4, [] (long long n) { return 0.3f * (float) std::sin (0.05 * (double) n); });
    EXPECT_GT (open.getMagnitude (0, 0, open.getNumSamples()), 0.0f);
}

TEST_F (TunerPage, PitchButtonsStepTheReferenceWithinItsRange)
{
    page.setBounds (0, 0, 890, 154); // the page's size in a 910 x 700 editor: the two buttons apart
    ASSERT_LT (page.lowerPitchButton.getRight(), page.higherPitchButton.getX());
    torva::test::OnScreen screen (page);
    const auto clickButton = [&] (juce::Button& b)
    {
        torva::test::clickAt (b, b.getLocalBounds().getCentre());
        torva::test::pumpMessages (30); // the slider notifies the attachment asynchronously
    };

    clickButton (page.higherPitchButton);
    EXPECT_EQ (parameterValue (ParamId::tunerPitch), 441.0f);
    page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_EQ (page.pitchLabel.getText(), "441");

    setParameter (ParamId::tunerPitch, 445.0f);
    clickButton (page.higherPitchButton);
    EXPECT_EQ (parameterValue (ParamId::tunerPitch), 445.0f);

    setParameter (ParamId::tunerPitch, 432.0f);
    clickButton (page.lowerPitchButton);
    EXPECT_EQ (parameterValue (ParamId::tunerPitch), 432.0f);
    page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_EQ (page.pitchLabel.getText(), "432");
}

TEST_F (TunerPage, LayoutOfAThousandByFourHundredPage)
{
    EXPECT_EQ (page.titleLabel.getBounds(), juce::Rectangle<int> (0, 0, 1000, 100));
    EXPECT_EQ (page.pitchLabel.getBounds(), juce::Rectangle<int> (865, 0, 135, 100));
    EXPECT_EQ (page.lowerPitchButton.getBounds(), juce::Rectangle<int> (865, 0, 100, 100));
    EXPECT_EQ (page.higherPitchButton.getBounds(), juce::Rectangle<int> (900, 0, 100, 100));
    EXPECT_EQ (page.muteButton.getBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    EXPECT_EQ (page.barArea, juce::Rectangle<float> (90, 211, 820, 8));
    EXPECT_EQ (page.minusLabel.getBounds(), juce::Rectangle<int> (0, 168, 90, 90));
    EXPECT_EQ (page.plusLabel.getBounds(), juce::Rectangle<int> (910, 168, 90, 90));
    EXPECT_EQ (page.centsLabel.getBounds(), juce::Rectangle<int> (0, 320, 995, 80));
    EXPECT_EQ (page.sphere.getBounds(), juce::Rectangle<int> (90, 115, 820, 200));
    EXPECT_EQ (page.discArea, juce::Rectangle<float> (400, 115, 200, 200));
    EXPECT_EQ (page.sphere.ringArea, juce::Rectangle<float> (314, 4, 192, 192));
    EXPECT_FLOAT_EQ (page.sphere.ringThickness, 8.0f);
    EXPECT_FLOAT_EQ (page.sphere.dotArea.getWidth(), 168.0f);
    EXPECT_NEAR (page.sphere.centsToPixels, 4.47f, 1e-4f);
    EXPECT_EQ (page.sphere.accidentalLabel.getBounds(), juce::Rectangle<int> (410, 0, 90, 130));
    EXPECT_NEAR (page.sphere.accidentalLabel.getFont().getHeight(), 45.5f, 1e-3f);
}
