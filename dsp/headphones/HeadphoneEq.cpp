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
    : brand (std::move (brandName))
    , model (std::move (modelName))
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
        runActiveBandsInLanes (present, numSamples);
    else if (present.count == 1)
        runActiveBands (present.samples[0], present.index[0], numSamples);
}

// One channel: each band computes exactly what BiquadFilter::process computes, sample by sample, with the
// histories flushed at the end of the block, so the result is bit for bit that of one pass per band; the
// bands' recursions overlap instead of running one after the other.
void HeadphoneEq::runActiveBands (float* samples, int channel, int numSamples) noexcept
{
    const int n = numActiveBands;
    BiquadFilter design[numBands];
    float s1[numBands], s2[numBands];
    for (int j = 0; j < n; ++j)
    {
        design[j] = bands[channel][activeBands[(size_t) j]];
        s1[j] = design[j].z1;
        s2[j] = design[j].z2;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float x = samples[i];
        for (int j = 0; j < n; ++j)
            x = design[j].step (x, s1[j], s2[j]);
        samples[i] = x;
    }

    for (int j = 0; j < n; ++j)
    {
        auto& band = bands[channel][activeBands[(size_t) j]];
        band.z1 = flushTiny (s1[j]);
        band.z2 = flushTiny (s2[j]);
    }
}

// The two channels side by side in the lanes of one vector register: per lane the same IEEE operations as
// runActiveBands, so again bit for bit one pass per band, with half the instructions of two channels in turn.
void HeadphoneEq::runActiveBandsInLanes (const PresentChannels& present, int numSamples) noexcept
{
    using Lanes = float __attribute__ ((vector_size (16)));
    const int n = numActiveBands;
    Lanes b0[numBands], b1[numBands], b2[numBands], a1[numBands], a2[numBands], s1[numBands], s2[numBands];
    for (int j = 0; j < n; ++j)
    {
        const auto& left = bands[present.index[0]][activeBands[(size_t) j]];
        const auto& right = bands[present.index[1]][activeBands[(size_t) j]];
        b0[j] = Lanes { left.b0, left.b0, left.b0, left.b0 };
        b1[j] = Lanes { left.b1, left.b1, left.b1, left.b1 };
        b2[j] = Lanes { left.b2, left.b2, left.b2, left.b2 };
        a1[j] = Lanes { left.a1, left.a1, left.a1, left.a1 };
        a2[j] = Lanes { left.a2, left.a2, left.a2, left.a2 };
        s1[j] = Lanes { left.z1, right.z1, 0.0f, 0.0f };
        s2[j] = Lanes { left.z2, right.z2, 0.0f, 0.0f };
    }

    float* const left = present.samples[0];
    float* const right = present.samples[1];
    for (int i = 0; i < numSamples; ++i)
    {
        Lanes x { left[i], right[i], 0.0f, 0.0f };
        for (int j = 0; j < n; ++j)
        {
            const Lanes y = b0[j] * x + s1[j];
            s1[j] = b1[j] * x - a1[j] * y + s2[j];
            s2[j] = b2[j] * x - a2[j] * y;
            x = y;
        }
        left[i] = x[0];
        right[i] = x[1];
    }

    for (int j = 0; j < n; ++j)
        for (int c = 0; c < 2; ++c)
        {
            auto& band = bands[present.index[c]][activeBands[(size_t) j]];
            band.z1 = flushTiny (s1[j][c]);
            band.z2 = flushTiny (s2[j][c]);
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
        band.type = k == 0 ? BiquadFilter::lowShelf : k == numBands - 1 ? BiquadFilter::highShelf : BiquadFilter::peak;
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
