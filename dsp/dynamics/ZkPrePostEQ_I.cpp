#include "dsp/dynamics/ZkPrePostEQ_I.h"

#include "dsp/common/GainSmoother.h"
#include "dsp/common/PresentChannels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kListenedIds[] = { ParamId::lowCutFreq, ParamId::highCutFreq };

void design (std::array<BiquadFilter, 2>& filters, int type, float frequency) noexcept
{
    for (auto& filter : filters)
    {
        filter.frequency = frequency;
        filter.gainDb = 0.0f;
        filter.q = 0.707f;
        filter.type = type;
        filter.updateCoefficients();
    }
}

// The high cut's glide: redesigned every this many samples, its corner falling to 1 % of the way (in octaves)
// within the glide time of the chain's levels.
constexpr int kCornerStep = 32;
constexpr float kCornerGlideMs = 20.0f;
} // namespace

//==============================================================================
ZkPrePostEQ_I::ZkPrePostEQ_I()
{
    // Usable at once: the parameter defaults at 48 kHz.
    designLowCut (lowCutFrequency.get());
    designHighCut (highCutFrequency.get());
}

ZkPrePostEQ_I::~ZkPrePostEQ_I()
{
    detachParameterListener (boundState, this, kListenedIds);
}

void ZkPrePostEQ_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    lowCutOnParam = rawParameter (state, ParamId::isLowCutOn);
    highCutOnParam = rawParameter (state, ParamId::isHighCutOn);
    lowCutFreqParam = rawParameter (state, ParamId::lowCutFreq);
    highCutFreqParam = rawParameter (state, ParamId::highCutFreq);

    attachParameterListener (boundState, state, this, kListenedIds);

    // Listeners hear only changes: take the values the tree holds now.
    lowCutFrequency.set (readParameter (lowCutFreqParam, lowCutFrequency.get()));
    highCutFrequency.set (readParameter (highCutFreqParam, highCutFrequency.get()));
}

void ZkPrePostEQ_I::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    for (auto* filters : { &lowCutFilters, &highCutFilters })
        for (auto& filter : *filters)
            filter.twoPiOverFs = twoPiOver (sampleRate);

    float unused;
    lowCutFrequency.take (unused);
    highCutFrequency.take (unused);
    designLowCut (readParameter (lowCutFreqParam, lowCutFrequency.get()));
    designHighCut (readParameter (highCutFreqParam, highCutFrequency.get()));
}

void ZkPrePostEQ_I::reset() noexcept
{
    for (auto* filters : { &lowCutFilters, &highCutFilters })
        for (auto& filter : *filters)
            filter.clearState();
}

void ZkPrePostEQ_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::lowCutFreq)
        lowCutFrequency.set (newValue);
    else if (parameterID == ParamId::highCutFreq)
        highCutFrequency.set (newValue);
}

// Above about half the sample rate the design folds over (at 32 kHz and below the 16 kHz default high cut
// would sit on or past Nyquist and ring forever): keep the corner just inside the band.
float ZkPrePostEQ_I::usableFrequency (float frequency) const noexcept
{
    const auto highest = (float) (0.49 * sampleRate);
    return frequency > 1.0f ? (frequency < highest ? frequency : highest) : 1.0f;
}

void ZkPrePostEQ_I::designLowCut (float frequency) noexcept
{
    design (lowCutFilters, BiquadFilter::highPass, usableFrequency (frequency));
}

void ZkPrePostEQ_I::designHighCut (float frequency) noexcept
{
    // Set-up and a change while the cut is off: at the corner at once.
    highCutCorner = highCutTarget = usableFrequency (frequency);
    highCutMiddleOctaves = 0.0f;
    design (highCutFilters, BiquadFilter::lowPass, highCutCorner);
}

//==============================================================================
void ZkPrePostEQ_I::processLowCut (float* const* channels, int numSamples, int numChannels, bool evenWhenOff) noexcept
{
    float frequency;
    if (lowCutFrequency.take (frequency))
        designLowCut (frequency);

    if (evenWhenOff || isLowCutOn())
        processChannelPair (lowCutFilters, channels, numSamples, numChannels);
}

void ZkPrePostEQ_I::processHighCut (float* const* channels, int numSamples, int numChannels, bool evenWhenOff) noexcept
{
    float frequency;
    if (highCutFrequency.take (frequency))
    {
        if (isHighCutOn())
        {
            // The glide's middle stage keeps its place in octaves; the octaves count from the target.
            const float target = usableFrequency (frequency);
            highCutMiddleOctaves += std::log2 (highCutTarget / target);
            highCutTarget = target;
        }
        else
            designHighCut (frequency);
    }

    if (! evenWhenOff && ! isHighCutOn())
        return;
    if (highCutCorner == highCutTarget && highCutMiddleOctaves == 0.0f)
        processChannelPair (highCutFilters, channels, numSamples, numChannels);
    else
        glideHighCut (channels, numSamples, numChannels);
}

void ZkPrePostEQ_I::glideHighCut (float* const* channels, int numSamples, int numChannels) noexcept
{
    const PresentChannels present (channels, numChannels);
    const float perSample = glideCoefficient ((float) (sampleRate * 0.001), kCornerGlideMs * 0.7f);
    for (int start = 0; start < numSamples; start += kCornerStep)
    {
        const int n = std::min (kCornerStep, numSamples - start);

        // The corner's next step, in octaves from the target through two one-poles in a row (as the chain's levels
        // glide, so its rate never jumps at the block edges); close enough, it lands on the target itself.
        const float fall = std::pow (perSample, (float) n);
        highCutMiddleOctaves *= fall;
        const float octaves = highCutMiddleOctaves + (std::log2 (highCutCorner / highCutTarget) - highCutMiddleOctaves) * fall;
        const bool arrived = std::abs (octaves) < 1.0e-4f && std::abs (highCutMiddleOctaves) < 1.0e-4f;
        highCutCorner = arrived ? highCutTarget : highCutTarget * std::exp2 (octaves);
        if (arrived)
            highCutMiddleOctaves = 0.0f;
        BiquadFilter next = highCutFilters[0];
        next.frequency = highCutCorner;
        next.updateCoefficients();

        // From the coefficients in use to the next ones in a straight line over the step.
        for (int c = 0; c < present.count; ++c)
        {
            auto& filter = highCutFilters[(size_t) present.index[c]];
            const float scale = 1.0f / (float) n;
            const float db0 = (next.b0 - filter.b0) * scale, db1 = (next.b1 - filter.b1) * scale,
                        db2 = (next.b2 - filter.b2) * scale, da1 = (next.a1 - filter.a1) * scale,
                        da2 = (next.a2 - filter.a2) * scale;
            float b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
            float z1 = filter.z1, z2 = filter.z2;
            float* x = present.samples[c] + start;
            for (int i = 0; i < n; ++i)
            {
                b0 += db0, b1 += db1, b2 += db2, a1 += da1, a2 += da2;
                const float y = b0 * x[i] + z1;
                z1 = b1 * x[i] - a1 * y + z2;
                z2 = b2 * x[i] - a2 * y;
                x[i] = y;
            }
            filter.keepState (z1, z2);
        }
        for (auto& filter : highCutFilters)
        {
            filter.frequency = next.frequency;
            filter.b0 = next.b0, filter.b1 = next.b1, filter.b2 = next.b2, filter.a1 = next.a1, filter.a2 = next.a2;
        }
    }
}
