#include "dsp/modulation/ZkPhaser_I.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kListenedIds[] = { ParamId::isPhaserOn, ParamId::phaserLevel, ParamId::phaserRate,
                                     ParamId::phaserDepth };

constexpr float kLeftCentreHz = 1600.0f;
constexpr float kRightCentreHz = 1800.0f;

// Keeps the tangent off its pole when a corner nears half the sample rate (rates far below any real device).
constexpr float kLargestWarpedAngle = 1.55f;

// How often the sweep computes the coefficient exactly: a sweep of at most 2 Hz moves the corner by a few hertz
// in this time, nearly along a straight line.
constexpr double kCoefficientSeconds = 1.0 / 6000.0;

// Samples whose coefficients are worked out ahead of the sections (on the stack).
constexpr int kChunk = 64;

inline float allpassCoefficient (float cornerHz, float piOverFs) noexcept
{
    float angle = cornerHz * piOverFs;
    if (! (angle < kLargestWarpedAngle))
        angle = kLargestWarpedAngle;
    const float t = std::tan (angle);
    return (1.0f - t) / (1.0f + t);
}

// Six first-order all-pass sections (a - z^-1) / (1 - a z^-1) in direct form I per channel, run skewed in
// time: at step t section s works on sample t - s, whose input the section before produced at the previous
// step. The six updates of a step do not wait on each other, so they overlap, where run sample by sample
// each would wait for the one before. Every section still sees its samples in order, with the same
// arithmetic, so the output is the same.
struct SectionChain
{
    static constexpr int numSections = 6;

    // Section s takes sample t - s; in range means the sample exists in this run.
    void step (int t, const float* input, const float* coefficients, float* output, int numSamples) noexcept
    {
        for (int s = numSections - 1; s >= 0; --s)
        {
            const int sample = t - s;
            if (sample < 0 || sample >= numSamples)
                continue;
            update (s, s == 0 ? input[sample] : lastOutput[s - 1], coefficients[sample]);
        }
        if (t >= numSections - 1 && t - (numSections - 1) < numSamples)
            output[t - (numSections - 1)] = lastOutput[numSections - 1];
    }

    // Every section has a sample (numSections - 1 <= t < numSamples): no range checks.
    void stepWithAllSections (int t, const float* input, const float* coefficients, float* output) noexcept
    {
        for (int s = numSections - 1; s > 0; --s)
            update (s, lastOutput[s - 1], coefficients[t - s]);
        update (0, input[t], coefficients[t]);
        output[t - (numSections - 1)] = lastOutput[numSections - 1];
    }

    void update (int s, float x, float a) noexcept
    {
        const float y = a * (x + lastOutput[s]) - lastInput[s];
        lastInput[s] = x;
        lastOutput[s] = y;
    }

    float lastInput[numSections];
    float lastOutput[numSections];
};

// The all-pass output of one channel's input over one run of samples; the sections' histories are the state
// array (previous inputs, then previous outputs). One channel at a time: two channels' histories together
// no longer fit in the registers, and the spills would lengthen every section's chain.
void runSections (const float* input, const float* coefficients, float* output, std::array<float, 12>& state,
                  int numSamples) noexcept
{
    constexpr int lag = SectionChain::numSections - 1;
    SectionChain chain;
    for (int s = 0; s < SectionChain::numSections; ++s)
    {
        chain.lastInput[s] = state[(size_t) s];
        chain.lastOutput[s] = state[(size_t) (SectionChain::numSections + s)];
    }

    // Filling the chain, running with every section busy, and emptying it by the end of the run.
    const int steadyStart = std::min (lag, numSamples);
    for (int t = 0; t < steadyStart; ++t)
        chain.step (t, input, coefficients, output, numSamples);
    for (int t = lag; t < numSamples; ++t)
        chain.stepWithAllSections (t, input, coefficients, output);
    for (int t = numSamples; t < numSamples + lag; ++t)
        chain.step (t, input, coefficients, output, numSamples);

    for (int s = 0; s < SectionChain::numSections; ++s)
    {
        state[(size_t) s] = chain.lastInput[s];
        state[(size_t) (SectionChain::numSections + s)] = chain.lastOutput[s];
    }
}
} // namespace

void ZkPhaser_I::SweptCoefficient::renew (float exact, bool hasLast, float inverseSpacing) noexcept
{
    step = hasLast ? (exact - lastExact) * inverseSpacing : 0.0f;
    value = exact;
    lastExact = exact;
}

ZkPhaser_I::~ZkPhaser_I()
{
    detachParameterListener (boundState, this, kListenedIds);
}

void ZkPhaser_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isPhaserOn = rawParameter (state, ParamId::isPhaserOn);
    isPhaserMonoStereo = rawParameter (state, ParamId::isPhaserMonoStereo);
    phaserLevel = rawParameter (state, ParamId::phaserLevel);
    phaserRate = rawParameter (state, ParamId::phaserRate);
    phaserDepth = rawParameter (state, ParamId::phaserDepth);

    attachParameterListener (boundState, state, this, kListenedIds);

    setLevel (readParameter (phaserLevel, 0.0f));
    setRate (readParameter (phaserRate, 0.0f));
    setDepth (readParameter (phaserDepth, 0.0f));
}

