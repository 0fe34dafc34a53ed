// The anti-aliased diode clipper: its curve, its antiderivative and the absence of clicks near silence.
#include <gtest/gtest.h>

#include "dsp/filters/DiodeClipper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Idealities
{
    double positive, negative;
};

// The amplifier's and the overdrive's diode pairs (single-precision constants widened, as in use).
const Idealities pairs[] = { { (double) 1.97f, (double) 1.94f }, { (double) 1.44f, (double) 1.34f }, { 1.44, 1.44 } };

DiodeClipper clipperWith (const Idealities& n)
{
    DiodeClipper clipper;
    clipper.setIdeality (n.positive, n.negative);
    clipper.reset();
    return clipper;
}
} // namespace

TEST (WrightOmega, ApproximatesItsEquationAcrossBothEstimates)
{
    EXPECT_EQ (wrightOmega (-3.34145955276862), std::exp (-3.34145955276862));
    // One correction step: a few per cent, which is the accuracy the clipper is voiced with.
    for (double x : { -3.3, -1.0, 0.0, 1.0, 5.0, 7.999, 8.0, 20.0, 200.0 })
    {
        const double w = wrightOmega (x);
        EXPECT_NEAR (w + std::log (w), x, 0.06) << x;
    }
    // Continuous where the estimates change.
    EXPECT_NEAR (wrightOmega (-3.34145955276862 - 1.0e-9), wrightOmega (-3.34145955276862 + 1.0e-9), 1.0e-3);
    EXPECT_NEAR (wrightOmega (8.0 - 1.0e-9), wrightOmega (8.0), 1.0e-3);
}

TEST (DiodeClipper, CurveIsZeroAtZeroMonotonicAndSaturating)
{
    for (const auto& n : pairs)
    {
        auto clipper = clipperWith (n);
        EXPECT_NEAR (clipper.curve (0.0), 0.0, 1.0e-15);
        EXPECT_NEAR (clipper.clip (0.0), 0.0, 1.0e-12); // first sample after a reset takes the near-equal path

        double previous = clipper.curve (-5.0);
        for (double u = -5.0 + 0.001; u <= 5.0; u += 0.001)
        {
            const double y = clipper.curve (u);
            ASSERT_GE (y, previous - 1.0e-12) << u;
            previous = y;
        }
        // Past the diodes' knee the curve flattens to a slow logarithmic rise.
        EXPECT_LT (clipper.curve (5.0) - clipper.curve (4.0), 0.06);
        EXPECT_LT (clipper.curve (-4.0) - clipper.curve (-5.0), 0.06);
        EXPECT_GT (clipper.curve (0.01) / 0.01, 0.9);
    }
}

TEST (DiodeClipper, AntiderivativeIsContinuousAndDifferentiatesToTheCurve)
{
    for (const auto& n : pairs)
    {
        const auto clipper = clipperWith (n);
        EXPECT_NEAR (clipper.antiderivative (0.0), 0.0, 1.0e-15);
        EXPECT_NEAR (clipper.antiderivative (-1.0e-9), clipper.antiderivative (1.0e-9), 1.0e-15);

        for (double u : { -3.0, -0.5, -0.05, -1.0e-3, 1.0e-3, 0.05, 0.5, 3.0 })
        {
            const double h = 1.0e-6;
            const double slope = (clipper.antiderivative (u + h) - clipper.antiderivative (u - h)) / (2.0 * h);
            // Exact up to the omega approximation's own small inconsistency.
            EXPECT_NEAR (slope, clipper.curve (u), 1.0e-3) << u;
        }
    }
}

TEST (DiodeClipper, RepeatedNegativeInputGivesItsClippedValue)
{
    auto clipper = clipperWith (pairs[0]);
    clipper.clip (-0.8);
    const double y = clipper.clip (-0.8);
    EXPECT_NEAR (y, clipper.curve (-0.8), 1.0e-12);
    EXPECT_LT (y, -0.1);
}

TEST (DiodeClipper, DecayingOscillationProducesNoSpike)
{
    for (const auto& n : pairs)
    {
        auto clipper = clipperWith (n);
        double previousOut = 0.0, previousIn = 0.0, worstJump = 0.0;
        for (int i = 0; i < 48000 * 3; ++i)
        {
            const double t = i / 48000.0;
            const double x = 0.5 * std::exp (-t * 6.0) * std::sin (2.0 * 3.141592653589793 * 110.0 * t);
            const double y = clipper.clip (x);
            ASSERT_TRUE (std::isfinite (y));
            // The output never moves more than the input did (the curve's slope is at most 1), plus rounding.
            worstJump = std::max (worstJump, std::abs (y - previousOut) - std::abs (x - previousIn));
            previousOut = y;
            previousIn = x;
        }
        EXPECT_LT (worstJump, 1.0e-3) << n.positive << "/" << n.negative;
    }
}

TEST (DiodeClipper, FiltersFollowTheirBilinearDesigns)
{
    DiodeClipper clipper;
    clipper.samplePeriod = 1.0 / 48000.0;
    clipper.dcBlocker.frequency = 20.0f;
    clipper.designFilters();

    // A DC step through the 20 Hz high-pass decays to nothing; through the 5 kHz low-pass it settles at 1.
    double y = 0.0;
    for (int i = 0; i < 48000; ++i)
        y = clipper.dcBlocker.process (1.0);
    EXPECT_NEAR (y, 0.0, 1.0e-3);
    for (int i = 0; i < 1000; ++i)
        y = clipper.postLowPass.process (1.0);
    EXPECT_NEAR (y, 1.0, 1.0e-9);
}

// The block form computes the antiderivatives in vector registers with its own exponential: it must follow
// the one-sample form to rounding, on both branches, in the rare inputs past Wright omega's first estimate,
// near silence, and through infinite and not-a-number inputs.
TEST (DiodeClipper, ClipEachFollowsClipToRounding)
{
    std::vector<double> input;
    for (double amplitude : { 1.0e-4, 0.05, 0.8, 4.0, 40.0 })
        for (int i = 0; i < 4800; ++i)
            input.push_back (amplitude * std::sin (2.0 * 3.141592653589793 * 110.0 * i / 48000.0 + 0.3 * amplitude)
                             + 0.1 * amplitude * std::sin (0.7 * i));
    for (double special : { 0.0, 0.0, std::numeric_limits<double>::infinity(), 0.5,
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.5 })
        input.push_back (special);

    for (const auto& n : pairs)
    {
        auto oneByOne = clipperWith (n);
        auto inBlocks = clipperWith (n);
        std::vector<double> output (input.size());
        for (size_t start = 0; start < input.size(); start += DiodeClipper::maxPiece)
        {
            const int length = (int) std::min<size_t> (DiodeClipper::maxPiece, input.size() - start);
            inBlocks.clipEach (input.data() + start, length, [&] (int i, double y) { output[start + (size_t) i] = y; });
        }

        double worst = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const double expected = oneByOne.clip (input[i]);
            if (std::isnan (expected) || std::isnan (output[i]))
            {
                EXPECT_EQ (std::isnan (expected), std::isnan (output[i])) << i;
                continue;
            }
            if (std::isinf (expected))
            {
                EXPECT_EQ (expected, output[i]) << i;
                continue;
            }
            worst = std::max (worst, std::abs (output[i] - expected) / std::max (1.0, std::abs (expected)));
        }
        EXPECT_LT (worst, 1.0e-9) << n.positive << "/" << n.negative;
    }
}
