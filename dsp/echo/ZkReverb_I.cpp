#include "dsp/echo/ZkReverb_I.h"

#include <algorithm>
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

// One early-reflection line over a chunk: its taps, the sum of them with the direct part, then the input.
template <typename NewScratch>
void earlyReflections (TapDelay<8>& line, const float* m, const float* a, float aIn, float mIn, float aDirect,
                       float mDirect, float* out, int n, NewScratch&& newScratch) noexcept
{
    const float* p0 = line.tapSpan (0, n, newScratch());
    const float* p2 = line.tapSpan (2, n, newScratch());
    const float* p3 = line.tapSpan (3, n, newScratch());
    const float* p4 = line.tapSpan (4, n, newScratch());
    const float* p5 = line.tapSpan (5, n, newScratch());
    const float* p6 = line.tapSpan (6, n, newScratch());
    const float* p7 = line.tapSpan (7, n, newScratch());
    float in[ZkReverb_I::maxChunkLength];
    for (int i = 0; i < n; ++i)
    {
        out[i] = p2[i] * 0.6f + p0[i] + p3[i] * 0.4f + p4[i] * 0.3f + p5[i] * 0.3f + p6[i] * 0.1f + p7[i] * 0.1f
                 + (a[i] * aDirect + m[i] * mDirect) * 0.5f;
        in[i] = a[i] * aIn + m[i] * mIn;
    }
    line.writeAndMoveOn (in, n, newScratch());
}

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
    settleGains();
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
    settleGains();
}

void ZkReverb_I::setUp (float fs)
{
    for (auto* glide : { &wetGlide, &dryGlide })
        glide->prepare (fs);
    switching.prepare (fs);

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

    // Chunks no longer than any read's lag behind its line's writes (the diffusers' lengths at every rate up to
    // 384 kHz). Beyond that a tap can be clamped onto the sample being written (lag 0); it then hears the
    // sample before.
    chunkLength = maxChunkLength;
    auto fitChunk = [this] (int lag) { chunkLength = std::max (1, std::min (chunkLength, lag)); };
    for (auto& line : earlyLines)
        for (int j : { 0, 2, 3, 4, 5, 6, 7 })
            fitChunk (line.lag (j));
    for (auto& diffuser : diffusers)
        fitChunk (diffuser.length);
    for (auto& line : tankDelays)
        for (int j = 0; j < 4; ++j)
            fitChunk (std::min (line.lag (j), line.lagAfterWrite (j)));
    for (auto& allpass : tankAllpasses)
        for (int j = 0; j < 3; ++j)
            fitChunk (std::min (allpass.length, allpass.lagAfterWrite (j)));
    for (auto& modulated : modulatedAllpasses)
        fitChunk (modulated.shortestLag());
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

    // Everything at its setting at once: the level's gains and the switch.
    settleGains();
    switching.jumpTo (isOn(), tail.isActive());
}

void ZkReverb_I::settleGains() noexcept
{
    wetGlide.setTarget (wetGain.load (std::memory_order_relaxed));
    dryGlide.setTarget (dryGain.load (std::memory_order_relaxed));
    wetGlide.settle();
    dryGlide.settle();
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
    const bool playable = channels != nullptr && numChannels > 0;
    float* left = playable ? channels[0] : nullptr;
    float* right = playable && numChannels >= 2 ? channels[1] : nullptr;
    switching.play (playable ? numSamples : 0, ! tailOnly, resetRequest.take(), tail, [this] { clearState(); },
                    [&] (int start, int n) { processRun (left + start, right == nullptr ? nullptr : right + start, n); });
}

void ZkReverb_I::processRun (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // A set-up at a higher rate lets the sweep reach history older than the last reset cleared.
    for (auto& modulated : modulatedAllpasses)
        modulated.line.ensureCleared (modulated.reach());

    wetGlide.setTarget (wetGain.load (std::memory_order_relaxed));
    dryGlide.setTarget (dryGain.load (std::memory_order_relaxed));

    for (int start = 0; start < numSamples; start += chunkLength)
        processChunk (left + start, right == nullptr ? nullptr : right + start,
                      std::min (chunkLength, numSamples - start));
}

