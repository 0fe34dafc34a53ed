#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/common/LevelGlide.h"
#include "dsp/common/PresentChannels.h"

#include <array>

// One-knob feed-forward compressor after the input gain. compCompression moves threshold and make-up gain
// together along a breakpoint table; ratio, attack and release sit at fixed positions of their tables. The make-up
// only rises where it gives back what the lower threshold takes from a loud note, so turning the knob never makes
// a note swell above its level at both ends of the turn.
//
// Coefficients belong to the thread that processes: a compCompression change from any thread is handed
// over as a value and the whole threshold/make-up set is recomputed at the start of the next block; the threshold
// and the make-up gain in use glide there to the new set sample by sample, so automating it makes no steps.
class ZkComp_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ZkComp_I();
    ~ZkComp_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    // Not while process() runs (the processor's set-up).
    void prepare (double sampleRate);
    // Clears both envelopes (audio thread, or while no audio runs).
    void reset() noexcept;
    // In place, 1 or 2 channels; does nothing while isCompOn is off.
    void process (float* const* channels, int numSamples, int numChannels) noexcept;
    // The same whether switched on or not: the processor's crossfade runs it while the switch fades.
    void processSwitchedIn (float* const* channels, int numSamples, int numChannels) noexcept;
    // Sets each channel's envelope to the block's peak level, as if it had been following the signal (a
    // compressor switched in while a note rings).
    void startEnvelopes (const float* const* channels, int numSamples, int numChannels) noexcept;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    bool isOn() const noexcept { return isSwitchOn (isCompOn); }

    // compCompression 0..1 to the position on the threshold and make-up columns.
    static float controlPositionFor (float compression) noexcept { return compression * 0.7f + 0.1f; }

    // a to the power b from the bit pattern of a (exponent and mantissa read as one linear value), plus
    // a^trunc(b) by repeated squaring. Cheap enough to run per sample; a few percent off exact.
    static double fastPower (double a, double b) noexcept;

    // The coefficient set in use (read on the processing thread, or while no audio runs).
    float getThreshold() const noexcept { return threshold; }
    float getInverseThreshold() const noexcept { return inverseThreshold; }
    float getMakeupGain() const noexcept { return makeupGain; }
    float getExponent() const noexcept { return exponent; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float getEnvelope (int channel) const noexcept { return envelope[(size_t) channel & 1u]; }

private:
    template <int NumChannels>
    void runSides (const PresentChannels& present, int numSamples) noexcept;
    // Envelopes are worked out this many samples ahead of their gains.
    static constexpr int kChunk = 64;
    void updateRatio (float position) noexcept;
    void updateAttack (float position) noexcept;
    void updateRelease (float position) noexcept;
    void updateGains (float position) noexcept;
    void takePendingChanges() noexcept;

    float attackControl = 0.0f;
    float releaseControl = 0.0f;
    float makeupGain = 1.0f;
    float timeBase = -0.13089969f; // -2 pi / (fs * 1 ms)
    float threshold = 1.0f;
    float inverseThreshold = 1.0f;
    float exponent = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    std::array<float, 2> envelope { 0.0f, 0.0f };

    // Audio thread: the make-up gain and the threshold's reciprocal in use.
    LevelGlide makeupGlide, inverseThresholdGlide;
    void settleGains() noexcept;

    HandOff<float> compression { 0.6f };

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* isCompOn = nullptr;
    std::atomic<float>* compCompression = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZkComp_I)
};
