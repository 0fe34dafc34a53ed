#include "dsp/echo/ZkReverb_I.h"

#include <cmath>

namespace
{
const char* const kListenedIds[] = { ParamId::isReverbOn, ParamId::isReverbSpillOverOn, ParamId::reverbLevel };

constexpr int kOversampling = 4;
constexpr float kInputCutoffHz = 2860.0f;
constexpr float kDampingCutoffHz = 9300.0f;
constexpr float kHalfFeedback = 0.2435f;
constexpr float kTankAllpassGain = 0.3935f;

// Lengths in seconds and tap offsets (offset 0 first) of every line.
constexpr float kTankSeconds[4] = { 0.15f, 0.12f, 0.14f, 0.11f };
const std::array<float, 4> kTankOffsets[4] = { { 0.0f, 0.067f, 0.011f, 0.121f },
                                               { 0.0f, 0.036f, 0.089f, 0.0f },
                                               { 0.0f, 0.0089f, 0.099f, 0.0f },
                                               { 0.0f, 0.067f, 0.0041f, 0.0f } };
constexpr float kEarlySeconds[2] = { 0.089f, 0.069f };
const std::array<float, 8> kEarlyOffsets[2] = { { 0.0f, 0.0199f, 0.0219f, 0.0354f, 0.0389f, 0.0414f, 0.0692f, 0.0f },
                                                { 0.0f, 0.0099f, 0.011f, 0.0182f, 0.0189f, 0.0213f, 0.0431f, 0.0f } };
constexpr float kDiffuserSeconds[4] = { 0.0048f, 0.0036f, 0.0127f, 0.0093f };
constexpr float kDiffuserGains[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr float kTankAllpassSeconds[2] = { 0.06f, 0.089f };
const std::array<float, 4> kTankAllpassOffsets[2] = { { 0.0f, 0.006f, 0.041f, 0.0f }, { 0.0f, 0.031f, 0.011f, 0.0f } };
constexpr float kModulatedBaseSeconds[2] = { 0.02f, 0.03f };
constexpr float kModulatedHz[2] = { 1.2f, 0.8f };
constexpr float kModulatedDepthSeconds = 0.00054f;

void designFilter (StateVariableFilter& f, float fs, float cutoff) noexcept
{
    f.sampleRate = (float) kOversampling * fs;
    f.mode = StateVariableFilter::lowPassMode;
    // With damping 2 the section is stable only while g^2 + 4 g < 4 (g below 0.83, a corner below 0.136 of its
    // own rate); the 9.3 kHz damping corner would pass that at rates below about 17 kHz, so it is held inside.
    const float limit = 0.12f * f.sampleRate;
    f.frequency = cutoff < limit ? cutoff : limit;
    f.q = 1.0f;
    f.updateCoefficients();
}
} // namespace

ZkReverb_I::ZkReverb_I()
{
    setUp (48000.0f);
    setLevel (0.25f);
}

ZkReverb_I::~ZkReverb_I()
{
    detachParameterListener (boundState, this, kListenedIds);
}

void ZkReverb_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isReverbOn = rawParameter (state, ParamId::isReverbOn);
    isReverbSpillOverOn = rawParameter (state, ParamId::isReverbSpillOverOn);
    reverbLevel = rawParameter (state, ParamId::reverbLevel);

    attachParameterListener (boundState, state, this, kListenedIds);

    setLevel (readParameter (reverbLevel, 0.25f));
}

void ZkReverb_I::prepare (double sampleRate)
{
    if (! (sampleRate > 0.0))
        return;

    setUp ((float) sampleRate);
    if (reverbLevel != nullptr)
        setLevel (readParameter (reverbLevel, 0.25f));
}

void ZkReverb_I::setUp (float fs)
{
    for (size_t side = 0; side < 2; ++side)
    {
        designFilter (inputFilters[side], fs, kInputCutoffHz);
        designFilter (dampingFilters[side], fs, kDampingCutoffHz);
        earlyLines[side].prepare (fs, kEarlySeconds[side], maxLongLineLength, kEarlyOffsets[side]);
        tankAllpasses[side].prepare (fs, kTankAllpassSeconds[side], maxLongLineLength, kTankAllpassOffsets[side],
                                     kTankAllpassGain);

        auto& modulated = modulatedAllpasses[side];
        const float base = fs * kModulatedBaseSeconds[side];
        modulated.prepare (fs, base < 0.0f ? 0.0f : (base > maxModulatedBaseDelay ? maxModulatedBaseDelay : base),
                           kModulatedDepthSeconds * fs);
        modulated.gain = 0.8f;
        modulated.lfo.setFrequency (kModulatedHz[side]);
    }

    for (size_t k = 0; k < 4; ++k)
    {
        diffusers[k].prepare (fs, kDiffuserSeconds[k], maxDiffuserLength, kDiffuserGains[k]);
        tankDelays[k].prepare (fs, kTankSeconds[k], maxTankLength, kTankOffsets[k]);
    }
}

void ZkReverb_I::setLevel (float level)
{
    const float wet = level * 0.7f;
    wetGain.store (wet, std::memory_order_relaxed);
    dryGain.store (std::pow (10.0f, wet * -2.65f * 0.05f), std::memory_order_relaxed);
}

