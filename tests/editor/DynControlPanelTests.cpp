// The dynamic-control panel on a real processor: value texts, the colours of on and off rows, where its
// headers and corner buttons sit at every size.
#include <gtest/gtest.h>

#include "dsp/common/ParameterIds.h"
#include "editor/screens/DynControlComponent.h"
#include "PanelTestSupport.h"

#include <memory>

using namespace torva::test;

namespace
{
const juce::Colour textColour { 0xFFEBEBEB };
const juce::Colour inactiveColour { 0xFF888888 };
const juce::Colour darkTrack { 0xFF171717 };
const juce::Colour ch2Colour { 0xFFE07A5F };       // rows 2 and 3
const juce::Colour overdriveColour { 0xFFFA9500 }; // rows 4 and 5

class DynControlPanel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ignoreXErrors(); }

    DynControlPanel()
    {
        useScreen (1920, 1440);
        processor = std::make_unique<ZkPluginAudioProcessor>();
        panel = std::make_unique<DynControlComponent> (*processor);
        panel->setBounds (0, 0, 1000, 500);
        window.setBounds (0, 0, 1000, 500);
        window.addAndMakeVisible (*panel);
        showOnDesktop (window);
    }

    ~DynControlPanel() override
    {
        window.removeFromDesktop();
        panel.reset();
    }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // The middle of a row slider's value line in a snapshot of the panel.
    juce::Colour trackMiddle (const juce::Image& snapshot, const juce::Slider& slider) const
    {
        const auto middle = panel->getLocalArea (slider.getParentComponent(), slider.getBounds()).getCentre();
        return snapshot.getPixelAt (middle.x, middle.y);
    }

    std::unique_ptr<ZkPluginAudioProcessor> processor;
    juce::Component window; // stands for the editor the panel lies in
    std::unique_ptr<DynControlComponent> panel;
};
} // namespace

TEST_F (DynControlPanel, ValueTextsNameBalanceAmountsAndDecibels)
{
    struct Case
    {
        juce::Slider& slider;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { panel->balanceSlider, 0.5, "Balanced" },  { panel->balanceSlider, 0.74, "48% Lead" },
        { panel->balanceSlider, 0.2, "60% Rhytm" }, { panel->balanceSlider, 1.0, "100% Lead" },
        { panel->smoothSlider, 0.555, "55 %" },     // truncated
        { panel->rhythmSliders[0], 0.555, "56 %" }, // rounded
        { panel->leadSliders[4], 0.0, "0 %" },      { panel->rhythmSliders[1], -3.0, "-3.0 dB" },
        { panel->leadSliders[3], 12.0, "12.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.slider.getTextFromValue (c.value), c.text) << c.value;

    // Float noise around the middle never reads "0% Lead".
    EXPECT_EQ (DynControlComponent::balanceText ((double) 0.50001f), "Balanced");

    // The volume rows move in half decibels over their parameter's range; the others in hundredths.
    EXPECT_EQ (panel->rhythmSliders[3].getInterval(), 0.5);
    EXPECT_EQ (panel->rhythmSliders[3].getMinimum(), -12.0);
    EXPECT_EQ (panel->leadSliders[2].getInterval(), 0.01);

    // Bound both ways: a slider moved by the user sets its parameter.
    panel->rhythmSliders[1].setValue (-3.0);
    EXPECT_EQ (processor->parameters.getRawParameterValue (ParamId::dynRhytmVal[1])->load(), -3.0f);
    EXPECT_EQ (panel->rhythmSliders[1].getTextFromValue (panel->rhythmSliders[1].getValue()), "-3.0 dB");
}

TEST_F (DynControlPanel, ColoursFollowTheMasterAndRowSwitches)
{
    set (ParamId::isDynControlOn, 1.0f);
    set (ParamId::isDynOn[2], 1.0f);
    set (ParamId::isDynOn[4], 0.0f);
    set (ParamId::dynRhytmVal[2], 1.0f); // the value line spans the whole track
    set (ParamId::dynRhytmVal[4], 1.0f);

    auto snapshot = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (panel->rhythmLabel.findColour (juce::Label::textColourId), textColour);
    EXPECT_EQ (panel->balanceSlider.findColour (juce::Slider::trackColourId), textColour);
    EXPECT_EQ (panel->rowLabels[2].findColour (juce::Label::textColourId), textColour);
    EXPECT_EQ (panel->rowLabels[4].findColour (juce::Label::textColourId), inactiveColour);
    EXPECT_TRUE (isNear (trackMiddle (snapshot, panel->rhythmSliders[2]), ch2Colour));
    const auto offTrack = darkTrack.overlaidWith (overdriveColour.withAlpha ((juce::uint8) 0x80));
    const auto offPixel = trackMiddle (snapshot, panel->rhythmSliders[4]);
    EXPECT_TRUE (isNear (offPixel, offTrack)) << offPixel.toDisplayString (true);
    saveArtefact (snapshot, "dynamic-control-panel");

    // Switched off by its master switch, the panel greys its headers and its two vertical sliders.
    clickOn (panel->masterSwitch);
    EXPECT_EQ (processor->parameters.getRawParameterValue (ParamId::isDynControlOn)->load(), 0.0f);
    snapshot = panel->createComponentSnapshot (panel->getLocalBounds());
    for (auto* label : panel->headerLabels)
        EXPECT_EQ (label->findColour (juce::Label::textColourId), inactiveColour) << label->getText();
    EXPECT_EQ (panel->smoothSlider.findColour (juce::Slider::trackColourId), inactiveColour);

    // A row switched on by its own switch takes its colour again.
    clickOn (panel->rowSwitches[4]);
    EXPECT_TRUE (processor->dynamicControl.isRowEnabled (4));
    snapshot = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (panel->rowLabels[4].findColour (juce::Label::textColourId), textColour);
    EXPECT_TRUE (isNear (trackMiddle (snapshot, panel->rhythmSliders[4]), overdriveColour));
}

TEST_F (DynControlPanel, HeadersAndCornerButtonsKeepTheirPlacesAtEverySizeAndCloseHides)
{
    for (const auto size : editorSizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        processor->windowWidth = size.width;
        processor->windowHeight = size.height;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        showOnDesktop (*editor);
        auto& screen = *findChild<DynControlComponent> (*editor);
        screen.setVisible (true);
        expectLayoutRules (screen);

        // Close and master switch mirror each other in the top corners.
        EXPECT_EQ (screen.closeButton.getX(), screen.getWidth() - screen.masterSwitch.getRight());
        EXPECT_EQ (screen.closeButton.getY(), screen.masterSwitch.getY());
        EXPECT_EQ (screen.closeButton.getBounds().withPosition (0, 0),
                   screen.masterSwitch.getBounds().withPosition (0, 0));

        // The column headers side by side, ending at the rows' right edge.
        EXPECT_EQ (screen.leadLabel.getRight(), screen.rowsViewport.getRight());
        EXPECT_EQ (screen.rhythmLabel.getRight(), screen.leadLabel.getX());
        processor->editorBeingDeleted (editor.get());
    }

    EXPECT_EQ (panel->rowLabels[0].getText(), "CH1 GAIN");
    EXPECT_EQ (panel->rowLabels[9].getText(), "REV LEVEL");
    clickOn (panel->closeButton);
    EXPECT_FALSE (panel->isVisible());
}
