// Every control of every card and panel, moved by a user's gesture: exactly its own parameter changes, in the
// gesture's direction and by the gesture's amount; each slider's range and step are its parameter's, and its
// value text names the parameter's value.
#include "PanelTestSupport.h"

#include "dsp/common/ParameterIds.h"

#include <cmath>
#include <map>

using namespace torva::test;

namespace
{
// How a control's gesture should move its parameter.
enum class Change
{
    follows, // a slider: the parameter takes the value the drag or click reaches
    flips,   // a switch: 0 and 1 trade places
    steps,   // a button that steps the parameter by the amount, within its range
    cycles,  // a button that steps a selector to its next choice, the last one back to the first
    becomes, // a button that sets the parameter to the amount
    none,    // a button that is bound to no parameter
    notUsed  // a button whose action leaves the page (a menu, a close cross): it moves no parameter, not clicked
};

// A control as a user finds it: the panel it sits in, then its tooltip, "power" for a card's power switch, or
// its place in reading order (rows top to bottom, left to right within a row) among the panel's sliders or
// untitled buttons. Controls inside a scrolled list are "inner".
struct Binding
{
    const char* panel;
    const char* control;
    const char* parameter;
    Change change = Change::follows;
    float amount = 0.0f;
    const char* switchedOffFirst = nullptr; // a switch that must be off for the control to react
};

const Binding bindings[] = {
    { "BottomBarComponent", "slider #0", ParamId::inputGaindB },
    { "BottomBarComponent", "slider #1", ParamId::outputGaindB },
    { "BottomBarComponent", "slider #2", ParamId::gateThreshold },
    { "BottomBarComponent", "slider #3", ParamId::lowCutFreq },
    { "BottomBarComponent", "slider #4", ParamId::highCutFreq },
    { "BottomBarComponent", "Noise Gate", ParamId::isGateOn, Change::flips },
    { "BottomBarComponent", "Low Cut", ParamId::isLowCutOn, Change::flips },
    { "BottomBarComponent", "High Cut", ParamId::isHighCutOn, Change::flips },
    { "BottomBarComponent", "button #0", nullptr, Change::none }, // the screenshot, without Ctrl

    { "AmpComponent", "power", ParamId::isAmpOn, Change::flips },
    { "AmpComponent", "CH1/CH2", ParamId::ch1orCh2, Change::flips },
    { "AmpComponent", "slider #0", ParamId::gain[0] },
    { "AmpComponent", "slider #1", ParamId::volume[0] },
    { "AmpComponent", "slider #2", ParamId::volume[1] },
    { "AmpComponent", "slider #3", ParamId::gain[1] },
    { "AmpComponent", "slider #4", ParamId::treble[0] },
    { "AmpComponent", "slider #5", ParamId::treble[1] },
    { "AmpComponent", "slider #6", ParamId::middle[0] },
    { "AmpComponent", "slider #7", ParamId::middle[1] },
    { "AmpComponent", "slider #8", ParamId::bass[0] },
    { "AmpComponent", "slider #9", ParamId::bass[1] },

    { "CompComponent", "power", ParamId::isCompOn, Change::flips },
    { "CompComponent", "slider #0", ParamId::compCompression },

    { "OverdriveComponent", "power", ParamId::isOverdriveOn, Change::flips },
    { "OverdriveComponent", "slider #0", ParamId::odDrive },
    { "OverdriveComponent", "slider #1", ParamId::odTone },
    { "OverdriveComponent", "slider #2", ParamId::odLevel },

    { "CabComponent", "power", ParamId::isCabOn, Change::flips },
    { "CabComponent", "Previous", nullptr, Change::none },
    { "CabComponent", "Next", nullptr, Change::none },
    { "CabComponent", "Manage IRs", nullptr, Change::notUsed },

    { "ChorusComponent", "power", ParamId::isChorusOn, Change::flips },
    { "ChorusComponent", "Mono-Pre", ParamId::isChorusMonoStereo, Change::cycles },
    { "ChorusComponent", "slider #0", ParamId::chorusLevel },
    { "ChorusComponent", "slider #1", ParamId::chorusRate },
    { "ChorusComponent", "slider #2", ParamId::chorusDepth },

    { "PhaserComponent", "power", ParamId::isPhaserOn, Change::flips },
    { "PhaserComponent", "Mono-Pre", ParamId::isPhaserMonoStereo, Change::cycles },
    { "PhaserComponent", "slider #0", ParamId::phaserLevel },
    { "PhaserComponent", "slider #1", ParamId::phaserRate },
    { "PhaserComponent", "slider #2", ParamId::phaserDepth },

    { "DelayComponent", "power", ParamId::isDelayOn, Change::flips },
    { "DelayComponent", "Digital/Analog", ParamId::isDelayDigitalAnalog, Change::flips },
    { "DelayComponent", "Mono/Stereo", ParamId::isDelayMonoStereo, Change::flips },
    { "DelayComponent", "Sync", ParamId::isDelaySyncOn, Change::flips },
    { "DelayComponent", "Spillover", ParamId::isDelaySpillOverOn, Change::flips },
    { "DelayComponent", "slider #0", ParamId::delayLevel },
    { "DelayComponent", "slider #1", ParamId::delayFeedback },
    { "DelayComponent", "slider #2", ParamId::delayTimeDivision },
    { "DelayComponent", "slider #3", ParamId::delayBpm, Change::follows, 0.0f, ParamId::isDelaySyncOn },

    { "ReverbComponent", "power", ParamId::isReverbOn, Change::flips },
    { "ReverbComponent", "Spillover", ParamId::isReverbSpillOverOn, Change::flips },
    { "ReverbComponent", "slider #0", ParamId::reverbLevel },

    { "TunerComponent", "Mute", ParamId::isTunerMuted, Change::flips },
    { "TunerComponent", "Lower Pitch", ParamId::tunerPitch, Change::steps, -1.0f },
    { "TunerComponent", "Higher Pitch", ParamId::tunerPitch, Change::steps, 1.0f },

    { "ZkPluginAudioProcessorEditor", "Tuner", ParamId::fxVisible, Change::becomes, 0.0f },
    { "ZkPluginAudioProcessorEditor", "Home", ParamId::fxVisible, Change::becomes, 1.0f },
    { "ZkPluginAudioProcessorEditor", "Mod", ParamId::fxVisible, Change::becomes, 2.0f },
    { "ZkPluginAudioProcessorEditor", "Echo", ParamId::fxVisible, Change::becomes, 3.0f },

    { "DynControlComponent", "Close", nullptr, Change::notUsed },
    { "DynControlComponent", "button #0", ParamId::isDynControlOn, Change::flips },
    { "DynControlComponent", "slider #0", ParamId::dynSmooth },
    { "DynControlComponent", "slider #1", ParamId::dynBal },
    // The rows: a switch, then the rhythm and the lead value, in the order of the targets.
    { "DynControlComponent", "inner button #0", ParamId::isDynOn[0], Change::flips },
    { "DynControlComponent", "inner button #1", ParamId::isDynOn[1], Change::flips },
    { "DynControlComponent", "inner button #2", ParamId::isDynOn[2], Change::flips },
    { "DynControlComponent", "inner button #3", ParamId::isDynOn[3], Change::flips },
    { "DynControlComponent", "inner button #4", ParamId::isDynOn[4], Change::flips },
    { "DynControlComponent", "inner button #5", ParamId::isDynOn[5], Change::flips },
    { "DynControlComponent", "inner button #6", ParamId::isDynOn[6], Change::flips },
    { "DynControlComponent", "inner button #7", ParamId::isDynOn[7], Change::flips },
    { "DynControlComponent", "inner button #8", ParamId::isDynOn[8], Change::flips },
    { "DynControlComponent", "inner button #9", ParamId::isDynOn[9], Change::flips },
    { "DynControlComponent", "inner slider #0", ParamId::dynRhytmVal[0] },
    { "DynControlComponent", "inner slider #1", ParamId::dynLeadVal[0] },
    { "DynControlComponent", "inner slider #2", ParamId::dynRhytmVal[1] },
    { "DynControlComponent", "inner slider #3", ParamId::dynLeadVal[1] },
    { "DynControlComponent", "inner slider #4", ParamId::dynRhytmVal[2] },
    { "DynControlComponent", "inner slider #5", ParamId::dynLeadVal[2] },
    { "DynControlComponent", "inner slider #6", ParamId::dynRhytmVal[3] },
    { "DynControlComponent", "inner slider #7", ParamId::dynLeadVal[3] },
    { "DynControlComponent", "inner slider #8", ParamId::dynRhytmVal[4] },
    { "DynControlComponent", "inner slider #9", ParamId::dynLeadVal[4] },
    { "DynControlComponent", "inner slider #10", ParamId::dynRhytmVal[5] },
    { "DynControlComponent", "inner slider #11", ParamId::dynLeadVal[5] },
    { "DynControlComponent", "inner slider #12", ParamId::dynRhytmVal[6] },
    { "DynControlComponent", "inner slider #13", ParamId::dynLeadVal[6] },
    { "DynControlComponent", "inner slider #14", ParamId::dynRhytmVal[7] },
    { "DynControlComponent", "inner slider #15", ParamId::dynLeadVal[7] },
    { "DynControlComponent", "inner slider #16", ParamId::dynRhytmVal[8] },
    { "DynControlComponent", "inner slider #17", ParamId::dynLeadVal[8] },
    { "DynControlComponent", "inner slider #18", ParamId::dynRhytmVal[9] },
    { "DynControlComponent", "inner slider #19", ParamId::dynLeadVal[9] },
};

juce::String classNameOf (const juce::Component& component)
{
    // Itanium names of classes at namespace scope: the length, then the name.
    auto name = juce::String (typeid (component).name());
    return name.trimCharactersAtStart ("0123456789");
}

// Reading order: rows by their middles (a control whose middle lies within half the smaller height of the
// row's first one shares its row), left to right within a row.
void sortInReadingOrder (std::vector<juce::Component*>& controls, juce::Component& panel)
{
    const auto boundsOf = [&panel] (juce::Component* c) { return panel.getLocalArea (c, c->getLocalBounds()); };
    std::sort (controls.begin(), controls.end(),
               [&] (auto* a, auto* b) { return boundsOf (a).getCentreY() < boundsOf (b).getCentreY(); });
    std::vector<std::vector<juce::Component*>> rows;
    for (auto* control : controls)
    {
        const auto bounds = boundsOf (control);
        if (! rows.empty())
        {
            const auto first = boundsOf (rows.back().front());
            if (std::abs (bounds.getCentreY() - first.getCentreY())
                <= std::min (bounds.getHeight(), first.getHeight()) / 2)
            {
                rows.back().push_back (control);
                continue;
            }
        }
        rows.push_back ({ control });
    }
    controls.clear();
    for (auto& row : rows)
    {
        std::sort (row.begin(), row.end(),
                   [&] (auto* a, auto* b) { return boundsOf (a).getX() < boundsOf (b).getX(); });
        controls.insert (controls.end(), row.begin(), row.end());
    }
}

// The sliders and buttons of a panel by the names the table uses. Sliders without a size are the hidden ones
// that carry a selector for a button: the button is the control, and the slider is named by this mark.
const juce::String hiddenSliderMark = "hidden slider ";

std::map<juce::String, juce::Component*> controlsOf (juce::Component& panel, bool directChildrenOnly)
{
    std::map<juce::String, juce::Component*> named;
    std::map<juce::Component*, std::vector<juce::Component*>> slidersByParent, untitledByParent;

    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
            {
                if (! slider->getBounds().isEmpty())
                    slidersByParent[&parent].push_back (slider);
                else
                    named[hiddenSliderMark + juce::String ((int) named.size())] = slider;
            }
            else if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                if (button->getTooltip().isNotEmpty())
                    named[button->getTooltip()] = button;
                else
                    untitledByParent[&parent].push_back (button);
            }
            // A hidden box (a confirmation waiting to be asked) holds nothing a user can reach.
            else if (! directChildrenOnly && child->isVisible() && dynamic_cast<juce::ComboBox*> (child) == nullptr)
            {
                visit (*child);
            }
        }
    };
    visit (panel);

    const auto nameInOrder = [&] (auto& byParent, const juce::String& kind)
    {
        for (auto& [parent, controls] : byParent)
        {
            const juce::String prefix = parent == &panel ? "" : "inner ";
            std::vector<juce::Component*> ordered;
            for (auto* control : controls)
            {
                if (kind == "button" && control->getComponentID() == "pwr"
                    && std::count_if (controls.begin(), controls.end(),
                                      [] (auto* c) { return c->getComponentID() == "pwr"; })
                           == 1)
                    named[prefix + "power"] = control;
                else
                    ordered.push_back (control);
            }
            sortInReadingOrder (ordered, panel);
            for (size_t i = 0; i < ordered.size(); ++i)
                named[prefix + kind + " #" + juce::String ((int) i)] = ordered[i];
        }
    };
    nameInOrder (slidersByParent, "slider");
    nameInOrder (untitledByParent, "button");
    return named;
}

