// The tuner's dot on screen: a flat note puts it left of the ring's centre and a sharp one right, each by its
// deviation in cents, as the page draws it (found in the picture, not in the sphere's fields).
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"
#include "editor/screens/TunerComponent.h"

#include <cmath>

using namespace torva::test;

namespace
{
class TunerDeviation : public PanelFixture
{
protected:
    TunerDeviation()
    {
        setParameter (ParamId::fxVisible, 0.0f); // the tuner page: the detector runs
        setParameter (ParamId::isTunerMuted, 0.0f);
        setParameter (ParamId::tunerPitch, 440.0f);
        page.setBounds (0, 0, 1000, 400);
        page.setVisible (true);
    }

    // About a second of a sine, then the page's ticks until it shows a reading on the note's side of A.
    void play (double frequency)
    {
        const double step = 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
        runBlocks (94, [step] (long long n) { return 0.3f * (float) std::sin (step * (double) n); });
        const auto sign = frequency < 440.0 ? "-" : "+";
        pumpUntil ([this, sign] { return page.centsLabel.getText().startsWith (sign); });
    }

    // The middle of the dot as drawn: the mean x of the pixels in the dot's colour outside the 3-cent band.
    float drawnDotCentre()
    {
        const auto image = page.sphere.createComponentSnapshot (page.sphere.getLocalBounds());
        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (near (image.getPixelAt (x, y), gui::ampColour, 2))
                {
                    sum += x;
                    ++count;
                }
        return count > 0 ? (float) (sum / count) : -1.0f;
    }

    TunerComponent page { processor };
};
} // namespace

TEST_F (TunerDeviation, AFlatNoteDrawsTheDotLeftAndASharpOneRight)
{
    // 430 Hz is A about 40 cents flat; 450 Hz about 39 cents sharp.
    for (const double frequency : { 430.0, 450.0 })
    {
        SCOPED_TRACE (frequency);
        play (frequency);
        const double cents = 1200.0 * std::log2 (frequency / 440.0);
        EXPECT_EQ (page.sphere.noteLabel.getText(), "A");
        EXPECT_TRUE (page.centsLabel.getText().startsWith (cents < 0 ? "-" : "+")) << page.centsLabel.getText();
        EXPECT_NEAR (std::abs (page.centsLabel.getText().getDoubleValue()), std::abs (cents), 0.5);

        const float middle = (float) page.sphere.getWidth() * 0.5f;
        const float offset = drawnDotCentre() - middle;
        EXPECT_NEAR (offset, (float) cents * page.sphere.centsToPixels, 2.0f)
            << "the dot is drawn " << offset << " pixels from the middle";
    }
}
