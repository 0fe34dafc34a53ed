#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/AudioHandOff.h"
#include "dsp/common/LevelGlide.h"
#include "dsp/echo/ReverbLines.h"
#include "dsp/echo/SpillOverTail.h"
#include "dsp/echo/TailSwitch.h"
#include "dsp/filters/StateVariableFilter.h"

#include <array>
#include <atomic>

// Stereo plate reverb: band-limited input, two multi-tap early-reflection lines, four input diffusers and a
// figure-eight tank of two halves (modulated all-pass, delay, damping, tapped all-pass, delay), each half
// feeding the other; the outputs are sums of taps inside the tank. Filters are state-variable sections run
// four times per sample (the four steps taken as one update). The lines run in chunks shorter than any read's
// lag (every read of a chunk before its writes), which leaves each sample as a sample-by-sample run makes it.
// With spill-over on, switching off lets the tail ring for 15 s of audio without new input, while the dry signal
// passes at its full level. Nothing steps: the wet and dry gains glide to a new level, and switching fades the
// input in and out, the dry gain between its level's and full, and the tail out of the output (a switch-off
// without spill-over, the end of a tail, and a switch-on that clears a tail still sounding, after it has faded).
//
// Threads: parameter callbacks (any thread) only store atomics; the reset that switching on asks for is
// carried out by the next block. A reset clears only the part of each line in use.
class ZkReverb_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ZkReverb_I();
    ~ZkReverb_I() override;

    void bindParameters (juce::AudioProcessorValueTreeState& state);
    void prepare (double sampleRate);
    void reset();
    void process (float* const* channels, int numSamples, int numChannels, bool tailOnly);
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void setLevel (float level);

    bool isOn() const noexcept { return isSwitchOn (isReverbOn); }
    // Whether the switched-off reverb still sounds: a spill-over tail, or the fade out. The processor runs it with
    // tailOnly while this holds.
    bool isTailActive() const noexcept { return tail.isActive() || switching.isSounding(); }

    std::atomic<float> wetGain { 0.175f };
    std::atomic<float> dryGain { 0.94800909f }; // 10^(-0.0231875)
    float leftFeedback = 0.0f;
    float rightFeedback = 0.0f;
    std::array<StateVariableFilter, 2> inputFilters;
    std::array<StateVariableFilter, 2> dampingFilters;
    // The longest lengths: the lines at 384 kHz (0.15 s in the tank, 0.089 s early and in the all-passes).
    // A line cut short at a high rate would make a different, louder reverb, so nothing shorter than the
    // full time is kept up to there; each line is sized for its length at the prepared rate.
    static constexpr int maxTankLength = 57600;
    static constexpr int maxLongLineLength = 34176;
    static constexpr int maxDiffuserLength = 5999;
    static constexpr float maxModulatedBaseDelay = 20000.0f;
    // The most samples the lines run at a time.
    static constexpr int maxChunkLength = reverb::maxChunk;

    // T0 and T1 in the left half, T2 and T3 in the right half.
    std::array<TapDelay<4>, 4> tankDelays;
    std::array<TapDelay<8>, 2> earlyLines;
    std::array<Diffuser, 4> diffusers;
    std::array<TapAllpass, 2> tankAllpasses;
    std::array<ModulatedAllpass, 2> modulatedAllpasses;
    SpillOverTail tail;

private:
    void setUp (float fs);
    void clearState() noexcept;
    void settleGains() noexcept;
    void processRun (float* left, float* right, int numSamples) noexcept;
    void processChunk (float* left, float* right, int n) noexcept;

    HandOff<void> resetRequest;
    int chunkLength = 1;

    // Audio thread: the level's wet and dry gains as they glide, and the switch (its input fade also takes the
    // dry gain between the level's and full; its wet fade takes the tail out of the output).
    LevelGlide wetGlide, dryGlide;
    TailSwitch switching;

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* isReverbOn = nullptr;
    std::atomic<float>* isReverbSpillOverOn = nullptr;
    std::atomic<float>* reverbLevel = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZkReverb_I)
};
