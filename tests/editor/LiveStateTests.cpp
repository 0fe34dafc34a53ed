// State reaches the widgets that show it without a click and without a paint: switches changed by automation
// from another thread or by a preset load recolour the cards, the amplifier panel, the bottom bar, the closed
// dynamic-control panel and the top bar's dynamic-control button in an editor that is never painted. The
// meters count the clip hold in time, repaint only when what they show changes, and the wheel over the
// dynamic-control rows scrolls the list without moving a parameter.
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"
#include "editor/look/GuiConstants.h"

#include <algorithm>
#include <thread>

namespace
{
using torva::test::runPendingMessages;
using torva::test::pumpUntil;

template <typename ComponentType>
ComponentType& childOf (juce::Component& parent)
{
    auto* found = torva::test::findChild<ComponentType> (parent);
    if (found == nullptr)
        throw std::runtime_error ("no such child");
    return *found;
}

juce::Label& firstLabelOf (juce::Component& panel)
{
    return childOf<juce::Label> (panel);
}

// What one switch recolours: the colour shown and the colours for on and off.
struct ShownSwitch
{
    const char* parameterId;
    std::function<juce::Colour()> shown;
    juce::Colour on, off;
};

class LiveState : public torva::test::PanelFixture
{
protected:
    // An editor that exists but is never on screen: nothing paints it, so whatever it shows was set by a
    // listener.
    ZkPluginAudioProcessorEditor& openUnpaintedEditor()
    {
        editor.reset (dynamic_cast<ZkPluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        return *editor;
    }

    // Automation as a host delivers it: from a thread of its own.
    void automateFromAnotherThread (const char* id, bool on)
    {
        auto* parameter = processor.parameters.getParameter (id);
        std::thread host ([parameter, on] { parameter->setValueNotifyingHost (on ? 1.0f : 0.0f); });
        host.join();
    }

    std::vector<ShownSwitch> shownSwitches (ZkPluginAudioProcessorEditor& ed)
    {
        auto& topBar = childOf<TopBarComponent> (ed);
        auto& bottomBar = childOf<BottomBarComponent> (ed);
        auto& amp = childOf<AmpComponent> (ed);
        auto& dynControl = childOf<DynControlComponent> (ed);
        auto& compCard = childOf<CompComponent> (ed);
        auto& delayCard = childOf<DelayComponent> (ed);

        return {
            { ParamId::isCompOn, [&] { return firstLabelOf (compCard).findColour (juce::Label::textColourId); },
              gui::textColour, gui::inactiveColour },
            { ParamId::isDelayOn,
              [&] { return delayCard.iconToggles[0]->findColour (juce::ToggleButton::tickColourId); }, gui::delayColour,
              gui::baseColour },
            { ParamId::isAmpOn, [&] { return amp.captions[1].findColour (juce::Label::textColourId); }, gui::textColour,
              gui::inactiveColour },
            { ParamId::isLowCutOn, [&] { return bottomBar.lowCutSlider.findColour (juce::Slider::trackColourId); },
              gui::textColour, gui::inactiveColour },
            { ParamId::isDynOn[4], [&] { return dynControl.rowLabels[4].findColour (juce::Label::textColourId); },
              gui::textColour, gui::inactiveColour },
            // With the master switch off, a row switched on turns the top bar's button orange.
            { ParamId::isDynOn[4],
              [&] { return topBar.dynamicControlButton.findColour (juce::TextButton::textColourOffId); },
              gui::overdriveColour, gui::textColour },
        };
    }
};

// Counts the paints of the component it is set on (JUCE runs a component's effect on each of its paints).
// Counts the repaints a component asks for: each one reaches its cached image, on screen or not.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return count(); }
    bool invalidate (const juce::Rectangle<int>&) override { return count(); }
    void releaseResources() override {}

    bool count()
    {
        ++repaints;
        return true;
    }
    int repaints = 0;
};

// One notch of the wheel, down, over a point of a component on the desktop, as the windowing system sends it.
void wheelDownAt (juce::Component& component, juce::Point<int> localPoint)
{
    auto* peer = component.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = peer->getComponent().getLocalPoint (&component, localPoint).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.25f;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, time + 1, wheel);
    runPendingMessages();
}
} // namespace

TEST_F (LiveState, AutomationFromAnotherThreadRecoloursAnEditorThatIsNeverPainted)
{
    setParameter (ParamId::isDynControlOn, 0.0f);
    for (const auto* id : ParamId::isDynOn)
        setParameter (id, 0.0f);
    auto& ed = openUnpaintedEditor();

    for (const auto& shown : shownSwitches (ed))
        for (const bool on : { true, false, true })
        {
            automateFromAnotherThread (shown.parameterId, on);
            const auto wanted = on ? shown.on : shown.off;
            EXPECT_TRUE (pumpUntil ([&] { return shown.shown() == wanted; }))
                << shown.parameterId << (on ? " on" : " off") << ": shows " << shown.shown().toDisplayString (true);
        }

    // The master switch turns the top bar's button from orange to green while a row is on.
    auto& button = childOf<TopBarComponent> (ed).dynamicControlButton;
    automateFromAnotherThread (ParamId::isDynControlOn, true);
    EXPECT_TRUE (
        pumpUntil ([&] { return button.findColour (juce::TextButton::textColourOffId) == gui::accentColour; }));
}

