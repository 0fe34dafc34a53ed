#include "dsp/dynamics/ZkComp_I.h"

#include <algorithm>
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

// What the gain computer takes, in dB, from a note above the threshold for each dB the threshold comes down.
float lossPerThresholdDb() noexcept
{
    return 1.0f - 1.0f / lookUp (kRatio, kRatioPosition);
}

// The gain in dB (apart from the note's own level) that a note well above the threshold gets at a position.
float loudNoteGainDb (float x) noexcept
{
    return lookUp (kMakeupDb, x) + lossPerThresholdDb() * lookUp (kThresholdDb, x);
}

// The make-up column as the knob gives it. Where the make-up rises while the threshold's drop still takes more
// from a loud note than the make-up gives back (between 0.3 and 0.5), a note near the threshold gets the make-up
// without yet losing anything, and swells by up to 2.5 dB in mid-travel above the levels at both ends. So the
// make-up is held back by whatever a loud note has still to lose further up the knob: it stays at 0 dB until the
// threshold has come down to about -20 dB, then rises as fast as the compression takes, and meets the column at
// 0.5. Every note's level then only falls and then rises along the knob, never peaks between two settings.
float makeupDbAt (float x) noexcept
{
    float lowestAhead = loudNoteGainDb (x);
    for (const float position : kPositions)
        if (position > x)
            lowestAhead = std::min (lowestAhead, loudNoteGainDb (position));
    return std::max (0.0f, lookUp (kMakeupDb, x) - (loudNoteGainDb (x) - lowestAhead));
}

float onePoleCoefficient (float timeBase, float milliseconds) noexcept
{
    return milliseconds > 0.001f ? std::exp (timeBase / milliseconds) : 0.0f;
}

constexpr const char* kListenedIds[] = { ParamId::compCompression };

typedef float Floats __attribute__ ((vector_size (16)));
typedef double Doubles __attribute__ ((vector_size (16)));
typedef int Ints __attribute__ ((vector_size (16)));

// Two samples scaled by the gains their envelopes call for, each with its own threshold, reciprocal and make-up
// gain: fastPower's steps for an exponent with no whole part, lane by lane in vector registers (no trip through
// the integer registers), so each lane gets the one-sample result bit for bit. Lanes below the threshold (or not
// a number) take the make-up gain alone.
void applyGainPair (float* x, const float* env, const float* threshold, const float* inverse, const float* makeup,
                    double power) noexcept
{
    constexpr double one = 1072632447.0;
    const Floats e = { env[0], env[1], 0.0f, 0.0f };
    const Floats thresholds = { threshold[0], threshold[1], 0.0f, 0.0f };
    const Floats inverses = { inverse[0], inverse[1], 0.0f, 0.0f };
    const Floats makeups = { makeup[0], makeup[1], 0.0f, 0.0f };
    const Doubles a = __builtin_ia32_cvtps2pd (e * inverses);

    // The high word of each double, read as a signed integer.
    const Ints words = (Ints) a;
    const Doubles high = __builtin_ia32_cvtdq2pd (__builtin_shufflevector (words, words, 1, 3, 1, 3));
    Doubles top = power * (high - one) + one;
    top = top < -2147483648.0 ? Doubles {} - 2147483648.0 : top;
    top = 2147483647.0 < top ? Doubles {} + 2147483647.0 : top;

    // Back as the high words of doubles whose low words are zero.
    const Ints topWords = __builtin_ia32_cvttpd2dq (top);
    const Doubles fraction = (Doubles) __builtin_shufflevector (topWords, Ints {}, 4, 0, 4, 1);
    const Floats compressed = makeups * __builtin_ia32_cvtpd2ps (fraction);

    const Floats gain = e >= thresholds ? compressed : makeups;
    x[0] *= gain[0];
    x[1] *= gain[1];
}
} // namespace

//==============================================================================
ZkComp_I::ZkComp_I()
{
    updateRatio (kRatioPosition);
    updateAttack (kAttackPosition);
    updateRelease (kReleasePosition);
    updateGains (controlPositionFor (compression.get()));
    settleGains();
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
    makeupGlide.prepare (sampleRate);
    inverseThresholdGlide.prepare (sampleRate);
    settleGains();
}

void ZkComp_I::reset() noexcept
{
    envelope = { 0.0f, 0.0f };
    takePendingChanges();
    settleGains();
}