// A mouse gesture delivered through the window, as the windowing system delivers a user's.
void drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
{
    auto* peer = component.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::Point<int> local, juce::ModifierKeys modifiers)
    {
        const auto position = peer->getComponent().getLocalPoint (&component, local).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                ++time);
    };
    const auto held = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
    send (from, {});
    send (from, held);
    constexpr int moves = 10;
    for (int i = 1; i <= moves; ++i)
        send (from + (to - from) * i / moves, held);
    send (to, {});
    runPendingMessages();
}

// Brings a control inside a scrolled list into view, as a user scrolls to it.
void scrollIntoView (juce::Component& control)
{
    for (auto* parent = control.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (parent))
        {
            const auto area = viewport->getViewedComponent()->getLocalArea (&control, control.getLocalBounds());
            viewport->setViewPosition (0, std::max (0, area.getCentreY() - viewport->getViewHeight() / 2));
            runPendingMessages();
        }
}

// The number a value text shows, in the parameter's unit: "50 %" is 0.5, "12.5 kHz" 12500, "-3.0 dB" -3, and
// the balance's lean "48% Lead" 0.74. Also the step of its last digit in that unit. False when the text shows no
// number.
bool numberIn (const juce::String& text, double& value, double& resolution)
{
    if (text == "Balanced" || text.endsWith ("% Lead") || text.endsWith ("% Rhytm"))
    {
        const double lean = text.getDoubleValue() / 200.0;
        value = text.endsWith ("% Rhytm") ? 0.5 - lean : 0.5 + lean;
        resolution = 1.0 / 200.0;
        return true;
    }
    const auto start = text.indexOfAnyOf ("-0123456789");
    if (start < 0)
        return false;
    const auto digits = text.substring (start).initialSectionContainingOnly ("-0123456789.");
    value = digits.getDoubleValue();
    const auto point = digits.indexOfChar ('.');
    resolution = std::pow (10.0, point < 0 ? 0 : -(digits.length() - point - 1));
    const double unit = text.contains ("%") ? 0.01 : text.contains ("kHz") ? 1000.0 : 1.0;
    value *= unit;
    resolution *= unit;
    return true;
}

