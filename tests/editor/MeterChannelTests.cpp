// The level meters keep the two sides apart: a stereo signal loud on one side and silent on the other lights
// only that side's input and output levels, and the bottom bar shows them on the meters a player reads as
// that side (left above right, input on the left of the bar, output on its right).
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/bars/MeterComponent.h"
#include "editor/look/GuiConstants.h"

#include <cmath>

using namespace torva::test;

namespace
{
class MeterChannels : public PanelFixture
{
protected:
    MeterChannels()
    {
        // Nothing in the chain mixes the sides or changes the level.
        switchOffEveryStage();
        processor.inputMode = 2; // stereo
    }

    // Half of full scale on one side, silence on the other.
    void playOnOneSide (int loudChannel)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (loudChannel, i, 0.5f * (float) std::sin (0.0713 * (double) (block * 512 + i)));
            processor.processBlock (buffer, midi);
        }
    }

    // The width of the bar a meter shows: the run of pixels from its left edge that differ from its ground.
    static int barWidthOf (MeterComponent& meter)
    {
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
        const int y = meter.getHeight() / 2;
        int width = 0;
        while (width < image.getWidth() && ! near (image.getPixelAt (width, y), gui::baseColour))
            ++width;
        return width;
    }

    // The bottom bar's four meters as a player reads them: input left, input right, output left, output right.
    std::array<MeterComponent*, 4> metersOnScreen()
    {
        std::vector<MeterComponent*> meters;
        auto* bar = findChild<BottomBarComponent> (*editor);
        for (auto* child : bar->getChildren())
            if (auto* meter = dynamic_cast<MeterComponent*> (child))
                meters.push_back (meter);
        EXPECT_EQ (meters.size(), 4u);
        meters.resize (4);
        std::sort (meters.begin(), meters.end(),
                   [] (auto* a, auto* b)
                   { return a->getX() != b->getX() ? a->getX() < b->getX() : a->getY() < b->getY(); });
        return { meters[0], meters[1], meters[2], meters[3] };
    }

    void checkSides (int loudChannel)
    {
        playOnOneSide (loudChannel);
        const int quiet = 1 - loudChannel;
        // Input and output levels of the loud side near half of full scale, of the silent side nothing.
        for (const int offset : { 0, 2 })
        {
            EXPECT_NEAR (processor.meters.getLevel (offset + loudChannel), 0.5f, 0.05f) << "level " << offset;
            EXPECT_LT (processor.meters.getLevel (offset + quiet), 1.0e-4f) << "level " << offset;
        }

        openEditor();
        const auto meters = metersOnScreen();
        ASSERT_TRUE (pumpUntil ([&] { return barWidthOf (*meters[(size_t) loudChannel]) > 0; }));
        for (const int offset : { 0, 2 })
        {
            auto& loud = *meters[(size_t) (offset + loudChannel)];
            auto& silent = *meters[(size_t) (offset + quiet)];
            // -6 dB fills 85 % of a meter over the last 40 dB.
            EXPECT_NEAR (barWidthOf (loud), 0.85 * loud.getWidth(), 0.03 * loud.getWidth()) << "meter " << offset;
            EXPECT_EQ (barWidthOf (silent), 0) << "meter " << offset;
        }
    }
};
} // namespace

TEST_F (MeterChannels, LeftAloneLightsOnlyTheLeftMeters)
{
    checkSides (0);
}

TEST_F (MeterChannels, RightAloneLightsOnlyTheRightMeters)
{
    checkSides (1);
}
