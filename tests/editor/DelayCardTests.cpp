// The delay card: division names, the typed tempo (a refused one answered on the card), Sync following the
// host tempo in a plug-in and absent in the standalone program, its toggles stacked around the bar at every
// size and the colours when switched off.
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/cards/DelayComponent.h"
#include "editor/look/GuiConstants.h"

namespace
{
using torva::test::areaContains;

struct DelayCard : torva::test::PanelFixture
{
    DelayCard()
    {
        processor.setStandaloneOverrideForTesting (false);
        card = std::make_unique<DelayComponent> (processor);
        card->setBounds (0, 0, 600, 160);
    }

    // Types into the tempo caption the way a user does: click to edit, type, press return.
    void typeTempo (const juce::String& typed)
    {
        auto& caption = *card->knobLabels[DelayComponent::tempoKnob];
        caption.showEditor();
        auto* textEditor = caption.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setText (typed, false);
        caption.hideEditor (false);
        torva::test::runPendingMessages(); // the knob tells the attachment asynchronously
    }

    std::unique_ptr<DelayComponent> card;
};
} // namespace

TEST_F (DelayCard, DivisionCaptionNamesTheNoteValue)
{
    const std::pair<float, const char*> cases[] = { { 8.0f, "1/4" },
                                                    { 0.0f, "1/16 T" },
                                                    { 14.0f, "1/1" },
                                                    { 7.0f, "1/8 D" },
                                                    { 1.0f, "1/32 D" } };
    for (const auto& [division, name] : cases)
    {
        setParameter (ParamId::delayTimeDivision, division);
        EXPECT_EQ (card->knobLabels[DelayComponent::divisionKnob]->getText(), name);
    }
    setParameter (ParamId::delayBpm, 104.0f);
    EXPECT_EQ (card->knobLabels[DelayComponent::tempoKnob]->getText(), "104");
}

TEST_F (DelayCard, TypedTempoSetsFortyToOneEightyAndKeepsTheTempoOtherwise)
{
    setParameter (ParamId::delayBpm, 100.0f);
    setParameter (ParamId::isDelaySyncOn, 0.0f);
    // A refused entry (not an emptied caption) is answered with the range over the caption.
    struct Case
    {
        const char* typed;
        float expected;
        bool refused;
    };
    const Case cases[] = { { "120", 120.0f, false },        { "30", 120.0f, true },   { "181", 120.0f, true },
                           { "abc", 120.0f, true },         { "95bpm", 95.0f, false }, { "", 95.0f, false },
                           { "99999999999", 95.0f, true }, { "40", 40.0f, false },   { "180", 180.0f, false },
                           { " 72 ", 72.0f, false },        { "-90", 72.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed \"") + c.typed + "\"");
        typeTempo (c.typed);
        EXPECT_EQ (parameterValue (ParamId::delayBpm), c.expected);
        EXPECT_EQ (card->knobLabels[DelayComponent::tempoKnob]->getText(), juce::String ((int) c.expected));
        EXPECT_EQ (card->tempoRangeLabel.isVisible(), c.refused);
        EXPECT_EQ (card->tempoRangeLabel.getText(), "40 TO 180");
    }
}

