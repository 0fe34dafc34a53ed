// The tuner page of the real editor end to end: sines through processBlock on the tuner page, the page's own
// timer reading the detector, and what the page then shows; the reference pitch buttons; the mute switch; where
// the scale, the sphere and the pitch sit at every size.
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
        : page (openTunerPage())
    {
        setParameter (ParamId::fxVisible, 0.0f); // the tuner page: the detector runs and the page polls it
        setParameter (ParamId::isTunerMuted, 0.0f);
        setParameter (ParamId::tunerPitch, 440.0f);
    }

    // The page as the editor shows it at its default size.
    TunerComponent& openTunerPage()
    {
        torva::test::useScreen (1920, 1440);
        return *torva::test::findChild<TunerComponent> (openEditor());
    }

    // About a second of a sine, then the page's own timer until it shows what the detector reads.
    void play (double frequency, float amplitude = 0.3f)
    {
        const double step = 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
        runBlocks (94, [step, amplitude] (long long n) { return amplitude * (float) std::sin (step * (double) n); });
        const auto shown = readTuner (processor.tuner.getDetectedFrequency(), parameterValue (ParamId::tunerPitch));
        EXPECT_TRUE (torva::test::waitUntil ([&] { return page.centsLabel.getText() == shown.centsText; }))
            << "the page shows " << page.centsLabel.getText() << " instead of " << shown.centsText;
    }

    juce::Colour dotColour()
    {
        const auto image = page.sphere.createComponentSnapshot (page.sphere.getLocalBounds());
        const auto dot = page.sphere.dotArea.getCentre().roundToInt();
        return image.getPixelAt (dot.x, dot.y + (int) (page.sphere.dotArea.getHeight() * 0.4f));
    }

    TunerComponent& page;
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
    torva::test::clickAt (page.muteButton, page.muteButton.getLocalBounds().getCentre());
    EXPECT_EQ (parameterValue (ParamId::isTunerMuted), 1.0f);

    // What is left is the amplifier's own idle output (some -96 dB) and what the cabinet makes of it, far below
    // hearing: the noise gate, switched off, passes it as it passes everything.
    const auto muted = runBlocks (4, [] (long long n) { return 0.3f * (float) std::sin (0.05 * (double) n); });
    EXPECT_LT (muted.getMagnitude (0, 0, muted.getNumSamples()), 1.0e-4f); // -80 dB
    EXPECT_LT (muted.getMagnitude (1, 0, muted.getNumSamples()), 1.0e-4f);

    torva::test::clickAt (page.muteButton, page.muteButton.getLocalBounds().getCentre());
    EXPECT_EQ (parameterValue (ParamId::isTunerMuted), 0.0f);
    const auto open = runBlocks (4, [] (long long n) { return 0.3f * (float) std::sin (0.05 * (double) n); });
    EXPECT_GT (open.getMagnitude (0, 0, open.getNumSamples()), 0.0f);
}

TEST_F (TunerPage, PitchButtonsStepTheReferenceWithinItsRange)
{
    const auto clickButton = [&] (juce::Button& b)
    {
        torva::test::clickAt (b, b.getLocalBounds().getCentre()); // the slider tells the attachment asynchronously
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

TEST_F (TunerPage, TheScaleTheSphereAndThePitchKeepTheirPlacesAtEverySize)
{
    closeEditor();
    for (const auto size : torva::test::editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        processor.windowWidth = size.width;
        processor.windowHeight = size.height;
        auto& tuner = *torva::test::findChild<TunerComponent> (openEditor());
        ASSERT_TRUE (tuner.isVisible());
        torva::test::expectLayoutRules (tuner);

        // The reference pitch shows between its two buttons, the title clear of the buttons in the corners.
        const auto pitchText = tuner.getLocalArea (&tuner.pitchLabel, torva::test::textAreaOf (tuner.pitchLabel));
        EXPECT_LE (tuner.lowerPitchButton.getRight(), pitchText.getX());
        EXPECT_LE (pitchText.getRight(), tuner.higherPitchButton.getX());
        const auto titleText = torva::test::textAreaOf (tuner.titleLabel);
        torva::test::expectNoOverlap ({ { "title", tuner.getLocalArea (&tuner.titleLabel, titleText) },
                                        { "mute button", tuner.muteButton.getBounds() },
                                        { "lower pitch button", tuner.lowerPitchButton.getBounds() } });

        // The sphere on the bar between the scale's ends, the cents reading under it.
        EXPECT_LE (tuner.minusLabel.getRight(), tuner.sphere.getX());
        EXPECT_LE (tuner.sphere.getRight(), tuner.plusLabel.getX());
        EXPECT_NEAR (tuner.sphere.getBounds().toFloat().getCentreY(), tuner.barArea.getCentreY(), 1.0f);
        EXPECT_GE (tuner.centsLabel.getY(), tuner.sphere.getBottom());
        EXPECT_TRUE (tuner.sphere.getLocalBounds().toFloat().contains (tuner.sphere.ringArea));

        // At either end of the scale the dot stays on the bar and inside the sphere; in tune it is in the ring.
        for (const float cents : { -50.0f, 0.0f, 50.0f })
        {
            tuner.sphere.setNote ("A", false, cents);
            const auto dot = tuner.sphere.dotArea;
            EXPECT_TRUE (tuner.sphere.getLocalBounds().toFloat().contains (dot)) << cents;
            const auto onBar = tuner.getLocalArea (&tuner.sphere, dot.toNearestInt()).getCentreX();
            EXPECT_GE ((float) onBar, tuner.barArea.getX()) << cents;
            EXPECT_LE ((float) onBar, tuner.barArea.getRight()) << cents;
            if (cents == 0.0f)
            {
                EXPECT_TRUE (tuner.sphere.ringArea.contains (dot));
            }
        }
        tuner.sphere.setNote ({}, false, 0.0f);
        closeEditor();
    }
}
