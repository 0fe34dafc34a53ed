#include "dsp/modulation/ZkChorus_I.h"

#include <cmath>

namespace
{
const char* const kListenedIds[] = { ParamId::isChorusOn, ParamId::chorusLevel, ParamId::chorusRate,
                                     ParamId::chorusDepth };

constexpr float kInputCutoffHz = 4500.0f;

// Samples per chunk of the block: every tap lags at least this far at every rate (the shortest, 20.6 ms swept
// down by 15 %, is 140 samples at 8 kHz), so a chunk is read in one run.
constexpr int kChunk = 64;

// Levels arrive through the parameter's 0.01 grid, which delivers 0.2 as 0.199999988: the thresholds of the
// level mapping are compared with half a grid step to spare.
constexpr float kHalfGridStep = 0.005f;

// A gain that holds over a chunk, read like the per-sample gains of a glide.
struct HeldGain
{
    float value;
    float operator[] (int) const noexcept { return value; }
};

// Below 10 kHz the 4.5 kHz corner would lie above half the sample rate, where the design turns unstable.
float inputCutoffFor (double sampleRate) noexcept
{
    const float limit = (float) (0.45 * sampleRate);
    return kInputCutoffHz < limit ? kInputCutoffHz : limit;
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
    settleGains();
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

    for (auto* glide : { &dryGlide, &wetGlide, &outputGlide })
        glide->prepare (sampleRate);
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
    settleGains();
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
    settleGains();
}

void ZkChorus_I::settleGains() noexcept
{
    dryGlide.setTarget (dryGain.load (std::memory_order_relaxed));
    wetGlide.setTarget (wetGain.load (std::memory_order_relaxed));
    outputGlide.setTarget (outputGain.load (std::memory_order_relaxed));
    for (auto* glide : { &dryGlide, &wetGlide, &outputGlide })
        glide->settle();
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
    if (isOn() && point == placement())
        processSwitchedIn (channels, numSamples, numChannels);
    else if (resetRequest.take())
        clearState();
}

void ZkChorus_I::processSwitchedIn (float* const* channels, int numSamples, int numChannels)
{
    if (resetRequest.take())
        clearState();

    if (numSamples <= 0 || channels == nullptr || numChannels <= 0)
        return;

    applyModulationSettings();

    dryGlide.setTarget (dryGain.load (std::memory_order_relaxed));
    wetGlide.setTarget (wetGain.load (std::memory_order_relaxed));
    outputGlide.setTarget (outputGain.load (std::memory_order_relaxed));
    const float cross = crossGain;
    const bool stereo = numChannels >= 2;

    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;

    // Local copies keep the oscillators and the filter in registers: stores to the channels could alias members.
    BiquadFilter filter = inputFilter;
    std::array<Lfo, 3> lfo = voiceLfo;
    const std::array<float, 3> centre = centreSamples;
    const float longest = delayLine.getLongestDelay();

    // Chunks of the block: the sweeps and the input filter run sample by sample into short arrays, then the
    // line is read and written in runs and the mix runs over the whole chunk.
    float delays[3][kChunk], taps[3][kChunk], input[kChunk];
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = numSamples - start < kChunk ? numSamples - start : kChunk;
        float* l = left + start;
        float* r = stereo ? right + start : l;

        // The serial part in one loop: the filter's recursion leaves room for the sweeps.
        float smallest = longest;
        for (int c = 0; c < n; ++c)
        {
            for (size_t k = 0; k < 3; ++k)
            {
                const float d = DelayLine::clampDelay ((lfo[k].next() + 1.0f) * centre[k], longest);
                delays[k][c] = d;
                smallest = d < smallest ? d : smallest;
            }
            input[c] = filter.processSample ((l[c] + r[c]) * 0.5f);
        }

        // All three taps are read before the new samples go in.
        const int run = DelayLine::runLength (smallest, 0, n);
        for (int c = 0; c < n; c += run)
        {
            const int m = n - c < run ? n - c : run;
            for (size_t k = 0; k < 3; ++k)
                delayLine.readRun (delays[k] + c, taps[k] + c, m, 0);
            delayLine.writeRun (input + c, m);
        }

        // The mix, with the gains held or, while a new level glides in, sample by sample.
        auto mix = [&] (auto dry, auto wet, auto out)
        {
            if (stereo)
            {
                for (int c = 0; c < n; ++c)
                {
                    const float L = l[c], R = r[c];
                    l[c] = ((taps[0][c] + taps[1][c] + cross * taps[2][c]) * wet[c] + L * dry[c]) * out[c];
                    r[c] = ((cross * taps[0][c] + taps[1][c] + taps[2][c]) * wet[c] + R * dry[c]) * out[c];
                }
            }
            else
            {
                for (int c = 0; c < n; ++c)
                    l[c] = ((taps[0][c] + taps[1][c] + taps[2][c]) * wet[c] + l[c] * dry[c]) * out[c];
            }
        };
        if (dryGlide.isGliding() || wetGlide.isGliding() || outputGlide.isGliding())
        {
            float dry[kChunk], wet[kChunk], out[kChunk];
            dryGlide.fill (dry, n);
            wetGlide.fill (wet, n);
            outputGlide.fill (out, n);
            mix (dry, wet, out);
        }
        else
        {
            mix (HeldGain { dryGlide.getCurrent() }, HeldGain { wetGlide.getCurrent() },
                 HeldGain { outputGlide.getCurrent() });
        }
    }

    voiceLfo = lfo;
    inputFilter.z1 = filter.z1;
    inputFilter.z2 = filter.z2;
}