void ZkReverb_I::reset()
{
    resetRequest.discard();
    clearState();
}

void ZkReverb_I::clearState() noexcept
{
    for (size_t side = 0; side < 2; ++side)
    {
        inputFilters[side].clearState();
        dampingFilters[side].clearState();
        earlyLines[side].clear();
        tankAllpasses[side].clear();
        modulatedAllpasses[side].line.clearRecent (modulatedAllpasses[side].reach());
        modulatedAllpasses[side].lfo.reset();
    }
    for (size_t k = 0; k < 4; ++k)
    {
        diffusers[k].clear();
        tankDelays[k].clear();
    }
    leftFeedback = 0.0f;
    rightFeedback = 0.0f;
}

void ZkReverb_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::isReverbOn)
    {
        if ((int) newValue == 1)
        {
            resetRequest.request();
            tail.end();
        }
        else if (isSwitchOn (isReverbSpillOverOn))
        {
            tail.begin();
        }
    }
    else if (parameterID == ParamId::reverbLevel)
    {
        setLevel (newValue);
    }
}

void ZkReverb_I::process (float* const* channels, int numSamples, int numChannels, bool tailOnly)
{
    if (resetRequest.take())
        clearState();

    if (numSamples <= 0 || channels == nullptr || numChannels <= 0)
        return;

    // A set-up at a higher rate lets the sweep reach history older than the last reset cleared.
    for (auto& modulated : modulatedAllpasses)
        modulated.line.ensureCleared (modulated.reach());

    const float gIn = tailOnly ? 0.0f : 1.0f;
    const float wet = wetGain.load (std::memory_order_relaxed);
    const float dry = dryGain.load (std::memory_order_relaxed);
    const bool stereo = numChannels >= 2;
    float* out0 = channels[0];
    float* out1 = stereo ? channels[1] : nullptr;

    auto& earlyL = earlyLines[0];
    auto& earlyR = earlyLines[1];
    auto& T0 = tankDelays[0];
    auto& T1 = tankDelays[1];
    auto& T2 = tankDelays[2];
    auto& T3 = tankDelays[3];
    auto& AP0 = tankAllpasses[0];
    auto& AP1 = tankAllpasses[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const float L = out0[i];
        const float R = stereo ? out1[i] : L;
        const float m = inputFilters[0].fourStepsLow (L * gIn);
        const float a = inputFilters[1].fourStepsLow (R * gIn);

        // Early reflections; position 1 moves on but is never read.
        float early[2];
        {
            const float p0 = earlyL.at (0), p2 = earlyL.at (2), p3 = earlyL.at (3), p4 = earlyL.at (4);
            const float p5 = earlyL.at (5), p6 = earlyL.at (6), p7 = earlyL.at (7);
            earlyL.writeAndMoveOn (a * 0.3f + m * 0.5f);
            early[0] = p2 * 0.6f + p0 + p3 * 0.4f + p4 * 0.3f + p5 * 0.3f + p6 * 0.1f + p7 * 0.1f
                       + (a * 0.2f + m * 0.4f) * 0.5f;
        }
        {
            const float p0 = earlyR.at (0), p2 = earlyR.at (2), p3 = earlyR.at (3), p4 = earlyR.at (4);
            const float p5 = earlyR.at (5), p6 = earlyR.at (6), p7 = earlyR.at (7);
            earlyR.writeAndMoveOn (m * 0.3f + a * 0.5f);
            early[1] = p2 * 0.6f + p0 + p3 * 0.4f + p4 * 0.3f + p5 * 0.3f + p6 * 0.1f + p7 * 0.1f
                       + (a * 0.4f + m * 0.2f) * 0.5f;
        }

        float d = (a + m) * 0.5f;
        for (auto& diffuser : diffusers)
            d = diffuser.process (d);

        // Left half of the tank, fed by the right half's previous output.
        const float x0 = modulatedAllpasses[0].process (d + rightFeedback);
        const float t0 = T0.at (0);
        T0.writeAndMoveOn (x0);
        const float y0 = AP0.process (dampingFilters[0].fourStepsLow (t0));
        const float t1 = T1.at (0);
        T1.writeAndMoveOn (y0);

        // Right half, fed by the left half's output of the previous sample.
        const float x1 = modulatedAllpasses[1].process (d + leftFeedback);
        const float t2 = T2.at (0);
        T2.writeAndMoveOn (x1);
        const float y1 = AP1.process (dampingFilters[1].fourStepsLow (t2));
        const float t3 = T3.at (0);
        T3.writeAndMoveOn (y1);

        leftFeedback = t1 * kHalfFeedback;
        rightFeedback = t3 * kHalfFeedback;

        const float tankL = T2.at (1) + T2.at (2) - AP1.at (1) + T3.at (1) - T0.at (1) - AP0.at (1) - T1.at (1);
        const float tankR = T0.at (2) + T0.at (3) - AP0.at (2) + T1.at (2) - T2.at (3) - AP1.at (2) - T3.at (2);

        out0[i] = ((tankL * 0.6f * 0.48f + early[0] * 0.52f) * wet + L) * dry;
        if (stereo)
            out1[i] = ((early[1] * 0.52f + tankR * 0.6f * 0.48f) * wet + R) * dry;
    }
}
