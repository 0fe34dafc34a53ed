// The stage-mode screen inside the editor, driven by clicks alone: opened from the top bar, stepped through
// the scenes with its previous and next buttons (round both ends of the 64), and closed with its cross, after
// which clicks reach the cards beneath again.
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/screens/StageModeComponent.h"

using namespace torva::test;

namespace
{
class StageModeScreenClicks : public EditorFixture
{
protected:
    StageModeComponent& openScreen()
    {
        openEditor();
        auto* topBar = findChild<TopBarComponent> (*editor);
        juce::Button* stageModeButton = nullptr;
        for (auto* child : topBar->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getComponentID() == "stxt")
                stageModeButton = button;
        EXPECT_NE (stageModeButton, nullptr);
        clickOn (*stageModeButton);
        auto* screen = findChild<StageModeComponent> (*editor);
        EXPECT_TRUE (pumpUntil ([&] { return screen->isShowing(); }));
        return *screen;
    }

    juce::String sceneName (int scene) const
    {
        return processor.stageModeData.getProperty ("scenes", {})
            .getProperty ("scene_" + juce::String (scene + 1), {})
            .getProperty ("name", {})
            .toString();
    }

    void expectScene (StageModeComponent& screen, int scene)
    {
        SCOPED_TRACE ("scene " + std::to_string (scene + 1));
        EXPECT_TRUE (pumpUntil ([&] { return processor.currentScene == scene; }));
        EXPECT_TRUE (pumpUntil ([&] { return screen.sceneLabel.getText() == sceneName (scene); }))
            << screen.sceneLabel.getText() << " for " << sceneName (scene);
    }
};
} // namespace

TEST_F (StageModeScreenClicks, PreviousAndNextStepTheScenesRoundBothEnds)
{
    auto& screen = openScreen();
    ASSERT_EQ (processor.currentScene, 0);
    // Neighbouring scenes carry names of their own, so the label shows which one the screen follows.
    ASSERT_NE (sceneName (0), sceneName (1));
    ASSERT_NE (sceneName (0), sceneName (63));

    clickOn (screen.nextSceneButton);
    expectScene (screen, 1);
    clickOn (screen.nextSceneButton);
    expectScene (screen, 2);
    clickOn (screen.previousSceneButton);
    expectScene (screen, 1);
    clickOn (screen.previousSceneButton);
    expectScene (screen, 0);
    clickOn (screen.previousSceneButton);
    expectScene (screen, 63);
    clickOn (screen.nextSceneButton);
    expectScene (screen, 0);
}

TEST_F (StageModeScreenClicks, TheCrossClosesTheScreenAndClicksReachTheCardsAgain)
{
    auto& screen = openScreen();
    auto* amp = findChild<AmpComponent> (*editor);
    auto& ampPower = amp->powerButton;
    const float ampOn = parameterValue (ParamId::isAmpOn);

    // While the screen is open it lies over the amplifier: a click there does not reach the switch.
    clickAt (*editor, editor->getLocalPoint (&ampPower, ampPower.getLocalBounds().getCentre()));
    EXPECT_EQ (parameterValue (ParamId::isAmpOn), ampOn);

    clickOn (screen.closeButton);
    EXPECT_TRUE (pumpUntil ([&] { return ! screen.isVisible(); }));

    clickAt (*editor, editor->getLocalPoint (&ampPower, ampPower.getLocalBounds().getCentre()));
    EXPECT_TRUE (pumpUntil ([&] { return parameterValue (ParamId::isAmpOn) != ampOn; }));
}
