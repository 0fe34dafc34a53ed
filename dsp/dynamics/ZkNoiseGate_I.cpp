/*
 * Gates noise in two passes per block: detect() runs each channel through a mean-square follower,
 * an attack/release envelope on its square root and a smoothed open/closed gain, and stores that
 * gain sample by sample in gainBuffers; applyGain() later multiplies a block of the same length by
 * those curves. Parameter notifications only store the switch and the threshold in atomics and
 * raise thresholdRequest. The processing thread turns them into the switch and linear threshold it
 * uses in takePendingChanges(), which detect() and reset() call first. prepare() must size the
 * curves to the longest block before detect() is handed one.
 */
#include "dsp/dynamics/ZkNoiseGate_I.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMeanSquareMs = 50.0f;
constexpr float kGainSmoothingMs = 100.0f;
// Threshold used while switched off, 10^(-100/20) = 1e-5; detect() forces the target to 1 then, so
// this value does not decide the gain.
constexpr float kOffThresholdDb = -100.0f;

constexpr const char* kListenedIds[] = { ParamId::isGateOn, ParamId::gateThreshold };

float onePoleCoefficient (float timeBase, float milliseconds) noexcept
{
    return milliseconds > 0.001f ? std::exp (timeBase / milliseconds) : 0.0f;
}
} // namespace

//==============================================================================
ZkNoiseGate_I::ZkNoiseGate_I()
{
    // Gives working coefficients and one-sample curves before the processor calls prepare() with
    // its real rate and block size.
    prepare (48000.0, stageCapacity (1));
}

ZkNoiseGate_I::~ZkNoiseGate_I()
{
    detachParameterListener (boundState, this, kListenedIds);
}

void ZkNoiseGate_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isGateOnParam = rawParameter (state, ParamId::isGateOn);
    gateThresholdParam = rawParameter (state, ParamId::gateThreshold);

    attachParameterListener (boundState, state, this, kListenedIds);

    // Listeners hear only changes: a preset that leaves the switch off must not leave the gate on.
    isOn.store (isSwitchOn (isGateOnParam), std::memory_order_relaxed);
    thresholdDb.store (readParameter (gateThresholdParam, thresholdDb.load()), std::memory_order_relaxed);
    thresholdRequest.request();
}

void ZkNoiseGate_I::prepare (double sampleRate, int newCapacity)
{
    // A rate of zero, below zero or NaN keeps the previous timeBase and coefficients.
    if (sampleRate > 0.0)
    {
        timeBase = (float) (-juce::MathConstants<double>::twoPi / (sampleRate * 0.001));
        updateTimeConstants();
    }

    // At least one sample, so the curves always have storage; resize keeps existing values and
    // sets any added ones to 0.
    capacity = juce::jmax (1, newCapacity);
    for (auto& buffer : gainBuffers)
        buffer.resize ((size_t) capacity, 0.0f);

    if (isGateOnParam != nullptr)
        isOn.store (isSwitchOn (isGateOnParam), std::memory_order_relaxed);
    thresholdDb.store (readParameter (gateThresholdParam, thresholdDb.load()), std::memory_order_relaxed);
    // Any pending request is dropped, because the next line builds the threshold from the values
    // just read.
    thresholdRequest.discard();
    setThresholdFromSwitch();
}

void ZkNoiseGate_I::updateTimeConstants() noexcept
{
    meanSquareCoefficient = onePoleCoefficient (timeBase, kMeanSquareMs);
    gainCoefficient = onePoleCoefficient (timeBase, kGainSmoothingMs);
    attackCoefficient = onePoleCoefficient (timeBase, attackMs);
    releaseCoefficient = onePoleCoefficient (timeBase, releaseMs);
}

void ZkNoiseGate_I::reset() noexcept
{
    takePendingChanges();
    // Pending changes are taken first so the resting gain matches the switch detect() will use: 0
    // (closed) when on, 1 (open) when off.
    const float gain = restingGain();
    meanSquare = { 0.0f, 0.0f };
    envelope = { 0.0f, 0.0f };
    gateGain = { gain, gain };
    for (auto& buffer : gainBuffers)
        std::fill (buffer.begin(), buffer.end(), gain);
}

