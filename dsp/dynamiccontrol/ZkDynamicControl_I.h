#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/dynamiccontrol/DynamicControlAnalyser.h"

#include <array>
#include <atomic>

// Dynamic control: the audio thread only analyses (DynamicControlAnalyser); a 33 ms message-thread timer
// morphs up to ten target parameters between their rhythm and lead values through the host-notifying
// parameter interface, so the stages, the editor and the host all see ordinary parameter changes.
//
// Parameter callbacks may arrive on any thread: rows are atomics, and analyser changes (balance,
// smoothing, the reset a row switch asks for) are handed to the audio thread for its next block.
class ZkDynamicControl_I : public juce::AudioProcessorValueTreeState::Listener, public juce::Timer
{
public:
    static constexpr int numRows = 10;
    static constexpr int morphIntervalMs = 33;

    ZkDynamicControl_I();
    ~ZkDynamicControl_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    // The tree whose target parameters the morph writes; starts the morph timer (message thread).
    void setParameterTree (juce::AudioProcessorValueTreeState* state);
    // Not while the analyser runs (the processor's set-up). Starts the morph timer if it is not running.
    void prepare (double sampleRate);
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    bool isOn() const noexcept { return isSwitchOn (isDynControlOn); }
    bool isAnalyserActive() const noexcept { return analyser.isActive(); }
    DynamicControlAnalyser& getAnalyser() noexcept { return analyser; }
    const DynamicControlAnalyser& getAnalyser() const noexcept { return analyser; }

    // Writes every enabled row's value at the given point between rhythm (0) and lead (1) into its target
    // parameter, with a change gesture around each write. Message thread; the timer calls it.
    void applyMorph (float leadAmount);

    static const char* getTargetId (int row) noexcept;
    bool isRowEnabled (int row) const noexcept;
    float getRhythmValue (int row) const noexcept;
    float getLeadValue (int row) const noexcept;
    // True while the morph writes this parameter (the master switch on and the row that targets it on): its
    // value then follows the playing, not the player's hand.
    bool isDriving (const juce::String& parameterId) const noexcept;

    void timerCallback() override;

private:
    void updateAnalyserState (bool restartAnalysis);
    // Takes every row's switch and values from the tree.
    void readRows (juce::AudioProcessorValueTreeState& state);

    DynamicControlAnalyser analyser;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    juce::AudioProcessorValueTreeState* boundState = nullptr;

    std::array<std::atomic<bool>, numRows> rowEnabled {};
    std::array<std::atomic<float>, numRows> rhythmValues {};
    std::array<std::atomic<float>, numRows> leadValues {};

    std::atomic<float>* isDynControlOn = nullptr;
    std::atomic<float>* dynBal = nullptr;
    std::atomic<float>* dynSmooth = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZkDynamicControl_I)
};
