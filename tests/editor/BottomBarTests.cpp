// The bottom bar: level meters driven by real blocks through the processor, their clip mark, the bar's
// layout and value texts, and the screenshot taken with Ctrl+click on the maker's name.
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/bars/BottomBarComponent.h"
#include "editor/look/GuiConstants.h"

#include <cmath>

namespace
{
using torva::test::near;

struct BottomBar : torva::test::PanelFixture
{
    BottomBar()
    {
        // Nothing in the chain changes the level, so the output meters read what the input meters read.
        switchOffEveryStage();
        setParameter (ParamId::inputGaindB, 0.0f);
        setParameter (ParamId::outputGaindB, 0.0f);
        bar.setBounds (0, 0, 910, 168);
    }

    void feed (float amplitude)
    {
        runBlocks (40, [amplitude] (long long n) { return amplitude * (float) std::sin (0.0713 * (double) n); });
    }

    void feedSquare (float amplitude)
    {
        runBlocks (4, [amplitude] (long long n) { return (n / 24) % 2 == 0 ? amplitude : -amplitude; });
    }

    // Has one meter read its level at a time (as the bar's timer does) and probes it in a snapshot.
    struct MeterProbe
    {
        juce::Colour inside, beyond, clipMark;
    };

    MeterProbe probe (int index, int barWidth, juce::uint32 nowMs = juce::Time::getMillisecondCounter())
    {
        auto& meter = bar.levelMeters[(size_t) index];
        meter.refresh (nowMs);
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
        const int y = meter.getHeight() / 2;
        return { image.getPixelAt (juce::jmax (0, barWidth - 2), y), image.getPixelAt (barWidth + 2, y),
                 image.getPixelAt (meter.getWidth() - 1, y) };
    }

    BottomBarComponent bar { processor };
};
} // namespace

TEST_F (BottomBar, MetersShowSilenceMinus25dBAndFullScale)
{
    const int width = bar.levelMeters[0].getWidth();
    ASSERT_EQ (width, 210); // (int) (0.23078 * 910)

    // Silence: an empty bar on the dark track, no clip mark.
    feed (0.0f);
    for (int m = 0; m < 4; ++m)
    {
        const auto silent = probe (m, 0);
        EXPECT_TRUE (near (silent.beyond, gui::baseColour)) << m;
        EXPECT_TRUE (near (silent.clipMark, gui::baseColour)) << m;
    }

    // -25 dBFS: 15 of 40 dB lit, about 79 px. Input meters blend green at alpha 115 over blue; output meters
    // are plain green.
    feed (std::pow (10.0f, -25.0f / 20.0f));
    const int lit = (int) (15.0f / 40.0f * (float) width);
    const auto blended = gui::compColour.overlaidWith (gui::accentColour.withAlpha ((juce::uint8) 115));
    for (int m = 0; m < 4; ++m)
    {
        SCOPED_TRACE (m);
        const auto lit25 = probe (m, lit);
        EXPECT_TRUE (near (lit25.inside, m < 2 ? blended : gui::accentColour, 4));
        EXPECT_TRUE (near (lit25.beyond, gui::baseColour));
        EXPECT_TRUE (near (probe (m, lit + 4).inside, gui::baseColour)); // the bar ends where the level says
    }

    // Full scale (the output pushed past it, as the chain does not keep every sample of a square wave at 1):
    // the whole width lit, solid green on the input meters too, and the clip mark.
    setParameter (ParamId::outputGaindB, 6.0f);
    feedSquare (1.0f);
    for (int m = 0; m < 4; ++m)
    {
        SCOPED_TRACE (m);
        const auto full = probe (m, width - 12);
        EXPECT_TRUE (near (full.inside, gui::accentColour));
        EXPECT_TRUE (near (full.clipMark, gui::ampColour));
        EXPECT_TRUE (bar.levelMeters[(size_t) m].isClipShowing());
    }
    auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    torva::test::saveArtefact (image, "bottom-bar");
}

TEST_F (BottomBar, ClipMarkHoldsForItsTimeAndAClickClearsIt)
{
    const juce::uint32 start = 1000;
    feedSquare (1.0f);
    probe (0, 0, start); // at full scale
    feed (0.1f);         // the level falls at once
    for (juce::uint32 t = start + 35; t < start + MeterComponent::clipHoldMs; t += 35)
        ASSERT_TRUE (near (probe (0, 0, t).clipMark, gui::ampColour)) << t - start << " ms";
    EXPECT_TRUE (near (probe (0, 0, start + MeterComponent::clipHoldMs).clipMark, gui::baseColour)); // gone

    setParameter (ParamId::outputGaindB, 6.0f);
    feedSquare (1.0f);
    probe (2, 0);
    feed (0.1f);
    EXPECT_TRUE (bar.levelMeters[2].isClipShowing());
    torva::test::OnScreen screen (bar);
    torva::test::clickAt (bar.levelMeters[2], { 5, 2 });
    EXPECT_FALSE (bar.levelMeters[2].isClipShowing());
    EXPECT_TRUE (near (probe (2, 0).clipMark, gui::baseColour));
}

TEST_F (BottomBar, ValueTextsAndSwitchColours)
{
    EXPECT_EQ (bar.gateThresholdSlider.getTextFromValue (-60.5), "-60 dB");
    EXPECT_EQ (bar.highCutSlider.getTextFromValue (6000.0), "6.0 kHz");
    EXPECT_EQ (bar.highCutSlider.getTextFromValue (12500.0), "12.5 kHz");
    EXPECT_EQ (bar.lowCutSlider.getTextFromValue (80.0), "80 Hz");
    EXPECT_EQ (bar.inputGainSlider.getTextFromValue (-3.5), "-3.5 dB");
    EXPECT_EQ (bar.makerLabel.getText(), "ZELK");
    EXPECT_EQ (bar.versionLabel.getText(), "1.5.0");

    // The split bar: the low cut's half ends where the high cut's begins, in the middle of the two switches.
    EXPECT_EQ (bar.lowCutSlider.getRight(), bar.highCutSlider.getX());
    EXPECT_EQ (bar.highCutSlider.getX(), (bar.lowCutToggle.getRight() + bar.highCutToggle.getX()) / 2);
    EXPECT_EQ (bar.screenshotButton.getBounds(), bar.makerLabel.getBounds());

    setParameter (ParamId::isLowCutOn, 1.0f);
    bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (bar.lowCutSlider.findColour (juce::Slider::trackColourId), gui::textColour);
    setParameter (ParamId::isLowCutOn, 0.0f);
    bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (bar.lowCutSlider.findColour (juce::Slider::trackColourId), gui::inactiveColour);
}
