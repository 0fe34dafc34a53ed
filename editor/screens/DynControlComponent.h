#pragma once

#include "editor/look/ZkLookAndFeel.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The dynamic-control panel: the master switch, balance and smoothing, and for each of the ten target
// parameters a row switch, a rhythm value and a lead value. Every control is bound to its parameter with
// an attachment; the panel itself only lays out, names the values and colours rows by their state, which
// the switches' attachments report on every change. The rows scroll with the wheel; their sliders take none.
// Message thread only.
class DynControlComponent : public juce::Component
{
public:
    static constexpr int numRows = ZkDynamicControl_I::numRows;

    explicit DynControlComponent (ZkPluginAudioProcessor& processor);
    ~DynControlComponent() override;

    // The value texts of the sliders' pop-ups; the rows' amounts show the cards' rounded percent text.
    static juce::String decibelText (double value);          // -3 gives "-3.0 dB"
    static juce::String truncatedPercentText (double value); // 0.555 gives "55 %"
    static juce::String balanceText (double value);          // "Balanced", "48% Lead", "60% Rhytm"

    // Rows 1 and 3 set the channel volumes in decibels; the others are amounts from 0 to 1.
    static bool isDecibelRow (int row) noexcept { return row == 1 || row == 3; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void showSwitchStates();

    ZkPluginAudioProcessor& processor;
    ZkLookAndFeel lookAndFeel;
    float cornerSize = 10.0f;

public:
    // The children, declared after the look-and-feel they use; public so tests can drive them.
    juce::Label balanceLabel { "BALANCE", "BALANCE" }, rhythmLabel { "RHYTM / BASS", "RHYTM / BASS" },
        leadLabel { "LEAD / TREBLE", "LEAD / TREBLE" }, smoothLabel { "SMOOTH", "SMOOTH" },
        paramLabel { "PARAM", "PARAM" };
    std::array<juce::Label*, 5> headerLabels { &balanceLabel, &rhythmLabel, &leadLabel, &smoothLabel, &paramLabel };
    juce::TextButton closeButton;
    juce::Viewport rowsViewport;
    juce::Component rowsContainer;
    std::array<juce::Label, numRows> rowLabels;
    std::array<juce::Slider, numRows> rhythmSliders, leadSliders;
    std::array<juce::ToggleButton, numRows> rowSwitches;
    juce::ToggleButton masterSwitch;
    juce::Slider balanceSlider, smoothSlider;

private:
    std::array<std::unique_ptr<SliderAttachment>, numRows> rhythmAttachments, leadAttachments;
    std::array<std::unique_ptr<ButtonAttachment>, numRows> rowSwitchAttachments;
    std::unique_ptr<ButtonAttachment> masterAttachment;
    std::unique_ptr<SliderAttachment> balanceAttachment, smoothAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynControlComponent)
};