float ZkNoiseGate_I::restingGain() const noexcept
{
    return switchedOn ? 0.0f : 1.0f;
}

void ZkNoiseGate_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::isGateOn)
        isOn.store (newValue != 0.0f, std::memory_order_relaxed);
    else if (parameterID == ParamId::gateThreshold)
        thresholdDb.store (newValue, std::memory_order_relaxed);
    else
        return;

    // Other IDs return above without a request; both known IDs raise the same one because the
    // threshold depends on both.
    thresholdRequest.request();
}

void ZkNoiseGate_I::setThresholdFromSwitch() noexcept
{
    switchedOn = isOn.load (std::memory_order_relaxed);
    // At the default -80 dB this gives 10^(-4) = 0.0001 in linear amplitude, compared against the
    // RMS envelope.
    const float db = switchedOn ? thresholdDb.load (std::memory_order_relaxed) : kOffThresholdDb;
    threshold = std::pow (10.0f, 0.05f * db);
}

void ZkNoiseGate_I::takePendingChanges() noexcept
{
    // Only when a change is pending, so a block without changes does no pow().
    if (thresholdRequest.take())
        setThresholdFromSwitch();
}

//==============================================================================
void ZkNoiseGate_I::detect (float* const* channels, int numSamples, int numChannels) noexcept
{
    takePendingChanges();

    if (numSamples <= 0 || channels == nullptr)
        return;

    const int nch = juce::jlimit (0, 2, numChannels);
    // Samples beyond capacity still go through the detector but are not stored in the curve.
    const int stored = juce::jmin (numSamples, capacity);

    for (int c = 0; c < nch; ++c)
    {
        const float* samples = channels[c];
        if (samples == nullptr)
            continue;

        float* gains = gainBuffers[(size_t) c].data();
        // Detector state is held in locals for the loop and written back after it.
        float ms = meanSquare[(size_t) c];
        float env = envelope[(size_t) c];
        float gain = gateGain[(size_t) c];

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const float x2 = x * x;
            // One-pole mean square of the input; its square root is a running RMS, with abs
            // keeping sqrt's argument non-negative.
            ms = x2 + (ms - x2) * meanSquareCoefficient;
            const float r = std::sqrt (std::abs (ms));
            // The envelope rises with attackCoefficient and falls with releaseCoefficient.
            env = r + (env - r) * (r > env ? attackCoefficient : releaseCoefficient);
            // Fully open above the threshold and fully closed at or below it; switched off, the
            // target is always 1.
            const float target = (! switchedOn || env > threshold) ? 1.0f : 0.0f;
            // A float one-pole stalls short of its target (some 2e-5 below 1 at 48 kHz): a gate that is off
            // goes on to 1 exactly from there, so it leaves the signal as it is.
            const float next = target + (gain - target) * gainCoefficient;
            gain = (! switchedOn && next == gain) ? 1.0f : next;

            // Blocks longer than the curve (the processor never hands one over) keep only its start;
            // applyGain gives the rest the gain reached at the end of the block.
            if (i < stored)
                gains[i] = gain;
        }

        // A not-a-number that got in would otherwise stay in the detector for good.
        if (! std::isfinite (ms + env + gain))
        {
            ms = env = 0.0f;
            gain = restingGain();
        }

        meanSquare[(size_t) c] = ms;
        envelope[(size_t) c] = env;
        gateGain[(size_t) c] = gain;
    }
}

void ZkNoiseGate_I::applyGain (float* const* channels, int numSamples, int numChannels) noexcept
{
    if (numSamples <= 0 || channels == nullptr)
        return;

    const int nch = juce::jlimit (0, 2, numChannels);
    const int stored = juce::jmin (numSamples, capacity);

    for (int c = 0; c < nch; ++c)
    {
        float* samples = channels[c];
        if (samples == nullptr)
            continue;

        // The curve from the last detect(); the block length and channels must match that call for
        // each gain to meet its own sample.
        juce::FloatVectorOperations::multiply (samples, gainBuffers[(size_t) c].data(), stored);
        if (numSamples > stored)
            juce::FloatVectorOperations::multiply (samples + stored, gateGain[(size_t) c], numSamples - stored);
    }
}
