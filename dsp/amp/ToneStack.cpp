#include "dsp/amp/ToneStack.h"

#include "processor/Log.h"

#include <algorithm>
#include <cmath>

ToneStack::ToneStack (float trebleHz, float middleHz, float bassHz,
                      float trebleDb, float middleDb, float bassDb, float volumeDb)
    : trebleFrequency (trebleHz), middleFrequency (middleHz), bassFrequency (bassHz),
      trebleOffset (trebleDb), middleOffset (middleDb), bassOffset (bassDb), volumeOffset (volumeDb)
{
    setTreble (0.0f);
    setMiddle (0.0f);
    setBass (0.0f);
    setVolume (0.0f);
    applyPendingChanges();
    for (auto& v : volume)
        v.current = v.target;
}

// Stores a level for the audio thread, which redesigns at its next block, and logs the setter's line.
void ToneStack::publishLevel (std::atomic<float>& level, float decibels, const char* logFormat, float offset)
{
    if (isLoggingAllowedOnThisThread())
        logToConsole (0, logFormat, decibels, offset);
    level.store (decibels, std::memory_order_relaxed);
    redesignRequest.request();
}

void ToneStack::setBass (float decibels)
{
    publishLevel (bassLevel, decibels, "Setting Amp Bass Level: %.2f dB (%.2f dB offset)", bassOffset);
}

void ToneStack::setMiddle (float decibels)
{
    publishLevel (middleLevel, decibels, "Setting Amp Middle Level: %.2f dB (%.2f dB offset)", middleOffset);
}

void ToneStack::setTreble (float decibels)
{
    publishLevel (trebleLevel, decibels, "Setting Amp Treble Level: %.2f dB (%.2f dB offset)", trebleOffset);
}

void ToneStack::setVolume (float decibels)
{
    publishLevel (volumeLevel, decibels, "Setting Amp Volume: %.2f dB (%.2f dB offset)", volumeOffset);
}

void ToneStack::designAll() noexcept
{
    const float bass = bassLevel.load (std::memory_order_relaxed) + bassOffset;
    const float middle = middleLevel.load (std::memory_order_relaxed) + middleOffset;
    const float treble = trebleLevel.load (std::memory_order_relaxed) + trebleOffset;
    const float volumeTarget = std::pow (10.0f, (volumeLevel.load (std::memory_order_relaxed) + volumeOffset) * 0.05f);

    for (size_t side = 0; side < 2; ++side)
    {
        auto& b = bassFilters[side];
        b.type = FirstOrderFilter::lowShelf;
        b.frequency = bassFrequency;
        b.q = 0.707f;
        b.gainDb = bass;
        b.updateCoefficients();

        auto& m = middleFilters[side];
        m.type = BiquadFilter::peak;
        m.frequency = middleFrequency;
        m.gainDb = middle;
        m.q = (std::abs (middle) + 9.0f) * 0.8f / 18.0f + 0.8f; // wider boosts and cuts near 0 dB, narrower at the extremes
        m.updateCoefficients();

        auto& t = trebleFilters[side];
        t.type = FirstOrderFilter::highShelf;
        t.frequency = trebleFrequency;
        t.q = 0.707f;
        t.gainDb = treble;
        t.updateCoefficients();

        volume[side].target = volumeTarget;
    }
}

void ToneStack::applyPendingChanges() noexcept
{
    if (redesignRequest.take())
        designAll();
}

void ToneStack::prepare (double sampleRate) noexcept
{
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const float twoPiOverFs = (float) (6.283185307179586 / fs);

    for (auto& v : volume)
    {
        v.samplesPerMs = (float) (fs * 0.001);
        v.coefficient = std::pow (0.01f, 1.0f / (v.samplesPerMs * 50.0f)); // a step falls to 1 % in 50 ms
    }

    for (size_t side = 0; side < 2; ++side)
    {
        bassFilters[side].twoPiOverFs = twoPiOverFs;
        trebleFilters[side].twoPiOverFs = twoPiOverFs;
        middleFilters[side].twoPiOverFs = twoPiOverFs;
    }

    redesignRequest.discard();
    designAll();
}

void ToneStack::reset() noexcept
{
    applyPendingChanges();
    for (size_t side = 0; side < 2; ++side)
    {
        bassFilters[side].clearState();
        trebleFilters[side].clearState();
        middleFilters[side].clearState();
        volume[side].current = volume[side].target;
    }
}

void ToneStack::processPreModel (float* const* channels, int numSamples, int numChannels) noexcept
{
    applyPendingChanges();
    if (channels == nullptr || numSamples <= 0)
        return;

    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        if (channels[c] == nullptr)
            continue;
        bassFilters[(size_t) c].process (channels[c], numSamples);
        middleFilters[(size_t) c].process (channels[c], numSamples);
    }
}

void ToneStack::processPostModel (float* const* channels, int numSamples, int numChannels) noexcept
{
    if (channels == nullptr || numSamples <= 0)
        return;

    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        float* samples = channels[c];
        if (samples == nullptr)
            continue;
        trebleFilters[(size_t) c].process (samples, numSamples);

        auto& v = volume[(size_t) c];
        float current = v.current;
        const float target = v.target, coefficient = v.coefficient;
        for (int i = 0; i < numSamples; ++i)
        {
            current = target + (current - target) * coefficient;
            samples[i] *= current;
        }
        v.current = current;
    }
}
