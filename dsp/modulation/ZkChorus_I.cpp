#include "dsp/modulation/ZkChorus_I.h"

#include <cmath>

namespace
{
const char* const kListenedIds[] = { ParamId::isChorusOn, ParamId::chorusLevel, ParamId::chorusRate,
                                     ParamId::chorusDepth };

constexpr float kInputCutoffHz = 4500.0f;

// Levels arrive through the parameter's 0.01 grid, which delivers 0.2 as 0.199999988: the thresholds of the
// level mapping are compared with half a grid step to spare.
constexpr float kHalfGridStep = 0.005f;

// Below 10 kHz the 4.5 kHz corner would lie above half the sample rate, where the design turns unstable.
float inputCutoffFor (double sampleRate) noexcept
{
    const float limit = (float) (0.45 * sampleRate);
    return kInputCutoffHz < limit ? kInputCutoffHz : limit;
}

inline float flushTiny (float state) noexcept
{
    return (state >= -1.0e-8f && state <= 1.0e-8f) ? 0.0f : state;
}
} // namespace

ZkChorus_I::ZkChorus_I()
{
    inputFilter.type = BiquadFilter::lowPass;
    inputFilter.frequency = kInputCutoffHz;
    inputFilter.q = 0.707f;
    inputFilter.gainDb = 0.0f;
    inputFilter.updateCoefficients();

    // Usable at once: the voices sit at their centres for 48 kHz.
    for (size_t k = 0; k < 3; ++k)
        centreSamples[k] = 48000.0f * centreMs[k] * 0.001f;
}

ZkChorus_I::~ZkChorus_I()
{
    detachParameterListener (boundState, this, kListenedIds);
}

void ZkChorus_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isChorusOn = rawParameter (state, ParamId::isChorusOn);
    isChorusMonoStereo = rawParameter (state, ParamId::isChorusMonoStereo);
    chorusLevel = rawParameter (state, ParamId::chorusLevel);
    chorusRate = rawParameter (state, ParamId::chorusRate);
    chorusDepth = rawParameter (state, ParamId::chorusDepth);

    attachParameterListener (boundState, state, this, kListenedIds);

    // Listeners hear only changes: take the current values now.
    setLevel (readParameter (chorusLevel, 0.0f));
    setRate (readParameter (chorusRate, 0.0f));
    setDepth (readParameter (chorusDepth, 0.0f));
}

void ZkChorus_I::prepare (double sampleRate)
{
    if (! (sampleRate > 0.0))
        return;

    for (size_t k = 0; k < 3; ++k)
    {
        voiceLfo[k].prepare (sampleRate);
        centreSamples[k] = (float) sampleRate * centreMs[k] * 0.001f;
    }

    inputFilter.twoPiOverFs = twoPiOver (sampleRate);
    inputFilter.frequency = inputCutoffFor (sampleRate);
    inputFilter.updateCoefficients();

    if (chorusLevel != nullptr)
    {
        setLevel (readParameter (chorusLevel, 0.0f));
        setRate (readParameter (chorusRate, 0.0f));
        setDepth (readParameter (chorusDepth, 0.0f));
    }
    applyModulationSettings();
}

void ZkChorus_I::setLevel (float level)
{
    const float dry = level >= 0.2f - kHalfGridStep ? std::pow (10.0f, (0.0f - 5.0f * level) * 0.05f) : 1.0f;
    const float out = level >= 0.3f - kHalfGridStep ? std::pow (10.0f, (0.5f - 4.0f * level) * 0.05f) : 1.0f;
    dryGain.store (dry, std::memory_order_relaxed);
    outputGain.store (out, std::memory_order_relaxed);
    wetGain.store (0.9f * level + 0.1f, std::memory_order_relaxed);
}

void ZkChorus_I::setRate (float rate)
{
    voiceBaseRate.set (rate * 2.0f + 0.0f);
}

void ZkChorus_I::setDepth (float depth)
{
    voiceDepth.set (depth * 0.15f + 0.0f);
}

void ZkChorus_I::applyModulationSettings() noexcept
{
    float r;
    if (voiceBaseRate.take (r))
    {
        voiceLfo[0].setFrequency (0.5f * r);
        voiceLfo[1].setFrequency (r);
        voiceLfo[2].setFrequency (1.5f * r);
    }

    float d;
    if (voiceDepth.take (d))
        for (auto& lfo : voiceLfo)
            lfo.depth = d;
}

void ZkChorus_I::reset()
{
    resetRequest.discard();
    clearState();
}

void ZkChorus_I::clearState() noexcept
{
    for (auto& lfo : voiceLfo)
        lfo.reset();
    delayLine.clear();
    inputFilter.z1 = 0.0f;
    inputFilter.z2 = 0.0f;
}

void ZkChorus_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::isChorusOn)
    {
        if ((int) newValue == 1)
            resetRequest.request();
    }
    else if (parameterID == ParamId::chorusLevel)
        setLevel (newValue);
    else if (parameterID == ParamId::chorusRate)
        setRate (newValue);
    else if (parameterID == ParamId::chorusDepth)
        setDepth (newValue);
}

void ZkChorus_I::process (float* const* channels, int numSamples, int numChannels, int point)
{
    if (resetRequest.take())
        clearState();

    if (! isSwitchOn (isChorusOn) || point != (int) readParameter (isChorusMonoStereo, 0.0f))
        return;
    if (numSamples <= 0 || channels == nullptr || numChannels <= 0)
        return;

    applyModulationSettings();

    const float dry = dryGain.load (std::memory_order_relaxed);
    const float wet = wetGain.load (std::memory_order_relaxed);
    const float out = outputGain.load (std::memory_order_relaxed);
    const float cross = crossGain;
    const bool stereo = numChannels >= 2;

    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;

    const float b0 = inputFilter.b0, b1 = inputFilter.b1, b2 = inputFilter.b2;
    const float a1 = inputFilter.a1, a2 = inputFilter.a2;
    float z1 = inputFilter.z1, z2 = inputFilter.z2;

    for (int i = 0; i < numSamples; ++i)
    {
        const float L = left[i];
        const float R = stereo ? right[i] : L;

        // All three taps are read before the new sample goes in; only the last read moves the line on.
        const float tap1 = delayLine.read ((voiceLfo[0].next() + 1.0f) * centreSamples[0], false);
        const float tap2 = delayLine.read ((voiceLfo[1].next() + 1.0f) * centreSamples[1], false);
        const float tap3 = delayLine.read ((voiceLfo[2].next() + 1.0f) * centreSamples[2], true);

        const float x = (L + R) * 0.5f;
        const float y = b0 * x + z1;
        z1 = flushTiny (b1 * x - a1 * y + z2);
        z2 = flushTiny (b2 * x - a2 * y);
        delayLine.write (y);

        if (stereo)
        {
            left[i] = ((tap1 + tap2 + cross * tap3) * wet + L * dry) * out;
            right[i] = ((cross * tap1 + tap2 + tap3) * wet + R * dry) * out;
        }
        else
        {
            left[i] = ((tap1 + tap2 + tap3) * wet + L * dry) * out;
        }
    }

    inputFilter.z1 = z1;
    inputFilter.z2 = z2;
}