void ZkComp_I::settleGains() noexcept
{
    makeupGlide.setTarget (makeupGain);
    inverseThresholdGlide.setTarget (inverseThreshold);
    makeupGlide.settle();
    inverseThresholdGlide.settle();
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
    makeupGain = std::pow (10.0f, makeupDbAt (position) * 0.05f);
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
    if (isOn())
        processSwitchedIn (channels, numSamples, numChannels);
    else
        takePendingChanges();
}

void ZkComp_I::startEnvelopes (const float* const* channels, int numSamples, int numChannels) noexcept
{
    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
        if (channels[c] != nullptr && numSamples > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (channels[c], numSamples);
            envelope[(size_t) c] = juce::jmax (range.getEnd(), -range.getStart());
        }
}

void ZkComp_I::processSwitchedIn (float* const* channels, int numSamples, int numChannels) noexcept
{
    takePendingChanges();

    if (numSamples <= 0 || channels == nullptr)
        return;

    const PresentChannels present (channels, numChannels);
    if (present.count == 2)
        runSides<2> (present, numSamples);
    else if (present.count == 1)
        runSides<1> (present, numSamples);
}

// The envelopes first, every channel in one sample loop so that their recursions overlap, a chunk at a time;
// then the chunk's gains two samples at a time in vector registers. Each sample gets exactly what the
// one-sample form gives.
template <int NumChannels>
void ZkComp_I::runSides (const PresentChannels& present, int numSamples) noexcept
{
    const float attack = attackCoefficient;
    const float release = releaseCoefficient;
    const double power = exponent;
    makeupGlide.setTarget (makeupGain);
    inverseThresholdGlide.setTarget (inverseThreshold);

    // The chunk's thresholds, reciprocals and make-up gains: held, or gliding sample by sample.
    float thresholds[kChunk], inverses[kChunk], makeups[kChunk];
    auto holdGains = [&]
    {
        std::fill (thresholds, thresholds + kChunk, threshold);
        std::fill (inverses, inverses + kChunk, inverseThreshold);
        std::fill (makeups, makeups + kChunk, makeupGain);
    };
    bool held = ! makeupGlide.isGliding() && ! inverseThresholdGlide.isGliding();
    if (held)
        holdGains();
    // The pair form has no whole part of the exponent to raise to (every ratio of the table is above 1).
    const bool pairs = (int) power == 0;

    float* samples[(size_t) NumChannels];
    float env[(size_t) NumChannels];
    for (int c = 0; c < NumChannels; ++c)
    {
        samples[c] = present.samples[c];
        env[c] = envelope[(size_t) present.index[c]];
    }

    float envelopes[(size_t) NumChannels][kChunk];
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = numSamples - start < kChunk ? numSamples - start : kChunk;
        if (! held)
        {
            makeupGlide.fill (makeups, n);
            inverseThresholdGlide.fill (inverses, n);
            for (int i = 0; i < n; ++i)
                thresholds[i] = 1.0f / inverses[i];
            held = ! makeupGlide.isGliding() && ! inverseThresholdGlide.isGliding();
            if (held && n == kChunk)
                holdGains();
        }

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < NumChannels; ++c)
            {
                const float a = std::abs (samples[c][start + i]);
                env[c] = a + (env[c] - a) * (a > env[c] ? attack : release);
                envelopes[c][i] = env[c];
            }

        for (int c = 0; c < NumChannels; ++c)
        {
            float* x = samples[c] + start;
            const int paired = pairs ? n & ~1 : 0;
            for (int i = 0; i < paired; i += 2)
                applyGainPair (x + i, envelopes[c] + i, thresholds + i, inverses + i, makeups + i, power);
            for (int i = paired; i < n; ++i)
            {
                // Written as "at or above" so that a not-a-number envelope takes the cheap branch.
                float gain = makeups[i];
                if (envelopes[c][i] >= thresholds[i])
                    gain = makeups[i] * (float) fastPower ((double) (envelopes[c][i] * inverses[i]), power);
                x[i] *= gain;
            }
        }
    }

    // A not-a-number that got in would otherwise stay in the envelope for good.
    for (int c = 0; c < NumChannels; ++c)
        envelope[(size_t) present.index[c]] = std::isfinite (env[c]) ? env[c] : 0.0f;
}