class ControlBindings : public EditorFixture
{
protected:
    std::vector<float> snapshot() const
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (
                dynamic_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getValue()));
        return values;
    }

    juce::String idOf (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    // Moves the control as a user would and checks what changed.
    void checkGesture (const Binding& binding, juce::Component& control)
    {
        SCOPED_TRACE (juce::String (binding.panel) + " / " + binding.control + " -> "
                      + (binding.parameter != nullptr ? binding.parameter : "nothing"));

        if (binding.switchedOffFirst != nullptr)
        {
            setParameter (binding.switchedOffFirst, 0.0f);
            ASSERT_TRUE (pumpUntil ([&] { return control.isEnabled(); }));
        }
        scrollIntoView (control);
        ASSERT_TRUE (control.isShowing());

        const auto before = snapshot();
        double expected = 0.0, tolerance = 1.0e-4;
        auto* slider = dynamic_cast<juce::Slider*> (&control);

        if (slider != nullptr)
        {
            auto& target = parameter (binding.parameter);
            const auto& range = target.getNormalisableRange();
            const double proportion = range.convertTo0to1 ((float) slider->getValue());
            const bool upwards = proportion < 0.5;
            const auto centre = control.getLocalBounds().getCentre();
            const auto w = control.getWidth(), h = control.getHeight();

            if (slider->isRotary())
            {
                // A vertical drag of 250 pixels crosses the whole range.
                const int distance = 50;
                drag (control, centre, centre + juce::Point<int> (0, upwards ? -distance : distance));
                expected = range.convertFrom0to1 ((float) (proportion + (upwards ? 0.2 : -0.2)));
                tolerance = slider->getInterval() + 1.0e-4;
            }
            else
            {
                // A linear slider follows the mouse: from a quarter of its length to three quarters, or back.
                const double reached = upwards ? 0.75 : 0.25;
                const bool vertical = slider->getSliderStyle() == juce::Slider::LinearVertical;
                const auto at = [&] (double p) {
                    return vertical ? juce::Point<int> (centre.x, (int) ((1.0 - p) * h))
                                    : juce::Point<int> ((int) (p * w), centre.y);
                };
                drag (control, at (1.0 - reached), at (reached));
                expected = range.convertFrom0to1 ((float) reached);
                // The track is inset from the slider's bounds by the thumb.
                tolerance = 0.1 * (range.end - range.start);
            }
        }
        else
        {
            clickAt (control, control.getLocalBounds().getCentre());
            if (binding.parameter != nullptr)
            {
                const auto index = parameter (binding.parameter).getParameterIndex();
                const auto& range = parameter (binding.parameter).getNormalisableRange();
                const auto old = before[(size_t) index];
                switch (binding.change)
                {
                    case Change::flips:
                        expected = old > 0.5f ? 0.0 : 1.0;
                        break;
                    case Change::steps:
                        expected = juce::jlimit ((double) range.start, (double) range.end,
                                                 (double) (old + binding.amount));
                        break;
                    case Change::cycles:
                        expected = std::fmod (std::floor (old) + 1.0, range.end + 1.0);
                        break;
                    case Change::becomes:
                        expected = binding.amount;
                        break;
                    default:
                        break;
                }
            }
        }
        ASSERT_TRUE (pumpUntil ([&] { return snapshot() != before || binding.parameter == nullptr; }));
        runPendingMessages();

        const auto after = snapshot();
        for (size_t i = 0; i < after.size(); ++i)
        {
            const auto id = idOf ((int) i);
            if (binding.parameter != nullptr && id == binding.parameter)
            {
                EXPECT_NE (after[i], before[i]) << id << " did not move";
                EXPECT_NEAR (after[i], expected, tolerance) << id << " from " << before[i];
                if (slider != nullptr)
                {
                    EXPECT_EQ ((after[i] > before[i]), (expected > before[i])) << id << " moved the wrong way";
                    EXPECT_FLOAT_EQ ((float) slider->getValue(), after[i]) << "the control shows another value";
                    checkRangeAndText (*slider, parameter (binding.parameter));
                }
            }
            else
            {
                EXPECT_EQ (after[i], before[i]) << id << " moved as well";
            }
        }
    }

    static void checkRangeAndText (juce::Slider& slider, juce::RangedAudioParameter& target)
    {
        const auto& range = target.getNormalisableRange();
        EXPECT_DOUBLE_EQ (slider.getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), range.end);
        // The control may move in coarser steps, but only through values the parameter holds.
        const double steps = slider.getInterval() / range.interval;
        EXPECT_GE (steps, 1.0 - 1.0e-6) << "step " << slider.getInterval();
        EXPECT_NEAR (steps, std::round (steps), 1.0e-4) << "step " << slider.getInterval();

        const auto text = slider.getTextFromValue (slider.getValue());
        const double plain = target.convertFrom0to1 (target.getValue());
        double shown = 0.0, resolution = 0.0;
        if (numberIn (text, shown, resolution))
            EXPECT_NEAR (shown, plain, resolution * 1.001) << '"' << text << "\" for " << plain;
        else
            EXPECT_TRUE (text.isNotEmpty());
    }

    // The panels of what is on screen now, by class name.
    std::map<juce::String, juce::Component*> shownPanels()
    {
        std::map<juce::String, juce::Component*> panels;
        for (auto* child : editor->getChildren())
            if (child->isShowing() && dynamic_cast<TopBarComponent*> (child) == nullptr
                && dynamic_cast<juce::Button*> (child) == nullptr && dynamic_cast<juce::Slider*> (child) == nullptr
                && ! controlsOf (*child, false).empty())
                panels[classNameOf (*child)] = child;
        return panels;
    }

    void checkPanel (const juce::String& panelName, juce::Component& panel, bool directChildrenOnly = false)
    {
        SCOPED_TRACE (panelName);
        auto controls = controlsOf (panel, directChildrenOnly);
        for (const auto& binding : bindings)
        {
            if (panelName != binding.panel)
                continue;
            const auto found = controls.find (binding.control);
            if (found == controls.end())
            {
                ADD_FAILURE() << binding.panel << " has no control " << binding.control;
                continue;
            }
            if (binding.change != Change::notUsed)
                checkGesture (binding, *found->second);
            controls.erase (found);
        }
        for (const auto& [name, control] : controls)
        {
            if (name.startsWith (hiddenSliderMark))
                checkHiddenSlider (panelName, *dynamic_cast<juce::Slider*> (control));
            else
                ADD_FAILURE() << panelName << " has a control the table does not know: " << name;
        }
        checkedPanels.add (panelName);
    }

    // A hidden slider carries the parameter of one of its panel's buttons, over that parameter's range.
    void checkHiddenSlider (const juce::String& panelName, juce::Slider& slider)
    {
        juce::StringArray buttonParameters;
        for (const auto& binding : bindings)
            if (panelName == binding.panel && binding.parameter != nullptr && binding.change != Change::follows)
                buttonParameters.add (binding.parameter);

        const auto before = snapshot();
        const auto value = slider.getValue();
        slider.setValue (value < slider.getMaximum() ? slider.getMaximum() : slider.getMinimum(),
                         juce::sendNotificationSync);
        runPendingMessages();
        const auto after = snapshot();
        juce::StringArray moved;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                moved.add (idOf ((int) i));
        slider.setValue (value, juce::sendNotificationSync);
        runPendingMessages();

        ASSERT_EQ (moved.size(), 1) << panelName << ": a hidden slider moves " << moved.joinIntoString (", ");
        EXPECT_TRUE (buttonParameters.contains (moved[0])) << panelName << ": a hidden slider moves " << moved[0];
        checkRangeAndText (slider, parameter (moved[0].toRawUTF8()));
    }

    juce::StringArray checkedPanels;
};
} // namespace

