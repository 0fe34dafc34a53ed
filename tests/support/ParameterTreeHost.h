#pragma once

// The processor's real parameter layout, held by a tiny processor that does nothing else (no data folders,
// no OSC port), so stages can be bound, tested and measured on their own and in parallel.
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <utility>

// Parameter identifiers with the plain values to give them, in order.
using ParameterSettings = std::initializer_list<std::pair<const char*, float>>;

class ParameterTreeHost : private juce::AudioProcessor
{
public:
    ParameterTreeHost()
        : state (*this, nullptr, "STATE", ZkPluginAudioProcessor::createParameterLayout())
    {
    }

    juce::AudioProcessorValueTreeState& tree() noexcept { return state; }

    // Sets a parameter by its plain value and notifies listeners, as a host or the editor would.
    void set (const char* id, float plainValue)
    {
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void set (ParameterSettings settings)
    {
        for (const auto& [id, plainValue] : settings)
            set (id, plainValue);
    }

    float get (const char* id) const { return state.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState state;

private:
    const juce::String getName() const override { return "parameter tree host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
