#include "dsp/modulation/ZkPhaser_I.h"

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

inline float allpassCoefficient (float cornerHz, float piOverFs) noexcept
{
    float angle = cornerHz * piOverFs;
    if (! (angle < kLargestWarpedAngle))
        angle = kLargestWarpedAngle;
    const float t = std::tan (angle);
    return (1.0f - t) / (1.0f + t);
}

// Six first-order all-pass sections (a - z^-1) / (1 - a z^-1) in direct form I; returns the last output.
inline float runSections (float x, float a, std::array<float, 12>& state) noexcept
{
    for (int s = 0; s < 6; ++s)
    {
        const float y = a * (x + state[(size_t) (6 + s)]) - state[(size_t) s];
        state[(size_t) s] = x;
        state[(size_t) (6 + s)] = y;
        x = y;
    }
    return x;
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
    if (resetRequest.take())
        clearState();

    if (! isSwitchOn (isPhaserOn) || point != (int) readParameter (isPhaserMonoStereo, 0.0f))
        return;
    if (numSamples <= 0 || channels == nullptr || numChannels <= 0)
        return;

    applyModulationSettings();

    const float wet = mix.load (std::memory_order_relaxed);
    const float gain = outputGain.load (std::memory_order_relaxed);
    const float k = piOverFs;
    const float inverseSpacing = 1.0f / (float) samplesPerCoefficient;
    float* left = channels[0];
    float* right = numChannels >= 2 ? channels[1] : nullptr;

    // Worked on in local copies: stores to the channels could otherwise alias every member, and the compiler
    // would reload the histories and the oscillator from memory at each sample.
    Lfo sweep = lfo;
    auto leftHistory = leftState, rightHistory = rightState;
    auto leftSwept = leftCoefficient, rightSwept = rightCoefficient;
    int countdown = samplesUntilNewCoefficient;
    bool hasLast = hasLastCoefficient;
    float sweepValue = modulation;

    for (int i = 0; i < numSamples; ++i)
    {
        sweepValue = sweep.next();
        if (--countdown < 0)
        {
            leftSwept.renew (allpassCoefficient (sweepValue + kLeftCentreHz, k), hasLast, inverseSpacing);
            rightSwept.renew (allpassCoefficient (sweepValue + kRightCentreHz, k), hasLast, inverseSpacing);
            hasLast = true;
            countdown = samplesPerCoefficient - 1;
        }

        const float x0 = left[i];
        left[i] = (runSections (x0, leftSwept.value, leftHistory) * wet + x0) * gain;
        leftSwept.value += leftSwept.step;

        if (right != nullptr)
        {
            const float x1 = right[i];
            right[i] = (runSections (x1, rightSwept.value, rightHistory) * wet + x1) * gain;
        }
        rightSwept.value += rightSwept.step;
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
