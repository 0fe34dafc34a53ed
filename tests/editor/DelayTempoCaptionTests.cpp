// The delay card's tempo caption as a player uses it: one click opens it for typing, the typed tempo goes in
// with the return key, and a tempo outside 40 to 180 leaves the tempo as it was.
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/cards/DelayComponent.h"

using namespace torva::test;

namespace
{
class DelayTempoCaption : public PanelFixture
{
protected:
    DelayTempoCaption()
    {
        processor.setStandaloneOverrideForTesting (true); // no Sync: the tempo is the player's
        setParameter (ParamId::delayBpm, 100.0f);
        card = std::make_unique<DelayComponent> (processor);
        card->setBounds (0, 0, 600, 160);
        screen = std::make_unique<OnScreen> (*card);
    }

    ~DelayTempoCaption() override
    {
        screen.reset();
        card.reset();
    }

    juce::Label& caption() { return *card->knobLabels[DelayComponent::tempoKnob]; }

    // Clicks the caption, types the text as keys would and presses return.
    void clickAndType (const juce::String& typed)
    {
        ASSERT_EQ (caption().getCurrentTextEditor(), nullptr);
        clickOn (caption());
        auto* textEditor = caption().getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr) << "a click does not open the caption";
        textEditor->selectAll();
        textEditor->insertTextAtCaret (typed);
        textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (waitUntil ([this] { return caption().getCurrentTextEditor() == nullptr; }))
            << "return does not close the caption";
    }

    std::unique_ptr<DelayComponent> card;
    std::unique_ptr<OnScreen> screen;
};
} // namespace

TEST_F (DelayTempoCaption, OneClickOpensItAndReturnSetsTheTypedTempo)
{
    clickAndType ("126");
    EXPECT_TRUE (pumpUntil ([&] { return parameterValue (ParamId::delayBpm) == 126.0f; }));
    EXPECT_EQ (caption().getText(), "126");

    clickAndType ("200");
    runPendingMessages();
    EXPECT_EQ (parameterValue (ParamId::delayBpm), 126.0f);
    EXPECT_EQ (caption().getText(), "126");
}
