/*
 * Measures rendered stereo audio: integrated loudness, sample peak and harmonic distortion.
 * kWeightedSquares runs one channel through a shelf and a high-pass biquad and squares each
 * output. integratedLoudness averages both channels' squares over overlapping blocks and applies
 * two gates. totalHarmonicDistortion correlates a window of samples with sines at chosen
 * frequencies instead of running a full transform. The functions share no state: every call builds
 * fresh filters with zeroed history.
 */
#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace torva::soundcheck
{
namespace
{
constexpr double pi = 3.14159265358979323846;

struct Biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double operator() (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The K-weighted signal squared: the high shelf (head) then the high-pass (RLB), 48 kHz coefficients.
std::vector<double> kWeightedSquares (const std::vector<float>& x)
{
    // These coefficients hold only at 48 kHz; audio at another rate would be weighted wrongly and
    // read off.
    Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    std::vector<double> squares (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double y = highPass (shelf (x[i]));
        squares[i] = y * y;
    }
    return squares;
}

double loudnessOf (double meanSquare)
{
    // The 1e-30 floor keeps the log finite: an all-zero block reads -300.691 LUFS and falls below
    // any gate.
    return -0.691 + 10.0 * std::log10 (std::max (meanSquare, 1.0e-30));
}
} // namespace

double integratedLoudness (const std::vector<float>& left, const std::vector<float>& right)
{
    const auto l = kWeightedSquares (left), r = kWeightedSquares (right);
    constexpr size_t block = 19200, hop = 4800; // 400 ms, 75 % overlap
    std::vector<double> blocks;
    // Input shorter than 19200 samples yields no blocks, so the ungated mean is 0 and the result
    // is -HUGE_VAL. The right channel is indexed by the left's length and must be at least as
    // long.
    for (size_t start = 0; start + block <= l.size(); start += hop)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + block; ++i)
            sum += l[i] + r[i];
        // Summing both channels before dividing by one block length makes identical channels read
        // 3 dB above either one alone.
        blocks.push_back (sum / (double) block);
    }

    auto gatedMean = [&blocks] (double threshold)
    {
        double sum = 0.0;
        int count = 0;
        for (double z : blocks)
            if (loudnessOf (z) > threshold)
                sum += z, ++count;
        // If no block passes the gate, the mean is 0.
        return count > 0 ? sum / count : 0.0;
    };

    const double ungated = gatedMean (-70.0);
    if (ungated <= 0.0)
        return -HUGE_VAL;
    // Example: an ungated level of -20 LUFS puts the relative gate at -30 LUFS, and only blocks
    // above it are averaged.
    return loudnessOf (gatedMean (std::max (-70.0, loudnessOf (ungated) - 10.0)));
}

double samplePeakDb (const std::vector<float>& left, const std::vector<float>& right)
{
    float peak = 0.0f;
    for (const auto* channel : { &left, &right })
        for (float v : *channel)
            peak = std::max (peak, std::abs (v));
    return 20.0 * std::log10 (std::max ((double) peak, 1.0e-12));
}

double totalHarmonicDistortion (const std::vector<float>& samples, int from, int to, double f0, double sampleRate)
{
    const int n = to - from;
    auto powerNear = [&] (double frequency)
    {
        // A one-second window at 48 kHz gives 1 Hz bins, so the nine probes cover the target ±4
        // Hz.
        const double binWidth = sampleRate / n;
        double power = 0.0;
        for (int offset = -4; offset <= 4; ++offset)
        {
            const double w = 2.0 * pi * (frequency + offset * binWidth) / sampleRate;
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double hann = 0.5 - 0.5 * std::cos (2.0 * pi * i / n);
                const double v = hann * samples[(size_t) (from + i)];
                re += v * std::cos (w * i);
                im -= v * std::sin (w * i);
            }
            power += re * re + im * im;
        }
        return power;
    };

    const double fundamental = powerNear (f0);
    double harmonics = 0.0;
    // Harmonics within 100 Hz of Nyquist are skipped; for 220 Hz at 48 kHz, all of 2 to 10 are
    // kept.
    for (int k = 2; k <= 10 && k * f0 < sampleRate / 2 - 100.0; ++k)
        harmonics += powerNear (k * f0);
    // The square root turns the power ratio into an amplitude ratio: 0.01 means 1 %.
    return std::sqrt (harmonics / std::max (fundamental, 1.0e-30));
}
} // namespace torva::soundcheck