// A tempo out of range (250) is said on the card, where it was typed: the range shows in the caption's place
// for a while (on a clock the test holds), whole and clear of the card's controls at every size, then the
// tempo shows again. A click on the caption meanwhile starts a new entry from the tempo.
TEST_F (DelayCard, ARefusedTempoSaysTheRangeOnTheCardForAWhile)
{
    setParameter (ParamId::delayBpm, 100.0f);
    setParameter (ParamId::isDelayOn, 1.0f);
    openEditor();
    setParameter (ParamId::fxVisible, 3.0f);
    auto* delay = torva::test::findChild<DelayComponent> (*editor);
    ASSERT_NE (delay, nullptr);
    ASSERT_TRUE (delay->isShowing());
    juce::uint32 now = 1000;
    delay->tempoRefusedNotice.clock = [&now] { return now; };
    auto& caption = *delay->knobLabels[DelayComponent::tempoKnob];
    auto& range = delay->tempoRangeLabel;
    const auto captionColour = caption.findColour (juce::Label::textColourId);

    for (const auto size : torva::test::editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        editor->setSize (size.width, size.height);
        const auto log = torva::test::captureLogOutput ([&] { torva::test::typeInto (caption, "250"); });
        EXPECT_NE (log.find ("Tempo \"250\" not taken"), std::string::npos) << log;
        EXPECT_EQ (parameterValue (ParamId::delayBpm), 100.0f);
        ASSERT_TRUE (range.isVisible());
        EXPECT_EQ (range.getText(), "40 TO 180");
        EXPECT_EQ (range.getBounds(), caption.getBounds());
        EXPECT_EQ (caption.findColour (juce::Label::textColourId), gui::transparentColour) << "the tempo under it";
        EXPECT_EQ (range.findColour (juce::Label::textColourId), gui::warningTextColour);

        // Whole, inside the card and apart from the card's controls.
        // (The Mono/Stereo toggle's box reaches past the card's lower edge, its glyph does not.)
        torva::test::expectLayoutRules (*delay, { delay->iconToggles[DelayComponent::monoStereoToggle] });
        const auto text = torva::test::textAreaOf (range) + range.getPosition();
        EXPECT_TRUE (delay->getLocalBounds().contains (text));
        for (auto* control : torva::test::visibleControlsOf (*delay))
            EXPECT_FALSE (text.intersects (control->getBounds())) << torva::test::describe (*control);
        torva::test::saveArtefact (editor->createComponentSnapshot (delay->getBounds()),
                                   "delay-tempo-refused-" + juce::String (size.width));

        now += PassingNotice::showMs;
        ASSERT_TRUE (torva::test::waitUntil ([&] { return ! range.isVisible(); }));
        EXPECT_EQ (caption.getText(), "100");
        EXPECT_EQ (caption.findColour (juce::Label::textColourId), captionColour);
    }

    torva::test::typeInto (caption, "250");
    ASSERT_TRUE (range.isVisible());
    torva::test::clickOn (caption);
    auto* entry = caption.getCurrentTextEditor();
    ASSERT_NE (entry, nullptr);
    EXPECT_FALSE (range.isVisible());
    EXPECT_EQ (entry->getText(), "100");
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), captionColour);
    caption.hideEditor (true);
}

namespace
{
// Tells whether every change of one parameter arrives inside a change gesture, as a host expects.
struct GestureWatch : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        ++changes;
        if (! inGesture)
            ++changesOutsideAGesture;
    }
    void parameterGestureChanged (int, bool starting) override { inGesture = starting; }

    int changes = 0, changesOutsideAGesture = 0;
    bool inGesture = false;
};
} // namespace

TEST_F (DelayCard, SyncShowsTheDelaysTempoOnceASecondInAGesture)
{
    ASSERT_TRUE (card->hasSyncToggle());
    ASSERT_TRUE (card->isTimerRunning());
    EXPECT_EQ (card->getTimerInterval(), 1000);
    auto& tempo = *card->knobs[DelayComponent::tempoKnob];
    GestureWatch watch;
    auto* delayBpm = processor.parameters.getParameter (ParamId::delayBpm);
    delayBpm->addListener (&watch);

    // The host's tempo reaches the delay in the processor's play-head step; the card only shows it.
    setParameter (ParamId::isDelaySyncOn, 1.0f);
    processor.delay.followHostTempo (128);
    card->timerCallback();
    torva::test::runPendingMessages();
    EXPECT_EQ (parameterValue (ParamId::delayBpm), 128.0f);
    EXPECT_FALSE (tempo.isEnabled()); // the host owns the tempo

    processor.delay.followHostTempo (200);
    card->timerCallback();
    torva::test::runPendingMessages();
    EXPECT_EQ (parameterValue (ParamId::delayBpm), 180.0f);

    setParameter (ParamId::isDelaySyncOn, 0.0f);
    processor.delay.followHostTempo (90);
    card->timerCallback();
    torva::test::runPendingMessages();
    EXPECT_TRUE (tempo.isEnabled());
    EXPECT_EQ (parameterValue (ParamId::delayBpm), 180.0f);

    delayBpm->removeListener (&watch);
    EXPECT_EQ (watch.changes, 2);
    EXPECT_EQ (watch.changesOutsideAGesture, 0);
}

// A host tempo with a fraction reaches delayBpm once, as it is (to the parameter's 0.01 steps), and is not
// written again at every tick because the tempo caption shows it rounded.
TEST_F (DelayCard, FractionalHostTempoIsWrittenOnceAndShownRounded)
{
    GestureWatch watch;
    auto* delayBpm = processor.parameters.getParameter (ParamId::delayBpm);
    delayBpm->addListener (&watch);

    setParameter (ParamId::isDelaySyncOn, 1.0f);
    processor.delay.followHostTempo (127.5);
    for (int tick = 0; tick < 3; ++tick)
    {
        card->timerCallback();
        torva::test::runPendingMessages();
    }
    EXPECT_NEAR (parameterValue (ParamId::delayBpm), 127.5f, 1.0e-4f);
    EXPECT_EQ (card->knobLabels[DelayComponent::tempoKnob]->getText(), "128");

    delayBpm->removeListener (&watch);
    EXPECT_EQ (watch.changes, 1);
}

