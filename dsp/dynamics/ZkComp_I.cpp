#include "dsp/dynamics/ZkComp_I.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int kNumBreakpoints = 5;
constexpr float kPositions[kNumBreakpoints] = { 0.0f, 0.3f, 0.5f, 0.7f, 1.0f };
constexpr float kRatio[kNumBreakpoints] = { 1.03f, 3.2f, 5.6f, 16.0f, 300.0f };
constexpr float kAttackMs[kNumBreakpoints] = { 0.5f, 1.0f, 5.0f, 10.0f, 50.0f };
constexpr float kReleaseMs[kNumBreakpoints] = { 100.0f, 200.0f, 400.0f, 800.0f, 1000.0f };
constexpr float kThresholdDb[kNumBreakpoints] = { -6.5f, -12.0f, -25.0f, -35.5f, -50.0f };
constexpr float kMakeupDb[kNumBreakpoints] = { 0.0f, 0.0f, 4.0f, 13.0f, 25.0f };

// The knob only moves threshold and make-up; these columns are read at fixed positions
// (ratio 5.6, attack 30 ms, release 700 ms).
constexpr float kRatioPosition = 0.5f;
constexpr float kAttackPosition = 0.85f;
constexpr float kReleasePosition = 0.65f;

// Linear interpolation in a column; positions at or past the last breakpoint extrapolate the last segment.
float lookUp (const float* column, float x) noexcept
{
    int i = 1;
    while (i < kNumBreakpoints - 1 && ! (x < kPositions[i]))
        ++i;
    return column[i - 1] + (column[i] - column[i - 1]) * (x - kPositions[i - 1]) / (kPositions[i] - kPositions[i - 1]);
}

float onePoleCoefficient (float timeBase, float milliseconds) noexcept
{
    return milliseconds > 0.001f ? std::exp (timeBase / milliseconds) : 0.0f;
}

constexpr const char* kListenedIds[] = { ParamId::compCompression };
} // namespace

//==============================================================================
ZkComp_I::ZkComp_I()
{
    updateRatio (kRatioPosition);
    updateAttack (kAttackPosition);
    updateRelease (kReleasePosition);
    updateGains (controlPositionFor (compression.get()));
}

ZkComp_I::~ZkComp_I()
{
    detachParameterListener (boundState, this, kListenedIds);
}

void ZkComp_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isCompOn = rawParameter (state, ParamId::isCompOn);
    compCompression = rawParameter (state, ParamId::compCompression);

    attachParameterListener (boundState, state, this, kListenedIds);

    // Listeners hear only changes: take the value the tree holds now.
    compression.set (readParameter (compCompression, compression.get()));
}

void ZkComp_I::prepare (double sampleRate)
{
    if (! (sampleRate > 0.0))
        return;

    timeBase = (float) (-juce::MathConstants<double>::twoPi / (sampleRate * (double) 0.001f));

    compression.set (readParameter (compCompression, compression.get()));
    takePendingChanges();

    updateRatio (kRatioPosition);
    updateAttack (kAttackPosition);
    updateRelease (kReleasePosition);
}

void ZkComp_I::reset() noexcept
{
    envelope = { 0.0f, 0.0f };
}

void ZkComp_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::compCompression)
        compression.set (newValue);
}

void ZkComp_I::takePendingChanges() noexcept
{
    float value;
    if (compression.take (value))
        updateGains (controlPositionFor (value));
}

//==============================================================================
void ZkComp_I::updateRatio (float position) noexcept
{
    exponent = 1.0f / lookUp (kRatio, position) - 1.0f;
}

void ZkComp_I::updateAttack (float position) noexcept
{
    attackControl = position;
    attackCoefficient = onePoleCoefficient (timeBase, lookUp (kAttackMs, position));
}

void ZkComp_I::updateRelease (float position) noexcept
{
    releaseControl = position;
    releaseCoefficient = onePoleCoefficient (timeBase, lookUp (kReleaseMs, position));
}

void ZkComp_I::updateGains (float position) noexcept
{
    threshold = std::pow (10.0f, lookUp (kThresholdDb, position) * 0.05f);
    inverseThreshold = 1.0f / threshold;
    makeupGain = std::pow (10.0f, lookUp (kMakeupDb, position) * 0.05f);
}

//==============================================================================
double ZkComp_I::fastPower (double a, double b) noexcept
{
    const int e = (int) b;

    std::uint64_t bits;
    std::memcpy (&bits, &a, sizeof (bits));
    const auto high = (double) (std::int32_t) (std::uint32_t) (bits >> 32);

    // In double so that no input (a NaN with its sign bit set, say) can overflow the integer conversion.
    const double top = juce::jlimit (-2147483648.0, 2147483647.0, (b - e) * (high - 1072632447.0) + 1072632447.0);
    const auto topBits = (std::uint32_t) (std::int32_t) top;
    bits = (std::uint64_t) topBits << 32;

    double fraction;
    std::memcpy (&fraction, &bits, sizeof (fraction));

    // a^e by repeated squaring (e is 0 for every exponent between -1 and 0).
    double whole = 1.0;
    double base = e < 0 ? 1.0 / a : a;
    for (unsigned n = (unsigned) (e < 0 ? -e : e); n != 0; n >>= 1)
    {
        if ((n & 1u) != 0)
            whole *= base;
        base *= base;
    }

    return whole * fraction;
}

void ZkComp_I::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    takePendingChanges();

    if (! isOn() || numSamples <= 0 || channels == nullptr)
        return;

    const PresentChannels present (channels, numChannels);
    if (present.count == 2)
        runSides<2> (present, numSamples);
    else if (present.count == 1)
        runSides<1> (present, numSamples);
}

// Every channel in one sample loop, so the two envelopes' recursions overlap; each channel computes exactly
// what it computes alone.
template <int NumChannels>
void ZkComp_I::runSides (const PresentChannels& present, int numSamples) noexcept
{
    const float attack = attackCoefficient;
    const float release = releaseCoefficient;
    const float thresholdNow = threshold;
    const float inverse = inverseThreshold;
    const float makeup = makeupGain;
    const double power = exponent;

    float* samples[(size_t) NumChannels];
    float env[(size_t) NumChannels];
    for (int c = 0; c < NumChannels; ++c)
    {
        samples[c] = present.samples[c];
        env[c] = envelope[(size_t) present.index[c]];
    }

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < NumChannels; ++c)
        {
            const float a = std::abs (samples[c][i]);
            env[c] = a + (env[c] - a) * (a > env[c] ? attack : release);

            // Written as "at or above" so that a not-a-number envelope takes the cheap branch.
            float gain = makeup;
            if (env[c] >= thresholdNow)
                gain = makeup * (float) fastPower ((double) (env[c] * inverse), power);

            samples[c][i] *= gain;
        }

    // A not-a-number that got in would otherwise stay in the envelope for good.
    for (int c = 0; c < NumChannels; ++c)
        envelope[(size_t) present.index[c]] = std::isfinite (env[c]) ? env[c] : 0.0f;
}
