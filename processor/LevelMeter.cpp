/*
 * Peak followers for the level meters and the output limiter, with the coefficients that drive
 * them. A bank of four LevelMeters is prepared with the sample rate, then fed the input pair and
 * output pair in turn, and publishes each meter's level through an atomic for the editor.
 * OutputLimiter runs the same follower on each channel and scales the samples whose envelope
 * passes its ceiling.
 */
#include "processor/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
float meterCoefficient (float base, float ms) noexcept
{
    // A time of zero gives 0, so the follower jumps straight to each new peak; at 48 kHz base is
    // -2π/48 ≈ -0.1309, and 3000 ms gives exp(-0.1309/3000) ≈ 0.99996 per sample.
    return ms > 1.0e-12f ? std::exp (base / ms) : 0.0f;
}

// Coefficient with which an envelope covers 99 % of a step in the given time.
float limiterCoefficient (float ms, float samplesPerMs) noexcept
{
    // At 48 samples per ms, 1 ms gives 0.01^(1/48) ≈ 0.909, so after 48 samples 1 % of the step
    // remains.
    return ms > 0.0f ? std::pow (0.01f, 1.0f / (ms * samplesPerMs)) : 0.0f;
}
} // namespace

void LevelMeter::setAttack (float ms) noexcept
{
    attackMs = std::clamp (ms, 0.0f, 10000.0f);
    attackCoefficient = meterCoefficient (coefficientBase, attackMs);
}

void LevelMeter::setRelease (float ms) noexcept
{
    releaseMs = std::clamp (ms, 0.0f, 10000.0f);
    releaseCoefficient = meterCoefficient (coefficientBase, releaseMs);
}

void LevelMeter::step (const float* samples, int numSamples) noexcept
{
    float e = level;
    for (int i = 0; i < numSamples; ++i)
        e = followPeak (e, samples[i], attackCoefficient, releaseCoefficient);
    level = e;
}

void LevelMeter::stepPair (LevelMeter& left, LevelMeter& right, const float* leftSamples, const float* rightSamples,
                           int numSamples) noexcept
{
    float l = left.level, r = right.level;
    const float leftAttack = left.attackCoefficient, leftRelease = left.releaseCoefficient;
    const float rightAttack = right.attackCoefficient, rightRelease = right.releaseCoefficient;
    for (int i = 0; i < numSamples; ++i)
    {
        l = followPeak (l, leftSamples[i], leftAttack, leftRelease);
        r = followPeak (r, rightSamples[i], rightAttack, rightRelease);
    }
    left.level = l;
    right.level = r;
}

LevelMeterBank::LevelMeterBank()
{
    for (auto& meter : meters)
    {
        meter.coefficientBase = -6.2831853f / 48.0f;
        meter.level = 0.0f;
        meter.setAttack (0.0f);
        meter.setRelease (3000.0f);
    }
}

void LevelMeterBank::prepare (double sampleRate) noexcept
{
    for (auto& meter : meters)
    {
        // Base is -2π divided by samples per millisecond; the stored times are applied again so
        // the coefficients follow the new rate.
        meter.coefficientBase = (float) (-6.283185307179586 / (sampleRate * 0.001));
        meter.setAttack (meter.attackMs);
        meter.setRelease (meter.releaseMs);
    }
}

void LevelMeterBank::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    // Calls alternate between the input pair (0, 1) and the output pair (2, 3), so the caller must
    // make exactly two calls per block, input first.
    const int k = inputPairNext ? 0 : 2;

    if (numChannels == 2)
    {
        LevelMeter::stepPair (meters[k], meters[k + 1], channels[0], channels[1], numSamples);
        levels[k].store (meters[k].level, std::memory_order_relaxed);
        levels[k + 1].store (meters[k + 1].level, std::memory_order_relaxed);
    }
    else
    {
        // Any channel count but two meters only the first channel and publishes that level for
        // both sides; the right meter's own level stays as it was.
        meters[k].step (channels[0], numSamples);
        levels[k].store (meters[k].level, std::memory_order_relaxed);
        levels[k + 1].store (levels[k].load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    inputPairNext = ! inputPairNext;
}

void LevelMeterBank::reset() noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        meters[i].level = 0.0f;
        levels[i].store (0.0f, std::memory_order_relaxed);
    }
}

OutputLimiter::OutputLimiter()
{
    updateCoefficients();
    // Ceiling 10^-0.01 ≈ 0.977 (about -0.2 dB), with coefficients for 48 kHz until prepare runs.
    ceiling = std::pow (10.0f, -0.01f);
}

void OutputLimiter::prepare (double sampleRate) noexcept
{
    samplesPerMs = (float) (sampleRate * 0.001);
    updateCoefficients();
    // Once prepared, the ceiling is 10^-0.025 ≈ 0.944 (about -0.5 dB).
    ceiling = std::pow (10.0f, -0.025f);
}

void OutputLimiter::updateCoefficients() noexcept
{
    attackCoefficient = limiterCoefficient (attackMs, samplesPerMs);
    releaseCoefficient = limiterCoefficient (releaseMs, samplesPerMs);
}

void OutputLimiter::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        float e = envelope[c];
        float* samples = channels[c];
        for (int i = 0; i < numSamples; ++i)
        {
            // The envelope follows the unscaled input. Above the ceiling the sample is scaled by
            // ceiling / e: e = 1.2 with a ceiling of 0.944 gives 0.787. Only the first two
            // channels are processed.
            e = followPeak (e, samples[i], attackCoefficient, releaseCoefficient);
            if (e > ceiling)
                samples[i] *= ceiling / e;
        }
        envelope[c] = e;
    }
}