TEST_F (DelayCard, StandaloneProgramHasNoSyncToggle)
{
    // In a plug-in the Sync toggle mirrors the power switch in the top-left corner.
    auto& sync = *card->iconToggles[DelayComponent::syncToggle];
    EXPECT_EQ (sync.getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (sync.getBounds().withPosition (0, 0), card->powerButton.getBounds().withPosition (0, 0));

    processor.setStandaloneOverrideForTesting (true);
    DelayComponent standaloneCard (processor);
    standaloneCard.setBounds (card->getBounds());
    EXPECT_FALSE (standaloneCard.hasSyncToggle());
    EXPECT_FALSE (standaloneCard.isTimerRunning());
    EXPECT_EQ (standaloneCard.iconToggles.size(), 2);
    for (auto* child : standaloneCard.getChildren()) // the corner stays empty
    {
        if (dynamic_cast<juce::Button*> (child) != nullptr)
        {
            EXPECT_FALSE (child->getBounds().intersects (sync.getBounds())) << torva::test::describe (*child);
        }
    }
}

TEST_F (DelayCard, TogglesStackAroundTheBarBesideTheKnobsAtEverySize)
{
    for (const auto size : torva::test::editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        processor.windowWidth = size.width;
        processor.windowHeight = size.height;
        auto& ed = openEditor();
        setParameter (ParamId::fxVisible, 3.0f);
        auto& delay = *torva::test::findChild<DelayComponent> (ed);
        const auto& digitalAnalog = *delay.iconToggles[DelayComponent::digitalAnalogToggle];
        const auto& monoStereo = *delay.iconToggles[DelayComponent::monoStereoToggle];
        const auto bar = delay.dividerArea;

        // Digital/Analog above the bar, Mono/Stereo below it, both centred on it, right of the tempo knob.
        EXPECT_LE ((float) digitalAnalog.getBottom(), bar.getY() + 1.0f);
        EXPECT_GE ((float) monoStereo.getY(), bar.getBottom() - 1.0f);
        for (const auto* toggle : { &digitalAnalog, &monoStereo })
        {
            EXPECT_NEAR ((float) toggle->getBounds().getCentreX(), bar.getCentreX(), 1.0f)
                << torva::test::describe (*toggle);
            EXPECT_GT (toggle->getX(), delay.knobs[DelayComponent::tempoKnob]->getRight())
                << torva::test::describe (*toggle);
        }
        EXPECT_GT (bar.getX(), (float) delay.knobs[DelayComponent::tempoKnob]->getRight());
        EXPECT_LE (bar.getRight(), (float) delay.getWidth());

        // The bar on the knobs' middle line.
        EXPECT_NEAR (bar.getCentreY(), (float) delay.knobs[DelayComponent::tempoKnob]->getBounds().getCentreY(), 1.0f);
        closeEditor();
    }
}

TEST_F (DelayCard, ColoursWhenSwitchedOff)
{
    auto& digitalAnalog = *card->iconToggles[DelayComponent::digitalAnalogToggle];
    auto& monoStereo = *card->iconToggles[DelayComponent::monoStereoToggle];

    setParameter (ParamId::isDelaySyncOn, 1.0f);
    setParameter (ParamId::isDelayOn, 1.0f);
    auto image = card->createComponentSnapshot (card->getLocalBounds());
    torva::test::saveArtefact (image, "delay-card");
    const auto bar = card->dividerArea.getCentre().roundToInt();
    EXPECT_TRUE (torva::test::near (image.getPixelAt (bar.x, bar.y), gui::delayColour));
    EXPECT_TRUE (areaContains (image, digitalAnalog.getBounds(), gui::delayColour));

    setParameter (ParamId::isDelayOn, 0.0f);
    image = card->createComponentSnapshot (card->getLocalBounds());
    EXPECT_TRUE (torva::test::near (image.getPixelAt (bar.x, bar.y), gui::baseColour));
    EXPECT_TRUE (areaContains (image, digitalAnalog.getBounds(), gui::baseColour));
    EXPECT_FALSE (areaContains (image, monoStereo.getBounds(), gui::delayColour));
    EXPECT_TRUE (areaContains (image, card->iconToggles[DelayComponent::syncToggle]->getBounds(), gui::textColour));
}
