// The amplifier panel: its two channels mirrored at every size, their value texts, and the colours of the three
// states (off, channel 1, channel 2) read back from snapshots of the real panel.
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/cards/AmpComponent.h"
#include "editor/look/GuiConstants.h"

#include <cmath>

namespace
{
using torva::test::areaContains;
using torva::test::near;

// Fixture whose panel starts at 900 x 330 with gain 0.5 and treble 6 on both channels, so the knob
// arcs and tone tracks that the colour test samples have a filled part past their start.
struct AmpPanel : torva::test::PanelFixture
{
    AmpPanel()
    {
        panel.setBounds (0, 0, 900, 330);
        setParameter (ParamId::gain[0], 0.5f);
        setParameter (ParamId::gain[1], 0.5f);
        setParameter (ParamId::treble[0], 6.0f);
        setParameter (ParamId::treble[1], 6.0f);
    }

    // A point on a knob's value arc, a little past its start (JUCE's default rotary range starts at 1.2 pi).
    static juce::Point<int> arcPoint (const juce::Slider& knob)
    {
        // The radius is 0.425 of the width, inside the knob's edge; for a 100 px knob that is 42.5
        // px.
        const auto b = knob.getBounds().toFloat();
        const float radius = b.getWidth() * 0.5f - 0.075f * b.getWidth();
        // Angles run clockwise from twelve o'clock (x uses sin, y uses minus cos); 1.2 pi + 0.3 is
        // about 4.07 rad, giving sin -0.80 and cos -0.60, so the point lies at about (centre.x -
        // 34, centre.y + 25) on a 100 px knob.
        const float angle = juce::MathConstants<float>::pi * 1.2f + 0.3f;
        const auto centre = b.getCentre();
        return juce::Point<float> (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle))
            .roundToInt();
    }

    // A point on a tone slider's track between its centre and its thumb (value above 0).
    static juce::Point<int> trackPoint (const juce::Slider& slider)
    {
        const auto b = slider.getBounds();
        // A tenth of the width right of the centre, e.g. 20 px on a 200 px slider, so a value
        // above 0 has filled the track there.
        return { b.getCentreX() + b.getWidth() / 10, b.getCentreY() };
    }

    static juce::Rectangle<int> knobMiddle (const juce::Slider& knob)
    {
        // The middle third in each direction, e.g. a 30 x 30 square centred in a 90 x 90 knob,
        // where the thumb colour shows.
        return knob.getBounds().withSizeKeepingCentre (knob.getWidth() / 3, knob.getHeight() / 3);
    }

    // Declared after the fixture base, so the processor it binds to already exists when the panel
    // is built.
    AmpComponent panel { processor };
};
} // namespace

