// The effect card base and the plain effect cards: the knob row at every size, value texts, power and mode
// buttons, colours.
#include "EditorFixture.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"

using torva::test::EditorFixture;
using torva::test::clickAt;

namespace
{
// Collects only direct children of the given type, in the parent's child order, by dynamic_cast.
// The tests index into the result by position, such as labels[0] for the title and labels[i + 1]
// for captions, so this order is what they rely on.
template <typename ComponentType>
std::vector<ComponentType*> childrenOf (juce::Component& parent)
{
    std::vector<ComponentType*> found;
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<ComponentType*> (child))
            found.push_back (c);
    return found;
}

// Returns the earliest matching direct child, or nullptr when there is none. For a card's labels
// this is whichever Label was added first.
template <typename ComponentType>
ComponentType* childOf (juce::Component& parent)
{
    const auto all = childrenOf<ComponentType> (parent);
    return all.empty() ? nullptr : all.front();
}

// Knobs carry their icon glyph as their name; the hidden mode sliders have none.
std::vector<juce::Slider*> knobsOf (juce::Component& card)
{
    // Keeps childrenOf's order, so knobs[i] lines up with the caption at labels[i + 1] in the
    // layout test.
    std::vector<juce::Slider*> knobs;
    for (auto* slider : childrenOf<juce::Slider> (card))
        if (slider->getName().isNotEmpty())
            knobs.push_back (slider);
    return knobs;
}

// A toggle must match both the component ID and be visible. A hidden toggle with the right ID
// counts as absent, and the spillover test relies on this when it expects nullptr from the other
// cards.
juce::ToggleButton* toggleWithId (juce::Component& card, const juce::String& id)
{
    for (auto* toggle : childrenOf<juce::ToggleButton> (card))
        if (toggle->getComponentID() == id && toggle->isVisible())
            return toggle;
    return nullptr;
}

// Takes the card's first Label child as its title. The bare-card test checks this, with labels[0]
// reading "TEST".
juce::Label* titleOf (juce::Component& card)
{
    return childOf<juce::Label> (card);
}

// A bare card with three knobs, as a card subclass builds itself.
struct ThreeKnobCard : CardComponent
{
    // Builds the card through the same calls a real card subclass makes: title, module colour,
    // power switch, and three knobs over 0 to 1 in steps of 0.01. It also adds one icon toggle
    // with ID s_icn, bound to the delay sync switch.
    explicit ThreeKnobCard (ZkPluginAudioProcessor& p)
        : CardComponent (p)
    {
        setTitle ("TEST");
        setModuleColour (gui::overdriveColour);
        setPowerParameter (ParamId::isOverdriveOn);
        addKnob ("A", gui::IconGlyphs::gain, ParamId::odDrive, 0.0f, 1.0f, 0.01f);
        addKnob ("B", gui::IconGlyphs::treble, ParamId::odTone, 0.0f, 1.0f, 0.01f);
        addKnob ("C", gui::IconGlyphs::volume, ParamId::odLevel, 0.0f, 1.0f, 0.01f);
        // The last two strings act as the off and on glyph texts. The test below expects "on"
        // because this parameter starts switched on.
        addIconToggle (ParamId::isDelaySyncOn, "s_icn", "Sync", "off", "on", gui::baseColour, gui::textColour);
    }
};

using Cards = EditorFixture;
} // namespace

TEST_F (Cards, CaptionsAndTheSyncGlyphOfABareCard)
{
    ThreeKnobCard card (processor);
    // Bounds are set before anything is read, so the card has a size to lay its children out in.
    card.setBounds (0, 0, 300, 160);

    const auto labels = childrenOf<juce::Label> (card);
    // The icon toggle adds no Label of its own, so only the title and one caption per addKnob are
    // counted.
    ASSERT_EQ (labels.size(), 4u); // the title and three captions
    EXPECT_EQ (labels[0]->getText(), "TEST");
    EXPECT_EQ (labels[3]->getText(), "C");

    // The icon toggle shows its "on" glyph at once for a switch that is on (Sync is on by default).
    EXPECT_EQ (toggleWithId (card, "s_icn")->getButtonText(), "on");
}