void ZkPhaser_I::prepare (double sampleRate)
{
    if (! (sampleRate > 0.0))
        return;

    piOverFs = (float) (3.141592653589793 / sampleRate);
    lfo.prepare (sampleRate);
    samplesPerCoefficient = juce::jlimit (1, 64, juce::roundToInt (sampleRate * kCoefficientSeconds));
    samplesUntilNewCoefficient = 0;
    hasLastCoefficient = false;

    if (phaserLevel != nullptr)
    {
        setLevel (readParameter (phaserLevel, 0.0f));
        setRate (readParameter (phaserRate, 0.0f));
        setDepth (readParameter (phaserDepth, 0.0f));
    }
    applyModulationSettings();
}

void ZkPhaser_I::setLevel (float level)
{
    mix.store (level, std::memory_order_relaxed);
    outputGain.store (level >= 0.5f ? std::pow (10.0f, (level - 0.5f) * -4.0f * 0.05f) : 1.0f,
                      std::memory_order_relaxed);
}

void ZkPhaser_I::setRate (float rate)
{
    sweepRate.set (rate * 1.94f + 0.06f);
}

void ZkPhaser_I::setDepth (float depth)
{
    sweepDepth.set (depth * 1400.0f + 0.0f);
}

void ZkPhaser_I::applyModulationSettings() noexcept
{
    float hz;
    if (sweepRate.take (hz))
        lfo.setFrequency (hz);

    // A new depth makes the sweep jump: its slope says nothing about the next stretch (followed, it could carry
    // the coefficient past 1, where the sections turn unstable), so the next exact value starts afresh.
    float depth;
    if (sweepDepth.take (depth))
    {
        lfo.depth = depth;
        hasLastCoefficient = false;
    }
}

void ZkPhaser_I::reset()
{
    resetRequest.discard();
    clearState();
}

void ZkPhaser_I::clearState() noexcept
{
    lfo.reset();
    leftState.fill (0.0f);
    rightState.fill (0.0f);
    samplesUntilNewCoefficient = 0;
    hasLastCoefficient = false;
}

void ZkPhaser_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::isPhaserOn)
    {
        if ((int) newValue == 1)
            resetRequest.request();
    }
    else if (parameterID == ParamId::phaserRate)
        setRate (newValue);
    else if (parameterID == ParamId::phaserLevel)
        setLevel (newValue);
    else if (parameterID == ParamId::phaserDepth)
        setDepth (newValue);
}

void ZkPhaser_I::process (float* const* channels, int numSamples, int numChannels, int point)
{
    if (isOn() && point == placement())
        processSwitchedIn (channels, numSamples, numChannels);
    else if (resetRequest.take())
        clearState();
}

void ZkPhaser_I::processSwitchedIn (float* const* channels, int numSamples, int numChannels)
{
    if (resetRequest.take())
        clearState();

    if (numSamples <= 0 || channels == nullptr || numChannels <= 0)
        return;

    applyModulationSettings();

    const float wet = mix.load (std::memory_order_relaxed);
    const float gain = outputGain.load (std::memory_order_relaxed);
    const float k = piOverFs;
    const float inverseSpacing = 1.0f / (float) samplesPerCoefficient;
    const bool stereo = numChannels >= 2 && channels[1] != nullptr;

    // Worked on in local copies: stores to the channels could otherwise alias every member, and the compiler
    // would reload the histories and the oscillator from memory at each sample.
    Lfo sweep = lfo;
    auto leftHistory = leftState, rightHistory = rightState;
    auto leftSwept = leftCoefficient, rightSwept = rightCoefficient;
    int countdown = samplesUntilNewCoefficient;
    bool hasLast = hasLastCoefficient;
    float sweepValue = modulation;

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);

        // The sweep first, sample by sample, into each channel's coefficients for the chunk.
        float leftCoefficients[kChunk], rightCoefficients[kChunk];
        for (int i = 0; i < n; ++i)
        {
            sweepValue = sweep.next();
            if (--countdown < 0)
            {
                leftSwept.renew (allpassCoefficient (sweepValue + kLeftCentreHz, k), hasLast, inverseSpacing);
                rightSwept.renew (allpassCoefficient (sweepValue + kRightCentreHz, k), hasLast, inverseSpacing);
                hasLast = true;
                countdown = samplesPerCoefficient - 1;
            }
            leftCoefficients[i] = leftSwept.value;
            leftSwept.value += leftSwept.step;
            rightCoefficients[i] = rightSwept.value;
            rightSwept.value += rightSwept.step;
        }

        float* const samples[] = { channels[0] + start, stereo ? channels[1] + start : nullptr };
        const float* const coefficients[] = { leftCoefficients, rightCoefficients };
        std::array<float, 12>* const histories[] = { &leftHistory, &rightHistory };
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            float allpass[kChunk];
            runSections (samples[c], coefficients[c], allpass, *histories[c], n);
            for (int i = 0; i < n; ++i)
                samples[c][i] = (allpass[i] * wet + samples[c][i]) * gain;
        }
    }

    lfo = sweep;
    leftState = leftHistory;
    rightState = rightHistory;
    leftCoefficient = leftSwept;
    rightCoefficient = rightSwept;
    samplesUntilNewCoefficient = countdown;
    hasLastCoefficient = hasLast;
    modulation = sweepValue;
}