TEST_F (AmpPanel, BothChannelsMirrorEachOtherAroundTheCentreLineAtEverySize)
{
    for (const auto size : torva::test::editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        // Set before openEditor so that the editor opens at this size; the panel checked is the
        // editor's own, not the fixture's.
        processor.windowWidth = size.width;
        processor.windowHeight = size.height;
        auto& amp = *torva::test::findChild<AmpComponent> (openEditor());
        const int w = amp.getWidth();

        // Each control of channel 1 has its twin in channel 2 at the mirrored place (to the pixel the
        // truncations leave), the switches sit on the centre line.
        const auto expectMirrored = [w] (const juce::Component& left, const juce::Component& right)
        {
            // Mirrored about the centre line: with w = 900 and a right twin ending at 860, the
            // left one starts at 40, give or take 1.
            EXPECT_NEAR (left.getX(), w - right.getRight(), 1) << torva::test::describe (left);
            EXPECT_EQ (left.getY(), right.getY()) << torva::test::describe (left);
            EXPECT_EQ (left.getWidth(), right.getWidth()) << torva::test::describe (left);
            EXPECT_EQ (left.getHeight(), right.getHeight()) << torva::test::describe (left);
            // The channel 1 twin must lie in the left half, so the two channels are not swapped.
            EXPECT_LT (left.getBounds().getCentreX(), w / 2) << torva::test::describe (left);
        };
        for (const auto& [one, two] : { std::pair { AmpComponent::gain1, AmpComponent::gain2 },
                                        std::pair { AmpComponent::volume1, AmpComponent::volume2 },
                                        std::pair { AmpComponent::treble1, AmpComponent::treble2 },
                                        std::pair { AmpComponent::middle1, AmpComponent::middle2 },
                                        std::pair { AmpComponent::bass1, AmpComponent::bass2 } })
            expectMirrored (amp.controls[(size_t) one], amp.controls[(size_t) two]);
        // Captions sit in two runs of captionsPerChannel, caption i of channel 1 matching i +
        // captionsPerChannel of channel 2.
        for (int i = 0; i < AmpComponent::captionsPerChannel; ++i)
        {
            const auto& twin = amp.captions[(size_t) (i + AmpComponent::captionsPerChannel)];
            expectMirrored (amp.captions[(size_t) i], twin);
            // Caption 0 is the channel title, which differs between the channels ("CH 1" and "CH
            // 2"), so texts are compared only from caption 1 on.
            if (i > 0)
            {
                EXPECT_EQ (amp.captions[(size_t) i].getText(), twin.getText());
            }
        }
        EXPECT_EQ (amp.captions[0].getText(), "CH 1");
        EXPECT_EQ (amp.captions[AmpComponent::captionsPerChannel].getText(), "CH 2");
        for (auto* centred : { &amp.powerButton, &amp.channelButton })
            EXPECT_NEAR (centred->getBounds().getCentreX(), w / 2, 1) << torva::test::describe (*centred);

        // Outer knob, then inner knob; the tone sliders run towards the centre from their captions.
        EXPECT_LT (amp.controls[AmpComponent::gain1].getRight(), amp.controls[AmpComponent::volume1].getX());
        // Caption 3 must end before the treble slider starts, so the slider runs on towards the
        // centre.
        EXPECT_LE (amp.captions[3].getRight(), amp.controls[AmpComponent::treble1].getX());
        EXPECT_LT (amp.controls[AmpComponent::treble1].getRight(), amp.channelButton.getX());
        torva::test::expectLayoutRules (amp);
        // Closed on each pass so the next size opens a fresh editor.
        closeEditor();
    }
}

TEST_F (AmpPanel, ValueTextsTruncateGainAndShowDecibelsWithOneDecimal)
{
    // 0.29f is stored just below 0.29, so truncating its percentage gives 28 where rounding would
    // give 29.
    setParameter (ParamId::gain[0], 0.29f);
    setParameter (ParamId::volume[0], -3.5f);
    auto& gain = panel.controls[AmpComponent::gain1];
    auto& volume = panel.controls[AmpComponent::volume1];
    EXPECT_EQ (gain.getTextFromValue (gain.getValue()), "28 %");
    EXPECT_EQ (volume.getTextFromValue (volume.getValue()), "-3.5 dB");
    // Zero keeps its one decimal and takes no sign.
    EXPECT_EQ (volume.getTextFromValue (0.0), "0.0 dB");
    // getTextFromValue formats the value passed in, whatever the slider holds.
    EXPECT_EQ (panel.controls[AmpComponent::bass2].getTextFromValue (9.0), "9.0 dB");
    EXPECT_EQ (gain.getMaximum(), 1.0);
    EXPECT_EQ (volume.getInterval(), 0.5);
}