TEST_F (Cards, KnobsSitInARowUnderTheTitleWithTheirCaptionsUnderThemAtEverySize)
{
    for (const auto size : torva::test::editorSizes)
    {
        // The window size is written to the processor before openEditor, so the editor opens at
        // that size. It is closed at the end of each pass so the next size takes effect.
        processor.windowWidth = size.width;
        processor.windowHeight = size.height;
        auto& ed = openEditor();
        for (int page = 1; page < 4; ++page)
        {
            // fxVisible picks the page, 1 to 3. Cards on the other pages fail the isVisible check
            // below and are skipped.
            setParameter (ParamId::fxVisible, (float) page);
            for (auto* card : childrenOf<CardComponent> (ed))
            {
                if (! card->isVisible())
                    continue;
                SCOPED_TRACE (torva::test::describe (*card));
                auto* title = titleOf (*card);
                auto* power = toggleWithId (*card, "pwr");
                ASSERT_NE (power, nullptr);
                EXPECT_EQ (power->getY(), 0) << "the switch sits in the top-right corner";
                EXPECT_NEAR (power->getRight(), card->getWidth(), 1) << "the switch sits in the top-right corner";
                EXPECT_LE (power->getBottom(), title->getBottom()) << "the switch sits on the title line";

                // Each knob with its caption under it, left to right, below the title.
                const auto knobs = knobsOf (*card);
                const auto labels = childrenOf<juce::Label> (*card);
                // Needs one more label than knobs, because index 0 is the title. Any labels beyond
                // the captions are not checked.
                ASSERT_GE (labels.size(), knobs.size() + 1);
                for (size_t i = 0; i < knobs.size(); ++i)
                {
                    const auto& knob = *knobs[i];
                    const auto& caption = *labels[i + 1];
                    EXPECT_EQ (knob.getY(), knobs[0]->getY()) << caption.getText();
                    EXPECT_EQ (knob.getWidth(), knob.getHeight()) << caption.getText();
                    EXPECT_GE (knob.getY(), title->getBottom()) << caption.getText();
                    EXPECT_NEAR (caption.getBounds().getCentreX(), knob.getBounds().getCentreX(), 1)
                        << caption.getText();
                    EXPECT_GE (caption.getY(), knob.getBottom()) << caption.getText();
                    if (i > 0)
                    {
                        // The comparison is strict, so neighbouring knobs may neither overlap nor
                        // share an edge.
                        EXPECT_LT (knobs[i - 1]->getRight(), knob.getX()) << caption.getText();
                    }
                }
            }
        }
        closeEditor();
    }
}

TEST_F (Cards, KnobsShowRoundedPercentTexts)
{
    // Rounding, not truncation, is what gets tested. 0.236 gives 23.6 %, shown as 24 %. (double)
    // 0.29f widens to about 0.2899999917, i.e. 28.99999 %, which must show 29 %, not 28 %.
    for (const auto& [value, text] : { std::pair { 0.5, "50 %" }, std::pair { 0.236, "24 %" }, std::pair { 0.0, "0 %" },
                                       std::pair { 1.0, "100 %" }, std::pair { (double) 0.29f, "29 %" } })
        EXPECT_EQ (CardComponent::percentText (value), text) << value;

    auto& ed = openEditor();
    // Puts the same float edge case through the parameter, so the knob's own text function is
    // checked on a value it really holds.
    setParameter (ParamId::compCompression, 0.29f);
    auto* comp = childOf<CompComponent> (ed);
    const auto knobs = knobsOf (*comp);
    ASSERT_EQ (knobs.size(), 1u);
    EXPECT_EQ (knobs[0]->getTextFromValue (knobs[0]->getValue()), "29 %");
    // A single knob is centred in the full width of the card (to the pixel the truncations leave).
    EXPECT_NEAR (knobs[0]->getBounds().getCentreX(), comp->getWidth() / 2, 1);

    setParameter (ParamId::odTone, 0.5f);
    // Index 1 is the overdrive card's second knob in child order. Only its text at 0.5 is checked
    // here.
    EXPECT_EQ (knobsOf (*childOf<OverdriveComponent> (ed))[1]->getTextFromValue (0.5), "50 %");
}

TEST_F (Cards, EachPowerButtonWritesItsSwitchAndRecoloursTheCard)
{
    auto& ed = openEditor();
    struct Case
    {
        int page;
        juce::Component* card;
        const char* powerId;
        juce::Colour colour;
        const char* title;
    };
    // Each case ties together the page, the card, the switch parameter, the module colour and the
    // expected title. The pages are switched inside the loop, before each card is checked.
    const Case cases[] = {
        { 1, childOf<CompComponent> (ed), ParamId::isCompOn, gui::compColour, "COMPRESSOR" },
        { 1, childOf<OverdriveComponent> (ed), ParamId::isOverdriveOn, gui::overdriveColour, "OVERDRIVE" },
        { 2, childOf<ChorusComponent> (ed), ParamId::isChorusOn, gui::chorusColour, "CHORUS" },
        { 2, childOf<PhaserComponent> (ed), ParamId::isPhaserOn, gui::phaserColour, "PHASER" },
        { 3, childOf<ReverbComponent> (ed), ParamId::isReverbOn, gui::reverbColour, "REVERB" },
    };

    for (const auto& c : cases)
    {
        setParameter (ParamId::fxVisible, (float) c.page);
        ASSERT_NE (c.card, nullptr) << c.title;
        EXPECT_EQ (titleOf (*c.card)->getText(), c.title);
        auto* power = toggleWithId (*c.card, "pwr");
        ASSERT_NE (power, nullptr) << c.title;
        // A disabled power switch uses the module colour at half alpha, and an enabled one uses it
        // solid.
        EXPECT_EQ (power->findColour (juce::ToggleButton::tickColourId), c.colour) << c.title;
        EXPECT_EQ (power->findColour (juce::ToggleButton::tickDisabledColourId), c.colour.withAlpha (0.5f)) << c.title;

        const auto knob = knobsOf (*c.card).front();
        // Each switch is assumed to start off, so the first click turns it on (1.0) and the second
        // turns it off again (0.0).
        for (const bool on : { true, false })
        {
            clickAt (*power, power->getLocalBounds().getCentre());
            EXPECT_EQ (parameterValue (c.powerId), on ? 1.0f : 0.0f) << c.title;
            c.card->createComponentSnapshot (c.card->getLocalBounds()); // paint recolours the children
            EXPECT_EQ (titleOf (*c.card)->findColour (juce::Label::textColourId),
                       on ? gui::textColour : gui::inactiveColour)
                << c.title << " " << on;
            EXPECT_EQ (knob->findColour (juce::Slider::rotarySliderFillColourId),
                       on ? gui::textColour : gui::inactiveColour)
                << c.title << " " << on;
            // When on, the thumb takes the card's module colour; when off, it falls back to the
            // base colour.
            EXPECT_EQ (knob->findColour (juce::Slider::thumbColourId), on ? c.colour : gui::baseColour)
                << c.title << " " << on;
        }
    }
}

