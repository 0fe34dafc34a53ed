// The filter records every stage shares: responses at their corners, and the details owners rely on.
#include <gtest/gtest.h>

#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/FirstOrderFilter.h"
#include "dsp/filters/StateVariableFilter.h"
#include "../support/TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.141592653589793;

// Steady-state gain in dB of a filter for a sine at the given frequency, measured by running audio through it.
template <typename Filter>
double measuredGainDb (Filter filter, double frequency)
{
    const int settle = 48000, measure = 48000;
    std::vector<float> x ((size_t) (settle + measure));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (2.0 * pi * frequency * (double) i / fs);
    std::vector<float> y = x;
    for (size_t start = 0; start < y.size(); start += 512)
        filter.process (y.data() + start, (int) std::min<size_t> (512, y.size() - start));

    double inEnergy = 0.0, outEnergy = 0.0;
    for (size_t i = settle; i < y.size(); ++i)
    {
        inEnergy += (double) x[i] * x[i];
        outEnergy += (double) y[i] * y[i];
    }
    return 10.0 * std::log10 (outEnergy / inEnergy);
}

BiquadFilter biquad (int type, float frequency, float q, float gainDb)
{
    BiquadFilter f;
    f.twoPiOverFs = twoPiOver (fs);
    f.type = type;
    f.frequency = frequency;
    f.q = q;
    f.gainDb = gainDb;
    f.updateCoefficients();
    return f;
}

FirstOrderFilter firstOrder (int type, float frequency, float gainDb)
{
    FirstOrderFilter f;
    f.twoPiOverFs = twoPiOver (fs);
    f.type = type;
    f.frequency = frequency;
    f.gainDb = gainDb;
    f.updateCoefficients();
    return f;
}
} // namespace

