#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"

#include <array>
#include <vector>

// Noise gate. The detector listens to the input (after the low cut, before the input gain) and fills a
// per-sample gain curve for the block; the curve is applied late in the chain, after the high cut, so it
// also silences the noise the drive stages add. Switched off, the gate passes the signal untouched: its gain
// glides fully open and stays there, digital silence included, so a note after silence keeps its attack.
// Switching on or off glides with the gain smoothing, so it makes no click; the detector always listens, so a
// gate switched on mid-note knows the note's level at once.
//
// isGateOn and gateThreshold may change on any thread: they are handed over as values and the detector
// threshold is recomputed by the processing thread at the start of its next block.
class ZkNoiseGate_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ZkNoiseGate_I();
    ~ZkNoiseGate_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    // capacity: the longest block detect() will be handed (stageCapacity of the block size). Not while
    // processing runs (the processor's set-up): it sizes the gain curves.
    void prepare (double sampleRate, int capacity);
    // Detector state to 0; gain and gain curves closed (0), or open (1) while the gate is off (audio thread, or
    // while no audio runs).
    void reset() noexcept;
    void detect (float* const* channels, int numSamples, int numChannels) noexcept;
    void applyGain (float* const* channels, int numSamples, int numChannels) noexcept;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The state in use (read on the processing thread, or while no audio runs).
    float getThreshold() const noexcept { return threshold; }
    float getGain (int channel) const noexcept { return gateGain[(size_t) channel & 1u]; }
    float getMeanSquareCoefficient() const noexcept { return meanSquareCoefficient; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float getGainCoefficient() const noexcept { return gainCoefficient; }
    int getCapacity() const noexcept { return capacity; }
    // The switch as last notified or bound.
    bool isGateOn() const noexcept { return isOn.load (std::memory_order_relaxed); }

private:
    void updateTimeConstants() noexcept;
    void takePendingChanges() noexcept;
    void setThresholdFromSwitch() noexcept;
    float restingGain() const noexcept;

    float timeBase = -0.13089969f; // -2 pi / (fs * 1 ms)
    float threshold = 0.00001f;
    // The switch as the detector uses it, taken up with the threshold.
    bool switchedOn = false;
    float meanSquareCoefficient = 0.0f;
    float attackMs = 100.0f, releaseMs = 100.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float gainCoefficient = 0.0f;
    std::array<float, 2> meanSquare { 0.0f, 0.0f };
    std::array<float, 2> envelope { 0.0f, 0.0f };
    std::array<float, 2> gateGain { 1.0f, 1.0f };
    std::array<std::vector<float>, 2> gainBuffers;
    int capacity = 0;

    // Handed over from any thread; the switch starts as the parameter's default (off).
    std::atomic<bool> isOn { false };
    std::atomic<float> thresholdDb { -80.0f };
    // Either of the two changed: the audio thread recomputes the threshold from both.
    HandOff<void> thresholdRequest;

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* isGateOnParam = nullptr;
    std::atomic<float>* gateThresholdParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZkNoiseGate_I)
};
