#include "dsp/dynamiccontrol/DynamicControlAnalyser.h"

#include "dsp/filters/BiquadFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
// The longest windows the smoothing control reaches, in seconds; the histories hold that much at any rate.
constexpr double kLongestShortWindowSeconds = 0.55;
constexpr double kLongestLongWindowSeconds = 1.8;

// Below this level in both bands (silence, or a note dying away) the lead flag keeps its value.
constexpr double kLevelFloor = 0.01;

// The low and the high band side by side in the lanes of one vector register (the other two lanes idle): per
// lane the same IEEE operations as one band's own direct form I section, so bit for bit the same, and the local
// state stays in registers (the history stores would make a member's state reload every sample).
using BandLanes = float __attribute__ ((vector_size (16)));

struct BandCoefficients
{
    BandCoefficients (const DynamicControlAnalyser::Coefficients& low, const DynamicControlAnalyser::Coefficients& high)
        : b0 { low.b0, high.b0, 0.0f, 0.0f }
        , b1 { low.b1, high.b1, 0.0f, 0.0f }
        , b2 { low.b2, high.b2, 0.0f, 0.0f }
        , a1 { low.a1, high.a1, 0.0f, 0.0f }
        , a2 { low.a2, high.a2, 0.0f, 0.0f }
    {
    }
    BandLanes b0, b1, b2, a1, a2;
};

struct BandSection
{
    BandLanes process (const BandCoefficients& k, BandLanes x) noexcept
    {
        const BandLanes y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    BandLanes x1, x2, y1, y2;
};

float unitRange (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

DynamicControlAnalyser::Coefficients designSection (int type, float frequency, float twoPiOverFs) noexcept
{
    BiquadFilter design;
    design.twoPiOverFs = twoPiOverFs;
    design.frequency = frequency;
    design.gainDb = 0.0f;
    design.q = 0.707f;
    design.type = type;
    design.updateCoefficients();
    return { design.b0, design.b1, design.b2, design.a1, design.a2 };
}

int windowLength (double seconds, double sampleRate, int capacity) noexcept
{
    const auto length = (long) std::lround (seconds * sampleRate);
    return (int) std::clamp (length, 1L, (long) capacity);
}

// Takes the entries a shrinking window leaves behind out of its sum, so the sum stays the sum of the window.
void dropBeyond (std::vector<float>& history, double& sum, int newLength, int oldLength) noexcept
{
    const int end = std::min (oldLength, (int) history.size());
    for (int i = newLength; i < end; ++i)
    {
        sum -= (double) history[(size_t) i];
        history[(size_t) i] = 0.0f;
    }
}

// Gives the entries a growing window takes in the window's mean, so the level it measures does not jump
// (zeros there would pull leadAmount toward rhythm until the window has filled again).
void fillGrowth (std::vector<float>& history, double& sum, int oldLength, int newLength) noexcept
{
    const int end = std::min (newLength, (int) history.size());
    if (oldLength <= 0 || end <= oldLength)
        return;

    const auto mean = (float) (sum / oldLength);
    for (int i = oldLength; i < end; ++i)
    {
        history[(size_t) i] = mean;
        sum += (double) mean;
    }
}
} // namespace

//==============================================================================
DynamicControlAnalyser::DynamicControlAnalyser()
{
    prepare (48000.0);
}

void DynamicControlAnalyser::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    twoPiOverFs = twoPiOver (sampleRate);

    const auto shortCapacity = (size_t) std::ceil (kLongestShortWindowSeconds * sampleRate) + 1;
    const auto longCapacity = (size_t) std::ceil (kLongestLongWindowSeconds * sampleRate) + 1;
    lowHistory.assign (shortCapacity, 0.0f);
    highHistory.assign (shortCapacity, 0.0f);
    flagHistory.assign (longCapacity, 0.0f);
    shortWindow = longWindow = 1;
    shortIndex = longIndex = 0;
    lowSum = highSum = flagSum = 0.0;

    float unused;
    pendingBalance.take (unused);
    pendingSmoothing.take (unused);
    setBalance (pendingBalance.get());
    setSmoothing (pendingSmoothing.get());
    reset();
}

void DynamicControlAnalyser::setBalance (float balance) noexcept
{
    const float x = unitRange (balance);
    crossoverFrequency = 700.0f - 200.0f * x;
    lowPass = designSection (BiquadFilter::lowPass, crossoverFrequency, twoPiOverFs);
    highPass = designSection (BiquadFilter::highPass, crossoverFrequency, twoPiOverFs);
    highWeight = 1.5f * x + 2.0f;
}