TEST_F (ControlBindings, EveryControlMovesExactlyItsOwnParameter)
{
    openEditor();
    for (const int page : { 1, 2, 3, 0 })
    {
        setParameter (ParamId::fxVisible, (float) page);
        for (const auto& [name, panel] : shownPanels())
            if (! checkedPanels.contains (name))
                checkPanel (name, *panel);
    }

    // The page buttons, from a page none of them shows.
    setParameter (ParamId::fxVisible, 1.0f);
    checkPanel ("ZkPluginAudioProcessorEditor", *editor, true);

    // The dynamic-control panel, opened from the top bar.
    auto* topBar = findChild<TopBarComponent> (*editor);
    ASSERT_NE (topBar, nullptr);
    auto controls = controlsOf (*topBar, true);
    ASSERT_TRUE (controls.count ("Dynamic Control"));
    clickAt (*controls["Dynamic Control"], controls["Dynamic Control"]->getLocalBounds().getCentre());
    auto* dynControl = findChild<DynControlComponent> (*editor);
    ASSERT_TRUE (pumpUntil ([&] { return dynControl->isShowing(); }));
    checkPanel ("DynControlComponent", *dynControl);

    juce::StringArray tablePanels;
    for (const auto& binding : bindings)
        tablePanels.addIfNotAlreadyThere (binding.panel);
    for (const auto& name : tablePanels)
        EXPECT_TRUE (checkedPanels.contains (name)) << name << " was never shown";
    for (const auto& name : checkedPanels)
        EXPECT_TRUE (tablePanels.contains (name)) << name << " has no rows in the table";
}