TEST_F (Cards, ModulationModeButtonStepsThroughTheThreeStagePoints)
{
    auto& ed = openEditor();
    setParameter (ParamId::fxVisible, 2.0f);
    auto* chorus = childOf<ChorusComponent> (ed);
    auto* button = childOf<juce::TextButton> (*chorus);
    ASSERT_NE (button, nullptr);
    // The mode button sits at the power switch's size and height, moved to x 0, so it mirrors the
    // switch in the top-left corner.
    EXPECT_EQ (button->getBounds(), toggleWithId (*chorus, "pwr")->getBounds().withX (0));

    const std::pair<juce::String, juce::String> points[] = { { gui::IconGlyphs::modPre, "Mono-Pre" },
                                                             { gui::IconGlyphs::modPost, "Mono-Post" },
                                                             { gui::IconGlyphs::delayStereo, "Stereo-Post" } };
    EXPECT_EQ (button->getButtonText(), points[0].first);
    for (int click = 1; click <= 3; ++click)
    {
        clickAt (*button, button->getLocalBounds().getCentre());
        // click % 3 maps clicks 1, 2, 3 to points 1, 2, 0. The third click wraps back to Mono-Pre
        // and writes 0.
        const auto point = click % 3;
        EXPECT_EQ (parameterValue (ParamId::isChorusMonoStereo), (float) point) << click;
        EXPECT_EQ (button->getButtonText(), points[point].first) << click;
        EXPECT_EQ (button->getTooltip(), points[point].second) << click;
    }

    // Automation reaches the button the same way; a switched-off card draws it half transparent.
    setParameter (ParamId::isPhaserMonoStereo, 1.0f);
    auto* phaserButton = childOf<juce::TextButton> (*childOf<PhaserComponent> (ed));
    EXPECT_EQ (phaserButton->getButtonText(), gui::IconGlyphs::modPost);
    EXPECT_EQ (phaserButton->getTooltip(), "Mono-Post");

    setParameter (ParamId::isChorusOn, 0.0f);
    chorus->createComponentSnapshot (chorus->getLocalBounds());
    // The 0x80 alpha is about half transparency. The colour is read after a snapshot because
    // painting is what applies it.
    EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colour (0x8078B4CE));
}

TEST_F (Cards, OnlyTheReverbCardCarriesTheSpilloverToggle)
{
    auto& ed = openEditor();
    setParameter (ParamId::fxVisible, 3.0f);
    auto* reverb = childOf<ReverbComponent> (ed);
    auto* spillover = toggleWithId (*reverb, "s_icn");
    ASSERT_NE (spillover, nullptr);
    // A square in the bottom-right corner, under the knob's caption (to the pixel the truncations leave).
    EXPECT_EQ (spillover->getWidth(), spillover->getHeight());
    // A tolerance of one pixel allows for the integer truncation in the layout.
    EXPECT_NEAR (spillover->getRight(), reverb->getWidth(), 1);
    EXPECT_NEAR (spillover->getBottom(), reverb->getHeight(), 1);
    EXPECT_EQ (spillover->getTooltip(), "Spillover");
    EXPECT_EQ (spillover->getButtonText(), gui::IconGlyphs::spillover);

    clickAt (*spillover, spillover->getLocalBounds().getCentre());
    // The toggle starts off, so one click writes 1.
    EXPECT_EQ (parameterValue (ParamId::isReverbSpillOverOn), 1.0f);

    // The lookup also requires visibility, so each of the four other cards must have no visible
    // s_icn toggle at all.
    for (juce::Component* card :
         std::initializer_list<juce::Component*> { childOf<CompComponent> (ed), childOf<OverdriveComponent> (ed),
                                                   childOf<ChorusComponent> (ed), childOf<PhaserComponent> (ed) })
        EXPECT_EQ (toggleWithId (*card, "s_icn"), nullptr);
}