TEST_F (AmpPanel, ColoursFollowPowerAndChannel)
{
    const auto text = gui::textColour, grey = gui::inactiveColour, dark = gui::baseColour;
    const auto c1 = gui::accentColour, c2 = gui::ampColour;
    struct State
    {
        const char* name;
        float ampOn, channel2;
        juce::Colour channelGlyph, ch1Caption, ch2Caption, arc1, arc2, thumb1, thumb2, power;
    };
    // Off, every part of both channels is dark or grey and only the power glyph keeps the selected
    // channel's colour at half alpha (0x80 of 0xff); on, the lit channel's glyph, caption, arc and
    // thumb take its colour while the other's arc turns grey and its thumb dark.
    const State states[] = {
        { "off", 0.0f, 0.0f, dark, dark, dark, grey, grey, dark, dark, c1.withAlpha ((juce::uint8) 0x80) },
        { "off on channel 2", 0.0f, 1.0f, dark, dark, dark, grey, grey, dark, dark, c2.withAlpha ((juce::uint8) 0x80) },
        { "channel 1", 1.0f, 0.0f, c1, c1, dark, text, grey, c1, dark, c1 },
        { "channel 2", 1.0f, 1.0f, c2, dark, c2, grey, text, dark, c2, c2 },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        setParameter (ParamId::isAmpOn, state.ampOn);
        setParameter (ParamId::ch1orCh2, state.channel2);
        // A snapshot per state; only the lit channel 1 state is saved as an artefact.
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        if (state.ampOn != 0.0f && state.channel2 == 0.0f)
            torva::test::saveArtefact (image, "amp-panel");

        EXPECT_TRUE (areaContains (image, panel.channelButton.getBounds(), state.channelGlyph));
        EXPECT_TRUE (areaContains (image, panel.captions[0].getBounds(), state.ch1Caption));
        EXPECT_TRUE (areaContains (image, panel.captions[6].getBounds(), state.ch2Caption));
        EXPECT_TRUE (areaContains (image, panel.powerButton.getBounds(), state.power, 4));

        const auto& gain1 = panel.controls[AmpComponent::gain1];
        const auto& gain2 = panel.controls[AmpComponent::gain2];
        EXPECT_TRUE (near (image.getPixelAt (arcPoint (gain1).x, arcPoint (gain1).y), state.arc1));
        EXPECT_TRUE (near (image.getPixelAt (arcPoint (gain2).x, arcPoint (gain2).y), state.arc2));
        EXPECT_TRUE (areaContains (image, knobMiddle (gain1), state.thumb1));
        EXPECT_TRUE (areaContains (image, knobMiddle (gain2), state.thumb2));

        const auto t1 = trackPoint (panel.controls[AmpComponent::treble1]);
        const auto t2 = trackPoint (panel.controls[AmpComponent::treble2]);
        // The tone tracks take the same colour as the gain arcs of their channel.
        EXPECT_TRUE (near (image.getPixelAt (t1.x, t1.y), state.arc1));
        EXPECT_TRUE (near (image.getPixelAt (t2.x, t2.y), state.arc2));

        // Captions of the lit channel are light, the others grey.
        EXPECT_EQ (panel.captions[1].findColour (juce::Label::textColourId), state.arc1);
        // Captions 1 and 7 use the arc column: text colour for the lit channel, grey otherwise and
        // for both when off.
        EXPECT_EQ (panel.captions[7].findColour (juce::Label::textColourId), state.arc2);
    }
}

TEST_F (AmpPanel, ClickingTheChannelSwitchSelectsChannel2AndRecolours)
{
    setParameter (ParamId::isAmpOn, 1.0f);
    setParameter (ParamId::ch1orCh2, 0.0f);
    torva::test::OnScreen screen (panel);
    // A real click on the switch's centre, which must set ch1orCh2 to 1.
    torva::test::clickAt (panel.channelButton, panel.channelButton.getLocalBounds().getCentre());
    EXPECT_EQ (parameterValue (ParamId::ch1orCh2), 1.0f);

    // The click asked for a repaint; the next paint shows channel 2.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    // After the click the switch shows the channel 2 glyph, and both it and the channel 2 caption
    // are painted in the amp colour.
    EXPECT_EQ (panel.channelButton.getButtonText(), gui::IconGlyphs::ch2);
    EXPECT_TRUE (areaContains (image, panel.channelButton.getBounds(), gui::ampColour));
    EXPECT_TRUE (areaContains (image, panel.captions[6].getBounds(), gui::ampColour));
}