TEST (BiquadFilter, EveryTypeMatchesTheCookbookResponse)
{
    struct Case
    {
        const char* what;
        int type;
        float frequency, q, gainDb;
        double probe, expectedDb;
    };
    // At the corner a cookbook high- or low-pass has gain Q; a shelf reaches half its gain at the corner and
    // the full gain far inside its shelf; a peak has its full gain at the centre.
    const Case cases[] = {
        { "high-pass at corner", 0, 1000, 0.707f, 0, 1000, 20 * std::log10 (0.707) },
        { "high-pass stop band", 0, 1000, 0.707f, 0, 50, -52.0 },
        { "low-pass at corner", 1, 2000, 0.707f, 0, 2000, 20 * std::log10 (0.707) },
        { "low-pass resonant corner", 1, 2000, 2.0f, 0, 2000, 20 * std::log10 (2.0) },
        { "low shelf at corner", 2, 200, 0.707f, 6, 200, 3.0 },
        { "low shelf far below", 2, 200, 0.707f, 6, 20, 6.0 },
        { "high shelf at corner", 3, 3000, 0.707f, -8, 3000, -4.0 },
        { "high shelf far above", 3, 3000, 0.707f, -8, 20000, -8.0 },
        { "peak at centre", 4, 500, 1.2f, 9, 500, 9.0 },
        { "peak far away", 4, 500, 1.2f, 9, 15000, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (measuredGainDb (biquad (c.type, c.frequency, c.q, c.gainDb), c.probe), c.expectedDb, 0.3)
            << c.what;
}

TEST (BiquadFilter, NeutralDesignsPassAndUnknownTypesKeepTheDesign)
{
    const auto flatPeak = biquad (BiquadFilter::peak, 700, 0.9f, 0);
    EXPECT_FLOAT_EQ (flatPeak.b0, 1.0f);
    EXPECT_FLOAT_EQ (flatPeak.b1, flatPeak.a1);
    EXPECT_FLOAT_EQ (flatPeak.b2, flatPeak.a2);
    EXPECT_NEAR (measuredGainDb (biquad (BiquadFilter::lowShelf, 300, 0.707f, 0), 100), 0.0, 1.0e-3);

    BiquadFilter silent;
    std::vector<float> block (64, 1.0f);
    silent.process (block.data(), 64);
    EXPECT_EQ (block[63], 0.0f); // undesigned: all coefficients zero

    auto kept = biquad (BiquadFilter::lowPass, 1000, 0.707f, 0);
    const auto before = kept;
    kept.type = 7;
    kept.frequency = 5000;
    kept.updateCoefficients();
    EXPECT_EQ (kept.b0, before.b0);
    EXPECT_EQ (kept.a2, before.a2);
}

TEST (BiquadFilter, TinyStatesAreFlushedAtTheEndOfABlock)
{
    auto f = biquad (BiquadFilter::lowPass, 1000, 0.707f, 0);
    f.b0 = f.b1 = f.b2 = f.a1 = f.a2 = 0.0f;
    f.z1 = 5.0e-9f;
    f.z2 = 2.0e-8f;
    float sample = 0.0f;
    f.b1 = 0.0f;
    f.process (&sample, 0);
    EXPECT_EQ (f.z1, 0.0f);
    EXPECT_EQ (f.z2, 2.0e-8f);
}

TEST (FirstOrderFilter, ShelvesAndLowPassHaveTheirBilinearResponses)
{
    // Without prewarping the -3 dB point lands where 2 tan(w/2) = 2 pi f / fs.
    const double K = 2.0 * pi * 1000.0 / fs;
    const double warped = fs / pi * std::atan (K / 2.0);
    EXPECT_NEAR (measuredGainDb (firstOrder (FirstOrderFilter::lowPass, 1000, 0), warped), -3.0103, 0.05);
    EXPECT_NEAR (measuredGainDb (firstOrder (FirstOrderFilter::lowShelf, 150, 6), 10), 6.0, 0.2);
    EXPECT_NEAR (measuredGainDb (firstOrder (FirstOrderFilter::lowShelf, 150, 6), 15000), 0.0, 0.2);
    EXPECT_NEAR (measuredGainDb (firstOrder (FirstOrderFilter::highShelf, 1000, -6), 20), 0.0, 0.2);
    EXPECT_NEAR (measuredGainDb (firstOrder (FirstOrderFilter::highShelf, 1000, -6), 20000), -6.0, 0.3);
    EXPECT_NEAR (measuredGainDb (firstOrder (FirstOrderFilter::lowShelf, 150, 0), 300), 0.0, 1.0e-3);
}

TEST (StateVariableFilter, ModesChooseTheirOutputAndLowPassPassesDc)
{
    StateVariableFilter svf;
    svf.sampleRate = 48000.0f;
    svf.frequency = 1000.0f;
    svf.q = 0.707f;
    svf.mode = 5; // anything unknown reads the low-pass output
    svf.updateCoefficients();
    EXPECT_NEAR (svf.g, 2.0 * std::sin (pi * 1000.0 / 48000.0), 1.0e-7);
    EXPECT_FLOAT_EQ (svf.damping, 2.0f / 0.707f);

    for (int i = 0; i < 20000; ++i)
        svf.step (1.0f);
    EXPECT_NEAR (svf.output(), 1.0f, 1.0e-3f);
    EXPECT_EQ (svf.output(), svf.low);
    svf.mode = StateVariableFilter::highPassMode;
    EXPECT_EQ (svf.output(), svf.high);
    EXPECT_NEAR (svf.high, 0.0f, 1.0e-3f);
}

// The four-step update is the same filter as four step() calls: on plucked guitar notes, from low device rates to the
// highest, at the reverb's corners and at corners near the section's limit, the low-pass output and the band
// state stay within rounding of the plain steps.
TEST (StateVariableFilter, FourStepsAtOnceMatchFourSingleSteps)
{
    const auto guitar = torva::test::pluckedNotes (4 * 48000, 48000.0, 1);
    for (const float fs : { 8000.0f, 48000.0f, 384000.0f })
        for (const float corner : { 2860.0f, 9300.0f, 0.12f * 4.0f * fs })
        {
            SCOPED_TRACE (std::to_string (fs) + " Hz rate, corner " + std::to_string (corner) + " Hz");
            StateVariableFilter plain;
            plain.sampleRate = 4.0f * fs;
            plain.frequency = std::min (corner, 0.12f * plain.sampleRate);
            plain.q = 1.0f;
            plain.updateCoefficients();
            StateVariableFilter fused = plain;

            float largestDeviation = 0.0f, peak = 0.0f;
            for (size_t i = 0; i < 4 * 48000; ++i)
            {
                const float x = guitar[i];
                for (int stepIndex = 0; stepIndex < 4; ++stepIndex)
                    plain.step (x);
                const float y = fused.fourStepsLow (x);
                EXPECT_EQ (y, fused.low);
                largestDeviation = std::max (
                    { largestDeviation, std::abs (y - plain.low), std::abs (fused.band - plain.band) });
                peak = std::max (peak, std::abs (plain.low));
            }
            EXPECT_GT (peak, 0.05f);
            EXPECT_LT (largestDeviation, 2.0e-6f * peak);
        }
}
