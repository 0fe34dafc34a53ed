// The top bar's modified mark against Save, as a player meets them: a preset chosen from the box, a knob
// turned, the "*" put in front of its name by the bar's own timer, then a click on Save writes the sound and
// the mark goes, with the preset's item selected again.
#include "dsp/common/ParameterIds.h"
#include "editor/bars/TopBarComponent.h"
#include "PanelTestSupport.h"
#include "../support/MenuChoice.h"

using namespace torva::test;

namespace
{
class SaveMark : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        preset = processor.presetFolder.getChildFile ("User").getChildFile ("Mark Test.xml");
        ASSERT_TRUE (processor.presetFolder.getChildFile ("Factory/Jazz_Clean.xml").copyFileTo (preset));
        openEditor();
        bar = findChild<TopBarComponent> (*editor);
        ASSERT_NE (bar, nullptr);
        bar->rebuildPresetMenu();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        preset.deleteFile();
    }

    juce::File preset;
    TopBarComponent* bar = nullptr;
};
} // namespace

TEST_F (SaveMark, SaveTakesTheMarkOff)
{
    ASSERT_TRUE (chooseFromMenu (bar->presetBox, { "User", "Mark Test" }));
    ASSERT_TRUE (pumpUntil ([&] { return processor.getActivePresetPath() == preset.getFullPathName(); }));
    const int item = bar->presetBox.getSelectedId();
    ASSERT_GT (item, 1);
    ASSERT_TRUE (pumpUntil ([&] { return ! processor.isLoadingPreset.load(); }));

    const float drive = parameterValue (ParamId::odDrive) < 0.5f ? 0.8f : 0.2f;
    setParameter (ParamId::odDrive, drive);
    const float turned = parameterValue (ParamId::odDrive);
    ASSERT_TRUE (pumpUntil ([&] { return bar->presetBox.getText() == "*Mark Test"; })) << bar->presetBox.getText();

    clickOn (bar->saveButton);
    EXPECT_TRUE (pumpUntil ([&] { return bar->presetBox.getText() == "Mark Test"; })) << bar->presetBox.getText();
    EXPECT_EQ (bar->presetBox.getSelectedId(), item);

    // What was saved is the sound now playing, so the bar's next comparisons (its timer's ticks, run here)
    // leave the name unmarked.
    ASSERT_TRUE (pumpUntil ([&] { return ! processor.isLoadingPreset.load(); }));
    for (int tick = 0; tick < 5; ++tick)
        bar->timerCallback();
    EXPECT_EQ (bar->presetBox.getText(), "Mark Test");
    EXPECT_EQ (parameterValue (ParamId::odDrive), turned);
}