void ZkReverb_I::processChunk (float* left, float* right, int n) noexcept
{
    // The gains of the chunk. Running and settled, the mix is the level's: dry and wet both at the dry gain.
    // Otherwise each sample gets its own input gain, and a wet and a dry gain for the output: the dry one between
    // the level's (running) and 1 (switched off), so a tail rings over the dry signal at its full level.
    float gIn[maxChunkLength], wetGains[maxChunkLength], dryGains[maxChunkLength];
    const bool moving = wetGlide.isGliding() || dryGlide.isGliding() || switching.input.isMoving() || switching.wet.isMoving();
    const bool levelMix = ! moving && switching.input.isOn();
    if (moving)
    {
        switching.input.fill (gIn, n);
        switching.wet.fill (wetGains, n);
        float wet[maxChunkLength];
        wetGlide.fill (wet, n);
        dryGlide.fill (dryGains, n);
        for (int i = 0; i < n; ++i)
        {
            wetGains[i] *= wet[i] * dryGains[i];
            dryGains[i] = 1.0f + (dryGains[i] - 1.0f) * gIn[i];
        }
    }
    else
    {
        std::fill (gIn, gIn + n, switching.input.isOn() ? 1.0f : 0.0f);
        std::fill (wetGains, wetGains + n,
                   switching.wet.isOn() ? wetGlide.getCurrent() * dryGlide.getCurrent() : 0.0f);
        std::fill (dryGains, dryGains + n, 1.0f);
    }

    // Where a span of a line wraps, it is copied into one of these (each read of the chunk has its own). A chunk
    // takes 44: the tank's four first reads, eight per early line, one per diffuser, fourteen output taps, the
    // two tapped all-passes and the tank's four writes; the sanitizer build sees any beyond the array.
    constexpr int spansPerChunk = 44;
    float scratch[spansPerChunk][maxChunkLength];
    int nextScratch = 0;
    auto newScratch = [&] { return scratch[nextScratch++]; };

    auto& T0 = tankDelays[0];
    auto& T1 = tankDelays[1];
    auto& T2 = tankDelays[2];
    auto& T3 = tankDelays[3];
    auto& AP0 = tankAllpasses[0];
    auto& AP1 = tankAllpasses[1];

    // Every read of the tank's lines before any of its writes: the chunk is shorter than each read's lag.
    const float* t0 = T0.tapSpan (0, n, newScratch());
    const float* t1 = T1.tapSpan (0, n, newScratch());
    const float* t2 = T2.tapSpan (0, n, newScratch());
    const float* t3 = T3.tapSpan (0, n, newScratch());

    // The input band limits and the tank's damping, which needs only what the lines held before the chunk: four
    // recursions in one loop overlap. Mono feeds the left to both sides.
    float m[maxChunkLength], a[maxChunkLength], y0[maxChunkLength], y1[maxChunkLength];
    {
        auto& inputL = inputFilters[0];
        auto& inputR = inputFilters[1];
        auto& dampingL = dampingFilters[0];
        auto& dampingR = dampingFilters[1];
        for (int i = 0; i < n; ++i)
        {
            const float L = left[i];
            const float R = right != nullptr ? right[i] : L;
            m[i] = inputL.fourStepsLow (L * gIn[i]);
            a[i] = inputR.fourStepsLow (R * gIn[i]);
            y0[i] = dampingL.fourStepsLow (t0[i]);
            y1[i] = dampingR.fourStepsLow (t2[i]);
        }
    }

    // Early reflections; position 1 of each line moves on but is never read.
    float earlyL[maxChunkLength], earlyR[maxChunkLength];
    earlyReflections (earlyLines[0], m, a, 0.3f, 0.5f, 0.2f, 0.4f, earlyL, n, newScratch);
    earlyReflections (earlyLines[1], m, a, 0.5f, 0.3f, 0.4f, 0.2f, earlyR, n, newScratch);

    float d[maxChunkLength];
    for (int i = 0; i < n; ++i)
        d[i] = (a[i] + m[i]) * 0.5f;
    for (auto& diffuser : diffusers)
        diffuser.process (d, n, newScratch());

    float tankL[maxChunkLength], tankR[maxChunkLength];
    {
        const float* T2a = T2.tapSpanAfterWrite (1, n, newScratch());
        const float* T2b = T2.tapSpanAfterWrite (2, n, newScratch());
        const float* AP1a = AP1.tapSpanAfterWrite (1, n, newScratch());
        const float* T3a = T3.tapSpanAfterWrite (1, n, newScratch());
        const float* T0a = T0.tapSpanAfterWrite (1, n, newScratch());
        const float* AP0a = AP0.tapSpanAfterWrite (1, n, newScratch());
        const float* T1a = T1.tapSpanAfterWrite (1, n, newScratch());
        const float* T0b = T0.tapSpanAfterWrite (2, n, newScratch());
        const float* T0c = T0.tapSpanAfterWrite (3, n, newScratch());
        const float* AP0b = AP0.tapSpanAfterWrite (2, n, newScratch());
        const float* T1b = T1.tapSpanAfterWrite (2, n, newScratch());
        const float* T2c = T2.tapSpanAfterWrite (3, n, newScratch());
        const float* AP1b = AP1.tapSpanAfterWrite (2, n, newScratch());
        const float* T3b = T3.tapSpanAfterWrite (2, n, newScratch());
        for (int i = 0; i < n; ++i)
        {
            tankL[i] = T2a[i] + T2b[i] - AP1a[i] + T3a[i] - T0a[i] - AP0a[i] - T1a[i];
            tankR[i] = T0b[i] + T0c[i] - AP0b[i] + T1b[i] - T2c[i] - AP1b[i] - T3b[i];
        }
    }

    // Each half is fed by the other half's output of the sample before.
    float x0[maxChunkLength], x1[maxChunkLength];
    for (int i = 0; i < n; ++i)
    {
        x0[i] = d[i] + (i == 0 ? rightFeedback : t3[i - 1] * kHalfFeedback);
        x1[i] = d[i] + (i == 0 ? leftFeedback : t1[i - 1] * kHalfFeedback);
    }
    leftFeedback = t1[n - 1] * kHalfFeedback;
    rightFeedback = t3[n - 1] * kHalfFeedback;

    modulatedAllpasses[0].process (x0, n);
    modulatedAllpasses[1].process (x1, n);

    AP0.process (y0, n, newScratch());
    AP1.process (y1, n, newScratch());

    T0.writeAndMoveOn (x0, n, newScratch());
    T1.writeAndMoveOn (y0, n, newScratch());
    T2.writeAndMoveOn (x1, n, newScratch());
    T3.writeAndMoveOn (y1, n, newScratch());

    if (levelMix)
    {
        const float wet = wetGlide.getCurrent(), dry = dryGlide.getCurrent();
        for (int i = 0; i < n; ++i)
            left[i] = ((tankL[i] * 0.6f * 0.48f + earlyL[i] * 0.52f) * wet + left[i]) * dry;
        if (right != nullptr)
            for (int i = 0; i < n; ++i)
                right[i] = ((earlyR[i] * 0.52f + tankR[i] * 0.6f * 0.48f) * wet + right[i]) * dry;
        return;
    }

    for (int i = 0; i < n; ++i)
        left[i] = (tankL[i] * 0.6f * 0.48f + earlyL[i] * 0.52f) * wetGains[i] + left[i] * dryGains[i];
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            right[i] = (earlyR[i] * 0.52f + tankR[i] * 0.6f * 0.48f) * wetGains[i] + right[i] * dryGains[i];
}