TEST_F (LiveState, APresetLoadRecoloursAnEditorThatIsNeverPainted)
{
    setParameter (ParamId::isDynControlOn, 0.0f);
    for (const auto* id : ParamId::isDynOn)
        setParameter (id, 0.0f);
    auto& ed = openUnpaintedEditor();
    const auto switches = shownSwitches (ed);

    // One preset with every switch on, loaded over a sound with every switch off.
    const auto preset = processor.presetFolder.getChildFile ("User").getChildFile ("All On.xml");
    preset.getParentDirectory().createDirectory();
    for (const auto& shown : switches)
        setParameter (shown.parameterId, 1.0f);
    ASSERT_TRUE (processor.savePreset (preset));
    for (const auto& shown : switches)
        setParameter (shown.parameterId, 0.0f);
    for (const auto& shown : switches)
        ASSERT_EQ (shown.shown(), shown.off) << shown.parameterId;

    processor.loadPreset (preset, true, true);
    for (const auto& shown : switches)
        EXPECT_TRUE (pumpUntil ([&] { return shown.shown() == shown.on; })) << shown.parameterId;
    preset.deleteFile();
}

TEST_F (LiveState, TheClipMarkHoldsThroughAnyNumberOfRepaints)
{
    BottomBarComponent bar (processor);
    bar.setBounds (0, 0, 910, 168);
    auto& meter = bar.levelMeters[0];

    runBlocks (4, [] (long long n) { return (n / 24) % 2 == 0 ? 1.0f : -1.0f; }); // full scale
    ASSERT_TRUE (pumpUntil ([&] { return meter.isClipShowing(); })) << "the bar's timer reads the meters";
    runBlocks (40, [] (long long) { return 0.0f; });

    // Far more repaints than the hold ever lasted in frames: the mark stays.
    for (int i = 0; i < 600; ++i)
        meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_TRUE (meter.isClipShowing());

    // The hold is counted in the time between readings.
    const juce::uint32 start = 5000;
    runBlocks (4, [] (long long n) { return (n / 24) % 2 == 0 ? 1.0f : -1.0f; });
    meter.refresh (start);
    runBlocks (40, [] (long long) { return 0.0f; });
    meter.refresh (start + MeterComponent::clipHoldMs - 1);
    for (int i = 0; i < 300; ++i)
        meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_TRUE (meter.isClipShowing());
    meter.refresh (start + MeterComponent::clipHoldMs);
    EXPECT_FALSE (meter.isClipShowing());
}

TEST_F (LiveState, MetersRepaintOnlyWhenTheLevelTheyShowChanges)
{
    BottomBarComponent bar (processor);
    bar.setBounds (0, 0, 910, 168);
    std::array<RepaintCounter*, 4> counters {};
    for (size_t m = 0; m < counters.size(); ++m)
    {
        counters[m] = new RepaintCounter();
        bar.levelMeters[m].setCachedComponentImage (counters[m]); // the meter owns it
    }
    // The bar's timer ticks, run here a second's worth at a time.
    const auto aSecondOfTicks = [&bar]
    {
        for (int tick = 0; tick < 30; ++tick)
            bar.timerCallback();
    };

    // Silence: once the meters show it, a second of the bar's timer repaints nothing.
    runBlocks (40, [] (long long) { return 0.0f; });
    aSecondOfTicks();
    for (auto* counter : counters)
        counter->repaints = 0;
    aSecondOfTicks();
    for (size_t m = 0; m < counters.size(); ++m)
        EXPECT_EQ (counters[m]->repaints, 0) << "meter " << m;

    // A level that moves is shown.
    for (int step = 1; step <= 10; ++step)
    {
        const float amplitude = 0.05f * (float) step;
        runBlocks (8, [amplitude] (long long n) { return amplitude * (float) std::sin (0.0713 * (double) n); });
        bar.timerCallback();
    }
    for (size_t m = 0; m < counters.size(); ++m)
        EXPECT_GT (counters[m]->repaints, 0) << "meter " << m;
}

TEST_F (LiveState, TheWheelOverTheDynamicControlRowsScrollsWithoutMovingAParameter)
{
    processor.windowWidth = 910;
    processor.windowHeight = 700;
    auto& ed = openEditor();
    auto& panel = childOf<DynControlComponent> (ed);
    panel.setVisible (true);
    runPendingMessages();

    std::vector<float> before;
    for (auto* parameter : processor.getParameters())
        before.push_back (parameter->getValue());

    // Over the sliders of one row after another as the list moves under the pointer.
    const auto startY = panel.rowsViewport.getViewPositionY();
    auto& slider = panel.rhythmSliders[1];
    const auto pointer = panel.rowsViewport.getLocalPoint (&slider, slider.getLocalBounds().getCentre());
    for (int notch = 0; notch < 8; ++notch)
        wheelDownAt (panel.rowsViewport, pointer);
    EXPECT_GT (panel.rowsViewport.getViewPositionY(), startY) << "the list scrolls";

    const auto after = processor.getParameters();
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i]->getValue(), before[(size_t) i]) << after[i]->getName (64);
}