void DynamicControlAnalyser::setSmoothing (float smoothing) noexcept
{
    // Rounded, not truncated: 0.45 s and 1.05 s at 48 kHz are 21600 and 50400 samples, not one less.
    const double x = unitRange (smoothing);
    const int newShort = windowLength (0.2 * x + 0.35, sampleRate, (int) lowHistory.size());
    const int newLong = windowLength (1.5 * x + 0.3, sampleRate, (int) flagHistory.size());

    dropBeyond (lowHistory, lowSum, newShort, shortWindow);
    dropBeyond (highHistory, highSum, newShort, shortWindow);
    dropBeyond (flagHistory, flagSum, newLong, longWindow);
    fillGrowth (lowHistory, lowSum, shortWindow, newShort);
    fillGrowth (highHistory, highSum, shortWindow, newShort);
    fillGrowth (flagHistory, flagSum, longWindow, newLong);
    if (shortIndex >= newShort)
        shortIndex = 0;
    if (longIndex >= newLong)
        longIndex = 0;

    shortWindow = newShort;
    longWindow = newLong;
    inverseShortWindow = 1.0 / shortWindow;
    inverseLongWindow = 1.0 / longWindow;
    publishLeadAmount();
}

void DynamicControlAnalyser::reset() noexcept
{
    resetRequest.discard();

    for (auto* sections : { lowSections, highSections })
        for (int s = 0; s < 2; ++s)
            sections[s] = {};

    // Entries beyond the windows are zero already.
    std::fill_n (lowHistory.begin(), shortWindow, 0.0f);
    std::fill_n (highHistory.begin(), shortWindow, 0.0f);
    std::fill_n (flagHistory.begin(), longWindow, 0.0f);
    lowSum = highSum = flagSum = 0.0;
    shortIndex = longIndex = 0;
    leadFlag = 0.0f;
    leadAmount.store (0.0f, std::memory_order_relaxed);
}

void DynamicControlAnalyser::takePendingChanges() noexcept
{
    if (resetRequest.take())
        reset();

    float value;
    if (pendingBalance.take (value))
        setBalance (value);
    if (pendingSmoothing.take (value))
        setSmoothing (value);
}

void DynamicControlAnalyser::publishLeadAmount() noexcept
{
    leadAmount.store ((float) std::sqrt (std::abs (flagSum) * inverseLongWindow), std::memory_order_relaxed);
}

//==============================================================================
void DynamicControlAnalyser::process (const float* mono, int numSamples) noexcept
{
    takePendingChanges();

    if (mono == nullptr || numSamples <= 0)
        return;

    // Levels are compared squared: sqrt (sum / window) * weight >= 0.01 without a root per sample.
    const double lowScale = inverseShortWindow * (double) lowWeight * (double) lowWeight;
    const double highScale = inverseShortWindow * (double) highWeight * (double) highWeight;
    const double floorSquared = kLevelFloor * kLevelFloor;

    const BandCoefficients k (lowPass, highPass);
    BandSection bands[2];
    for (int j = 0; j < 2; ++j)
    {
        const auto& l = lowSections[j];
        const auto& h = highSections[j];
        bands[j].x1 = BandLanes { l.x1, h.x1, 0.0f, 0.0f };
        bands[j].x2 = BandLanes { l.x2, h.x2, 0.0f, 0.0f };
        bands[j].y1 = BandLanes { l.y1, h.y1, 0.0f, 0.0f };
        bands[j].y2 = BandLanes { l.y2, h.y2, 0.0f, 0.0f };
    }
    float* lows = lowHistory.data();
    float* highs = highHistory.data();
    float* flags = flagHistory.data();
    double low = lowSum, high = highSum, flagTotal = flagSum;
    int si = shortIndex, li = longIndex;
    float flag = leadFlag;

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mono[i];
        const BandLanes y = bands[1].process (k, bands[0].process (k, BandLanes { m, m, 0.0f, 0.0f }));
        const BandLanes squares = y * y;
        const float l2 = squares[0];
        const float h2 = squares[1];
        low += (double) l2 - (double) lows[si];
        high += (double) h2 - (double) highs[si];
        lows[si] = l2;
        highs[si] = h2;
        if (++si >= shortWindow)
            si = 0;

        const double lowLevel = std::abs (low) * lowScale;
        const double highLevel = std::abs (high) * highScale;
        if (lowLevel >= floorSquared || highLevel >= floorSquared)
            flag = highLevel >= lowLevel ? 1.0f : 0.0f;

        flagTotal += (double) flag - (double) flags[li];
        flags[li] = flag; // the flag squared: it is 0 or 1
        if (++li >= longWindow)
            li = 0;
    }

    for (int j = 0; j < 2; ++j)
    {
        const auto& b = bands[j];
        lowSections[j] = { b.x1[0], b.x2[0], b.y1[0], b.y2[0] };
        highSections[j] = { b.x1[1], b.x2[1], b.y1[1], b.y2[1] };
    }
    lowSum = low;
    highSum = high;
    flagSum = flagTotal;
    shortIndex = si;
    longIndex = li;
    leadFlag = flag;

    // A not-a-number in the input would otherwise stay in the sums for good.
    if (! std::isfinite (lowSum + highSum + lowSections[1].y1 + highSections[1].y1))
    {
        reset();
        return;
    }

    publishLeadAmount();
}
