#pragma once

#include "dsp/common/StageSupport.h"
#include "dsp/common/StageSwitch.h"
#include "dsp/amp/RnnAmpModel.h"
#include "dsp/amp/ToneStack.h"

#include <array>
#include <atomic>

// The amplifier: two channels, each a neural amplifier model framed by the two halves of a tone stack.
// ch1orCh2 picks the channel; the other one keeps its state untouched and resumes from it when picked again.
// A channel change while audio plays crossfades from one channel to the other over a few milliseconds (both
// run meanwhile).
//
// Parameter callbacks may arrive on any thread, the audio thread included (host automation): they only
// store targets and levels that the audio thread takes up at the start of its next block, and they write
// their log lines only where logging is allowed (never on the audio thread).
class ZkAmp : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Loads both embedded models. A model that cannot be read is reported on the console and left silent
    // (the channel then passes the clipped signal): a broken resource must not take the host down.
    ZkAmp();
    ~ZkAmp() override;

    // Raw values and listener registrations; the tree must outlive the amplifier (the destructor unregisters).
    void bindParameters (juce::AudioProcessorValueTreeState& state);
    void prepare (double sampleRate);
    void reset (bool resetModels);
    // The selected channel: pre-model tone stack, model, post-model tone stack. In place, 1 or 2 channels.
    void process (float* const* channels, int numSamples, int numChannels);
    // One channel (0 or 1) of the amplifier, whichever is selected.
    void processChannel (size_t channel, float* const* channels, int numSamples, int numChannels);
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Conditioning target of a channel's model (channel 1 or 2), ramped over 150 ms.
    void setRnnCondParam (float value, int channel);

    bool isOn() const noexcept { return isSwitchOn (isAmpOn); }
    bool usesChannel2() const noexcept { return isChannel2.load (std::memory_order_relaxed); }
    // False when the embedded model of that channel (1 or 2) could not be loaded.
    bool isModelLoaded (int channel) const noexcept { return modelLoaded[(size_t) (channel - 1) & 1u]; }

    std::array<ToneStack, 2> toneStacks;
    std::array<RnnAmpModel, 2> models;
    std::atomic<bool> isChannel2 { false };

private:
    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<float>* isAmpOn = nullptr;
    std::atomic<float>* ch1orCh2 = nullptr;
    std::atomic<float>* gain[2] {};
    std::atomic<float>* volume[2] {};
    std::atomic<float>* treble[2] {};
    std::atomic<float>* middle[2] {};
    std::atomic<float>* bass[2] {};
    std::array<bool, 2> modelLoaded { false, false };
    // Fades from channel 1 (off) to channel 2 (on) and back. Audio thread.
    StageSwitch channelSwitch;

    JUCE_DECLARE_NON_COPYABLE (ZkAmp)
};
