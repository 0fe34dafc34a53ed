#pragma once

#include "dsp/common/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// What every stage of the chain shares: it binds its raw parameter values once the parameter tree exists,
// before any audio runs, and registers for the parameters it turns into coefficients. A restore or preset load
// replaces the tree's state but not its parameters, so the pointers stay valid and the listeners hear every
// value that changes. Registering twice leaves one registration.
inline std::atomic<float>* rawParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

inline bool isSwitchOn (const std::atomic<float>* value) noexcept
{
    return value != nullptr && value->load (std::memory_order_relaxed) != 0.0f;
}

inline float readParameter (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

// Registers a stage as listener of its parameters with one tree at a time; binding to another tree first
// leaves the previous one, and detaching (in the stage's destructor) leaves for good.
template <typename Ids>
void detachParameterListener (juce::AudioProcessorValueTreeState*& bound,
                              juce::AudioProcessorValueTreeState::Listener* listener, const Ids& ids)
{
    if (bound != nullptr)
        for (const auto& id : ids)
            bound->removeParameterListener (id, listener);
    bound = nullptr;
}

template <typename Ids>
void attachParameterListener (juce::AudioProcessorValueTreeState*& bound, juce::AudioProcessorValueTreeState& state,
                              juce::AudioProcessorValueTreeState::Listener* listener, const Ids& ids)
{
    if (bound != &state)
        detachParameterListener (bound, listener, ids);
    bound = &state;
    for (const auto& id : ids)
        state.addParameterListener (id, listener);
}

// Decibels to a linear factor; -100 dB and below is silence.
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

// Largest block a stage sees in one call: the processor cuts longer host blocks into pieces of this size.
// Stages size their per-block work buffers with stageCapacity (blockSize) so that the construction-time
// set-up (block size 1) and every later set-up agree.
constexpr int kMinStageCapacity = 2048;
constexpr int kMaxStageCapacity = 8192;

constexpr int stageCapacity (int blockSize) noexcept
{
    return blockSize < kMinStageCapacity   ? kMinStageCapacity
           : blockSize > kMaxStageCapacity ? kMaxStageCapacity
                                           : blockSize;
}
