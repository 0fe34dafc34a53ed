#include "dsp/headphones/HeadphoneEq.h"

#include <algorithm>
#include <cmath>

namespace
{
// Above this fraction of the sample rate a cookbook band wraps past Nyquist and can turn unstable
// (a 10 kHz shelf on a 16 kHz headset): such bands are left out rather than distorted.
constexpr double highestBandFraction = 0.45;
} // namespace

HeadphoneModel::HeadphoneModel (std::string brandName, std::string modelName, std::initializer_list<Band> bandList)
    : brand (std::move (brandName)), model (std::move (modelName))
{
    jassert (bandList.size() == (size_t) numBands);
    int k = 0;
    for (const auto& band : bandList)
    {
        if (k == numBands)
            break;
        frequencyHz[k] = band.frequencyHz;
        q[k] = band.q;
        gainDb[k] = band.gainDb;
        ++k;
    }
}

//==============================================================================
HeadphoneEq::HeadphoneEq()
    : models (headphoneModelTable())
{
    selectModel (0);
}

void HeadphoneEq::prepare (double newSampleRate)
{
    const std::lock_guard<std::mutex> lock (designLock);
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    twoPiOverFs = twoPiOver (sampleRate);
    redesignAndPublish();
}

void HeadphoneEq::reset()
{
    for (auto& channel : bands)
        for (auto& band : channel)
            band.clearState();
}

void HeadphoneEq::process (float* const* channels, int numSamples, int numChannels)
{
    if (! isEnabled() || channels == nullptr || numSamples <= 0)
        return;

    pickUpNewDesign();

    const PresentChannels present (channels, numChannels);
    if (present.count == 2)
        runActiveBands<2> (present, numSamples);
    else if (present.count == 1)
        runActiveBands<1> (present, numSamples);
}

// Each band computes exactly what BiquadFilter::process computes, sample by sample, with the histories
// flushed at the end of the block: the result is bit for bit that of one pass per band.
template <int NumChannels>
void HeadphoneEq::runActiveBands (const PresentChannels& present, int numSamples) noexcept
{
    const int n = numActiveBands;
    BiquadFilter design[numBands];
    float s1[(size_t) NumChannels][numBands], s2[(size_t) NumChannels][numBands];
    float* samples[(size_t) NumChannels];
    for (int j = 0; j < n; ++j)
        design[j] = bands[0][activeBands[(size_t) j]];
    for (int c = 0; c < NumChannels; ++c)
    {
        samples[c] = present.samples[c];
        for (int j = 0; j < n; ++j)
        {
            const auto& band = bands[present.index[c]][activeBands[(size_t) j]];
            s1[c][j] = band.z1;
            s2[c][j] = band.z2;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float x[(size_t) NumChannels];
        for (int c = 0; c < NumChannels; ++c)
            x[c] = samples[c][i];

        for (int j = 0; j < n; ++j)
            for (int c = 0; c < NumChannels; ++c)
                x[c] = design[j].step (x[c], s1[c][j], s2[c][j]);

        for (int c = 0; c < NumChannels; ++c)
            samples[c][i] = x[c];
    }

    for (int c = 0; c < NumChannels; ++c)
        for (int j = 0; j < n; ++j)
        {
            auto& band = bands[present.index[c]][activeBands[(size_t) j]];
            band.z1 = flushTiny (s1[c][j]);
            band.z2 = flushTiny (s2[c][j]);
        }
}

void HeadphoneEq::selectModel (int index)
{
    const std::lock_guard<std::mutex> lock (designLock);

    if (index <= 0 || index >= (int) models.size())
    {
        // "NONE": the correction stops; the bands keep their design for a later model.
        enabled.store (false, std::memory_order_release);
        selectedModel.store (0, std::memory_order_relaxed);
        return;
    }

    designFromModel (models[(size_t) index]);
    redesignAndPublish();
    selectedModel.store (index, std::memory_order_relaxed);
    enabled.store (true, std::memory_order_release);
}

void HeadphoneEq::selectModelByName (const juce::String& name)
{
    const std::string wanted = name.toStdString();
    for (size_t i = 0; i < models.size(); ++i)
        if (models[i].model == wanted)
        {
            selectModel ((int) i);
            return;
        }

    const std::lock_guard<std::mutex> lock (designLock);
    enabled.store (false, std::memory_order_release);
    selectedModel.store (0, std::memory_order_relaxed);
}

juce::String HeadphoneEq::getSelectedModelName() const
{
    const int index = juce::jlimit (0, (int) models.size() - 1, getSelectedModel());
    return juce::String::fromUTF8 (models[(size_t) index].model.c_str());
}

BiquadFilter HeadphoneEq::getDesignedBand (int band) const
{
    const std::lock_guard<std::mutex> lock (designLock);
    return latestDesign.bands[(size_t) juce::jlimit (0, numBands - 1, band)];
}

bool HeadphoneEq::isBandBypassed (int band) const
{
    const std::lock_guard<std::mutex> lock (designLock);
    return latestDesign.bypassed[(size_t) juce::jlimit (0, numBands - 1, band)];
}

//==============================================================================
void HeadphoneEq::designFromModel (const HeadphoneModel& model)
{
    for (int k = 0; k < numBands; ++k)
    {
        auto& band = latestDesign.bands[(size_t) k];
        band.frequency = model.frequencyHz[k];
        band.gainDb = model.gainDb[k];
        band.q = model.q[k];
        band.type = k == 0               ? BiquadFilter::lowShelf
                  : k == numBands - 1    ? BiquadFilter::highShelf
                                         : BiquadFilter::peak;
    }
}

void HeadphoneEq::redesignAndPublish()
{
    const double highestFrequency = highestBandFraction * sampleRate;
    for (int k = 0; k < numBands; ++k)
    {
        auto& band = latestDesign.bands[(size_t) k];
        band.twoPiOverFs = twoPiOverFs;
        band.updateCoefficients();
        latestDesign.bypassed[(size_t) k] = (double) band.frequency >= highestFrequency;
    }

    designs.back() = latestDesign;
    designs.publish();
}

void HeadphoneEq::pickUpNewDesign() noexcept
{
    if (! designs.takeFresh())
        return;

    const Design& design = designs.front();

    // New coefficients, running state kept: a change of model continues from the current histories.
    for (auto& channel : bands)
        for (int k = 0; k < numBands; ++k)
        {
            const auto& source = design.bands[(size_t) k];
            auto& band = channel[k];
            band.twoPiOverFs = source.twoPiOverFs;
            band.frequency = source.frequency;
            band.gainDb = source.gainDb;
            band.q = source.q;
            band.type = source.type;
            band.a1 = source.a1;
            band.a2 = source.a2;
            band.b0 = source.b0;
            band.b1 = source.b1;
            band.b2 = source.b2;
            if (design.bypassed[(size_t) k])
                band.clearState(); // a band that comes back at another rate starts from silence
        }

    numActiveBands = 0;
    for (int k = 0; k < numBands; ++k)
        if (! design.bypassed[(size_t) k])
            activeBands[(size_t) numActiveBands++] = k;
}
