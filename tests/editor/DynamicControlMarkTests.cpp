// The preset browser's "*" while dynamic control moves knobs, as a player meets it: the factory preset
// Dynamic_Overdrive chosen from the box and played, low notes then high ones, so dynamic control turns its
// knobs; that alone never marks the preset, while the player's own changes to dynamic control do.
#include "dsp/common/ParameterIds.h"
#include "editor/bars/TopBarComponent.h"
#include "editor/screens/DynControlComponent.h"
#include "PanelTestSupport.h"
#include "../support/MenuChoice.h"

#include <cmath>

using namespace torva::test;

namespace
{
constexpr double lowE = 82.41;    // the low string
constexpr double highE = 1318.51; // the high string at the twelfth fret and up

class DynamicControlMark : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        openEditor();
        bar = findChild<TopBarComponent> (*editor);
        panel = findChild<DynControlComponent> (*editor);
        ASSERT_TRUE (bar != nullptr && panel != nullptr);

        ASSERT_TRUE (chooseFromMenu (bar->presetBox, { "Factory", name }));
        ASSERT_TRUE (pumpUntil ([&] { return activeName() == name && ! processor.isLoadingPreset.load(); }));
        ASSERT_TRUE (processor.dynamicControl.isOn());
    }

    juce::String activeName() const
    {
        return juce::File (processor.getActivePresetPath()).getFileNameWithoutExtension();
    }

    // Plays a note for a while, with dynamic control's morph running after every block as its timer would.
    void play (double frequency, double seconds)
    {
        const double step = 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
        const auto note = [step] (long long i) { return 0.3f * (float) std::sin (step * (double) i); };
        for (int b = 0; b < (int) (seconds * 48000.0 / 512.0); ++b)
        {
            runBlocks (1, note);
            processor.dynamicControl.timerCallback();
        }
        runPendingMessages();
    }

    // The text the box shows after the bar's once-a-second comparison.
    juce::String markAfterTick()
    {
        bar->timerCallback();
        return bar->presetBox.getText();
    }

    const juce::String name { "Dynamic_Overdrive" };
    TopBarComponent* bar = nullptr;
    DynControlComponent* panel = nullptr;
};
} // namespace

TEST_F (DynamicControlMark, PlayingTurnsTheKnobsButMarksNothing)
{
    play (lowE, 3.0);
    const float rhythmDrive = parameterValue (ParamId::odDrive);
    const float rhythmGain = parameterValue (ParamId::gain[0]);
    EXPECT_EQ (markAfterTick(), name);

    play (highE, 3.0);
    ASSERT_GT (parameterValue (ParamId::odDrive), rhythmDrive + 0.2f) << "dynamic control turned the drive up";
    ASSERT_GT (parameterValue (ParamId::gain[0]), rhythmGain + 0.1f) << "and the gain";
    EXPECT_EQ (markAfterTick(), name);

    play (lowE, 3.0);
    EXPECT_EQ (markAfterTick(), name);
}

TEST_F (DynamicControlMark, ThePlayersChangesToDynamicControlMarkThePreset)
{
    play (highE, 3.0);
    clickOn (bar->dynamicControlButton);
    ASSERT_TRUE (panel->isShowing());
    auto& leadGain = panel->leadSliders[0];
    const double storedLead = leadGain.getValue();

    const struct
    {
        const char* change;
        std::function<void()> make, undo;
    } changes[] = {
        { "a row's lead value", [&] { leadGain.setValue (storedLead - 0.2, juce::sendNotificationSync); },
          [&] { leadGain.setValue (storedLead, juce::sendNotificationSync); } },
        { "a row's switch", [&] { clickOn (panel->rowSwitches[0]); }, [&] { clickOn (panel->rowSwitches[0]); } },
        { "the master switch", [&] { clickOn (panel->masterSwitch); }, [&] { clickOn (panel->masterSwitch); } },
    };

    for (const auto& change : changes)
    {
        change.make();
        play (highE, 0.5);
        EXPECT_EQ (markAfterTick(), "*" + name) << change.change;

        change.undo();
        play (highE, 0.5);
        EXPECT_EQ (markAfterTick(), name) << change.change << " undone";
        EXPECT_TRUE (processor.dynamicControl.isOn() && processor.dynamicControl.isRowEnabled (0)) << change.change;
    }
}
