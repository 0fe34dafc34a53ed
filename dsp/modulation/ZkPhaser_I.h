#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/common/Lfo.h"

#include <array>
#include <atomic>

// Phaser: per channel six first-order all-pass sections whose common corner is swept by one oscillator around
// 1600 Hz (left) and 1800 Hz (right); the all-pass output added to the dry signal makes the moving notches.
// The oscillator is slow: the sections' coefficient (a tangent and a division) is computed exactly every
// samplesPerCoefficient samples, about every sixth of a millisecond, and carried on in between along the slope
// it took since the previous one.
//
// The processor calls it at three points of the chain; it works only at the point its placement parameter
// selects and only while switched on. Parameter callbacks may come from any thread: they only store atomics
// that the audio thread takes up at the start of each block; the reset that switching on asks for is carried
// out by the next block.
class ZkPhaser_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ZkPhaser_I() = default;
    ~ZkPhaser_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    void prepare (double sampleRate);
    void reset();
    void process (float* const* channels, int numSamples, int numChannels, int point);
    // The work of the placement point, whether switched on or not: the processor's crossfade runs it while the
    // switch fades.
    void processSwitchedIn (float* const* channels, int numSamples, int numChannels);
    // The point (0 to 2) where the stage works.
    int placement() const noexcept { return (int) readParameter (isPhaserMonoStereo, 0.0f); }
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void setLevel (float level);
    void setRate (float rate);
    void setDepth (float depth);

    bool isOn() const noexcept { return isSwitchOn (isPhaserOn); }

    float piOverFs = 6.5449847e-05f; // pi / 48000
    std::atomic<float> mix { 0.5f };
    std::atomic<float> outputGain { 1.0f };
    Lfo lfo;
    float modulation = 0.0f;
    // Set by prepare(); 1 renews the coefficient at every sample.
    int samplesPerCoefficient = 8;
    // Previous input of each of the six sections, then previous output of each.
    std::array<float, 12> leftState {};
    std::array<float, 12> rightState {};
    // The coefficient in use, its step per sample, and its last exact value; a cleared phaser has none yet.
    struct SweptCoefficient
    {
        float value = 0.0f, step = 0.0f, lastExact = 0.0f;
        void renew (float exact, bool hasLast, float inverseSpacing) noexcept;
    };
    SweptCoefficient leftCoefficient, rightCoefficient;
    int samplesUntilNewCoefficient = 0;
    bool hasLastCoefficient = false;

private:
    void applyModulationSettings() noexcept;
    void clearState() noexcept;

    // Oscillator settings taken up by the audio thread; an unbound phaser keeps the oscillator's construction
    // values.
    HandOff<float> sweepRate, sweepDepth;
    HandOff<void> resetRequest;

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* isPhaserOn = nullptr;
    std::atomic<float>* isPhaserMonoStereo = nullptr;
    std::atomic<float>* phaserLevel = nullptr;
    std::atomic<float>* phaserRate = nullptr;
    std::atomic<float>* phaserDepth = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZkPhaser_I)
};
