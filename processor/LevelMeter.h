#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// The sample with its sign flipped when it is below zero (so -0 and not-a-number keep theirs), without a
// branch on the sign: a signal's sign is no pattern a branch predictor can follow.
inline float magnitudeOf (float sample) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    bits ^= (std::uint32_t) (sample < 0.0f) << 31;
    std::memcpy (&sample, &bits, sizeof (bits));
    return sample;
}

// One step of the peak follower shared by the meters and the limiter: jumps up with the attack
// coefficient, falls back with the release coefficient. Attacks are rare: the branch keeps the choice of
// coefficient out of the envelope's chain.
inline float followPeak (float envelope, float sample, float attackCoefficient, float releaseCoefficient) noexcept
{
    const float magnitude = magnitudeOf (sample);
    if (__builtin_expect (magnitude > envelope, 0))
        return magnitude + (envelope - magnitude) * attackCoefficient;
    return magnitude + (envelope - magnitude) * releaseCoefficient;
}

// Peak follower with attack and release times in milliseconds.
class LevelMeter
{
public:
    void setAttack (float ms) noexcept;
    void setRelease (float ms) noexcept;
    void step (const float* samples, int numSamples) noexcept;
    // Steps two meters over their own channels in one loop: the two followers' chains overlap.
    static void stepPair (LevelMeter& left, LevelMeter& right, const float* leftSamples, const float* rightSamples,
                          int numSamples) noexcept;

    float coefficientBase = -6.2831853f / 48.0f;
    float attackMs = 0.0f;
    float releaseMs = 3000.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float level = 0.0f;
};

// Input (0 left, 1 right) and output (2 left, 3 right) meters. The processor feeds it twice per block,
// input pair first, and the editor reads the published levels from the message thread.
class LevelMeterBank
{
public:
    LevelMeterBank();

    void prepare (double sampleRate) noexcept;
    void process (float* const* channels, int numSamples, int numChannels) noexcept;
    void reset() noexcept;

    float getLevel (int index) const noexcept { return levels[index].load (std::memory_order_relaxed); }

    LevelMeter meters[4];
    std::atomic<float> levels[4] {};
    bool inputPairNext = true;
};

// Keeps the standalone program's output under a fixed ceiling, following a smoothed peak envelope
// (1 ms attack, 300 ms release).
class OutputLimiter
{
public:
    OutputLimiter();

    void prepare (double sampleRate) noexcept;
    void updateCoefficients() noexcept;
    void process (float* const* channels, int numSamples, int numChannels) noexcept;
    void reset() noexcept { envelope[0] = envelope[1] = 0.0f; }

    float samplesPerMs = 48.0f;
    float attackMs = 1.0f;
    float releaseMs = 300.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float envelope[2] {};
    float ceiling = 0.0f;
};
