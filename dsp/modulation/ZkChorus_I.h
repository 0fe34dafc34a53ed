#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/filters/BiquadFilter.h"
#include "dsp/common/DelayLine.h"
#include "dsp/common/LevelGlide.h"
#include "dsp/common/Lfo.h"

#include <array>
#include <atomic>

// Chorus: the dry signal plus three taps of one delay line around 28, 23.4 and 20.6 ms, each swept by its own
// oscillator at 0.5, 1 and 1.5 times the rate. Two processed channels spread the voices over left and right
// (the far voice of each side enters at the cross gain); one channel sums them.
//
// The processor calls it at three points of the chain; it works only at the point its placement parameter
// selects (Mono-Pre 0, Mono-Post 1, Stereo-Post 2) and only while switched on.
//
// Parameter callbacks may come from any thread: they only store atomics. The oscillator settings are taken
// up at the start of each block, and the reset that switching on asks for is carried out by the next block.
// A new level's dry, wet and output gains glide there sample by sample, so automating it makes no steps.
class ZkChorus_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // The longest tap (28 ms swept up by at most 15 %) at 384 kHz: a tap held at the end of a shorter line
    // changes the sound at the highest rates.
    static constexpr int lineCapacity = 12368;

    ZkChorus_I();
    ~ZkChorus_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    void prepare (double sampleRate);
    void reset();
    void process (float* const* channels, int numSamples, int numChannels, int point);
    // The work of the placement point, whether switched on or not: the processor's crossfade runs it while the
    // switch fades.
    void processSwitchedIn (float* const* channels, int numSamples, int numChannels);
    // The point (0 to 2) where the stage works.
    int placement() const noexcept { return (int) readParameter (isChorusMonoStereo, 0.0f); }
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void setLevel (float level);
    void setRate (float rate);
    void setDepth (float depth);

    bool isOn() const noexcept { return isSwitchOn (isChorusOn); }

    std::atomic<float> dryGain { 1.0f };
    std::atomic<float> wetGain { 0.5f };
    std::atomic<float> outputGain { 1.0f };
    const float crossGain = 0.25118864f; // -12 dB
    const std::array<float, 3> centreMs { 28.0f, 23.4f, 20.6f };
    std::array<float, 3> centreSamples {};
    std::array<Lfo, 3> voiceLfo {};
    DelayLine delayLine { lineCapacity };
    BiquadFilter inputFilter;

private:
    void applyModulationSettings() noexcept;
    void clearState() noexcept;
    void settleGains() noexcept;

    // Audio thread: the gains in use.
    LevelGlide dryGlide, wetGlide, outputGlide;

    // Oscillator settings written by the parameter callbacks, taken up by the audio thread; an unbound
    // chorus keeps the oscillators' own construction values.
    HandOff<float> voiceBaseRate, voiceDepth;
    HandOff<void> resetRequest;

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* isChorusOn = nullptr;
    std::atomic<float>* isChorusMonoStereo = nullptr;
    std::atomic<float>* chorusLevel = nullptr;
    std::atomic<float>* chorusRate = nullptr;
    std::atomic<float>* chorusDepth = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZkChorus_I)
};
