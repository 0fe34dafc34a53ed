#include "dsp/dynamics/ZkPrePostEQ_I.h"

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
    design (highCutFilters, BiquadFilter::lowPass, usableFrequency (frequency));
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
        designHighCut (frequency);

    if (evenWhenOff || isHighCutOn())
        processChannelPair (highCutFilters, channels, numSamples, numChannels);
}
