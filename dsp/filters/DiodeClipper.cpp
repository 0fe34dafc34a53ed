#include "dsp/filters/DiodeClipper.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Wright omega's pieces: e^x alone up to the first limit; above it an estimate (a cubic below the second
// limit, x - ln x from there) and one correction step with e^(x - estimate).
constexpr double kOmegaExponentialUpTo = -3.34145955276862;
constexpr double kOmegaLogarithmFrom = 8.0;

inline double omegaCubicEstimate (double x) noexcept
{
    return ((0.04775931364975583 - 0.0013142931498778 * x) * x + 0.3631952663804445) * x + 0.6313183464296682;
}

inline double omegaCorrected (double estimate, double exponential) noexcept
{
    return estimate - (estimate - exponential) / (estimate + 1.0);
}
} // namespace

double wrightOmega (double x) noexcept
{
    if (x <= kOmegaExponentialUpTo)
        return std::exp (x);

    const double w = x < kOmegaLogarithmFrom ? omegaCubicEstimate (x) : x - std::log (x);
    return omegaCorrected (w, std::exp (x - w));
}

//==============================================================================
void DiodeClipper::Filter::designHighPass (double f, double period) noexcept
{
    const double K = 2.0 * 3.141592653589793 * f * period;
    b0 = 2.0 / (K + 2.0);
    b1 = -b0;
    a = (2.0 - K) / (K + 2.0);
}

void DiodeClipper::Filter::designLowPass (double f, double period) noexcept
{
    const double K = 2.0 * 3.141592653589793 * f * period;
    b0 = K / (K + 2.0);
    b1 = b0;
    a = (2.0 - K) / (K + 2.0);
}

//==============================================================================
DiodeClipper::DiodeClipper()
{
    preHighPass.frequency = 80.0f;
    postLowPass.frequency = 5000.0f;
    dcBlocker.frequency = 20.0f;
    setIdeality (1.44, 1.44);
    designFilters();
    reset();
}

DiodeClipper::Branch DiodeClipper::makeBranch (double ideality, double vt, double rIsValue) noexcept
{
    Branch b;
    b.c = ideality * vt;
    b.inverseC = 1.0 / b.c;
    b.halfCSquaredNegative = -b.c * b.c * 0.5;
    b.L = std::log (rIsValue / b.c) + rIsValue / b.c;
    const double w = wrightOmega (b.L);
    b.antiderivativeAtZero = b.halfCSquaredNegative * w * (w + 2.0);
    return b;
}

void DiodeClipper::updateBranches() noexcept
{
    rIs = resistance * saturationCurrent;
    positive = makeBranch (idealityPositive, thermalVoltage, rIs);
    negative = makeBranch (idealityNegative, thermalVoltage, rIs);
}

void DiodeClipper::setIdeality (double positiveFactor, double negativeFactor) noexcept
{
    idealityPositive = positiveFactor;
    idealityNegative = negativeFactor;
    updateBranches();
}

void DiodeClipper::designFilters() noexcept
{
    preHighPass.designHighPass (preHighPass.frequency, samplePeriod);
    postLowPass.designLowPass (postLowPass.frequency, samplePeriod);
    dcBlocker.designHighPass (dcBlocker.frequency, samplePeriod);
}

double DiodeClipper::omegaArgument (bool onPositive, double u) const noexcept
{
    return onPositive ? u * positive.inverseC + positive.L : negative.L - u * negative.inverseC;
}

double DiodeClipper::curveOn (bool onPositive, double u) const noexcept
{
    const double w = wrightOmega (omegaArgument (onPositive, u));
    return onPositive ? u + rIs - positive.c * w : u - rIs + negative.c * w;
}

double DiodeClipper::curve (double u) const noexcept
{
    return curveOn (u >= 0.0, u);
}

// Each branch has its own value at zero removed, so the antiderivative is continuous where the branches
// meet even when the two ideality factors differ (otherwise quiet signals crossing zero click).
// On the negative branch the R*Is term is negative: its derivative must give the curve's -R*Is.
double DiodeClipper::antiderivative (double u) const noexcept
{
    const double w = wrightOmega (omegaArgument (u >= 0.0, u));
    return u >= 0.0 ? positive.antiderivative (w, rIs * u, 0.5 * u * u)
                    : negative.antiderivative (w, -(rIs * u), 0.5 * u * u);
}

double DiodeClipper::clip (double u) noexcept
{
    const double F = antiderivative (u);
    const double y = differenceQuotient (u, F, lastInput, lastAntiderivative);
    lastAntiderivative = F;
    lastInput = u;
    return y;
}

namespace
{
// e^x in a form the vectoriser takes (std::exp is a call it cannot): 2^n times a degree-13 Taylor
// polynomial of the remainder, |r| <= ln(2)/2, which leaves it within a few units in the last place of
// std::exp. The clamp keeps 2^n a normal number: below -708 it gives e^-708 instead of a subnormal or
// zero, a difference far below what the clipper's output can carry. A not-a-number stays one.
inline double expOfLoop (double x) noexcept
{
    x = x < -708.0 ? -708.0 : x;
    x = x > 709.0 ? 709.0 : x;

    // Adding 1.5 * 2^52 rounds x / ln(2) to the nearest integer n, which lands in the low bits.
    constexpr double shifter = 6755399441055744.0;
    const double shifted = x * 1.4426950408889634 + shifter;
    const double n = shifted - shifter;
    const double r = (x - n * 0.6931471803691238) - n * 1.9082149292705877e-10;

    // Horner's scheme over 1/k!, k from 13 down to 0.
    double p = 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 1.0 / 2.0;
    p = p * r + 1.0;
    p = p * r + 1.0;

    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    bits = (bits + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}
} // namespace

// antiderivative() for every input without branches or calls, so the loop runs in vector registers. The
// rare inputs far enough into a branch for Wright omega's other estimate (x - ln x) are taken again one by
// one afterwards. Built into one function per instruction set below.
__attribute__ ((always_inline)) inline void DiodeClipper::antiderivativesInVectors (const double* inputs,
                                                                                    double* antiderivatives,
                                                                                    int numInputs) const noexcept
{
    // Locals: the stores could alias the members as far as the compiler knows.
    const Branch up = positive, down = negative;
    const double rIsValue = rIs;
    int beyondFirstEstimate = 0;
    // Both sides of every choice are worked out and then picked, never branched to.
    for (int i = 0; i < numInputs; ++i)
    {
        const double u = inputs[i];
        const bool onPositive = u >= 0.0;
        const double xUp = u * up.inverseC + up.L;
        const double xDown = down.L - u * down.inverseC;
        const double x = onPositive ? xUp : xDown;
        beyondFirstEstimate += x >= kOmegaLogarithmFrom ? 1 : 0;

        // wrightOmega (x) below kOmegaLogarithmFrom.
        const bool exponentialOnly = x <= kOmegaExponentialUpTo;
        const double estimate = omegaCubicEstimate (x);
        const double exponent = x - estimate;
        const double e = expOfLoop (exponentialOnly ? x : exponent);
        const double corrected = omegaCorrected (estimate, e);
        const double w = exponentialOnly ? e : corrected;

        const double linearPart = rIsValue * u;
        const double square = 0.5 * u * u;
        const double fromUp = up.antiderivative (w, linearPart, square);
        const double fromDown = down.antiderivative (w, -linearPart, square);
        antiderivatives[i] = onPositive ? fromUp : fromDown;
    }

    if (beyondFirstEstimate != 0)
        for (int i = 0; i < numInputs; ++i)
            if (omegaArgument (inputs[i] >= 0.0, inputs[i]) >= kOmegaLogarithmFrom)
                antiderivatives[i] = antiderivative (inputs[i]);
}

__attribute__ ((target ("avx2,fma"))) void DiodeClipper::antiderivativesWithAvx2 (const double* inputs,
                                                                                  double* antiderivatives,
                                                                                  int numInputs) const noexcept
{
    antiderivativesInVectors (inputs, antiderivatives, numInputs);
}

__attribute__ ((target ("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"))) void DiodeClipper::antiderivativesWithAvx512 (
    const double* inputs, double* antiderivatives, int numInputs) const noexcept
{
    antiderivativesInVectors (inputs, antiderivatives, numInputs);
}

namespace
{
enum class VectorUnits
{
    baseline,
    avx2,
    avx512
};

VectorUnits detectVectorUnits() noexcept
{
    __builtin_cpu_init();
    if (! (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
        return VectorUnits::baseline;
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                   && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw")
               ? VectorUnits::avx512
               : VectorUnits::avx2;
}

// Read once when the program loads (before that it reads as baseline, which is always safe).
const VectorUnits vectorUnits = detectVectorUnits();
} // namespace

// Without AVX2 the vector form runs in pairs at most, with an exponential slower than the library's: the
// plain loop is faster there.
void DiodeClipper::antiderivativesOf (const double* inputs, double* antiderivatives, int numInputs) const noexcept
{
    switch (vectorUnits)
    {
        case VectorUnits::avx512:
            antiderivativesWithAvx512 (inputs, antiderivatives, numInputs);
            return;
        case VectorUnits::avx2:
            antiderivativesWithAvx2 (inputs, antiderivatives, numInputs);
            return;
        case VectorUnits::baseline:
            break;
    }
    for (int i = 0; i < numInputs; ++i)
        antiderivatives[i] = antiderivative (inputs[i]);
}

// Nearly equal inputs: the difference quotient is ill-conditioned, take the curve at the midpoint on the branch
// of the current input.
double DiodeClipper::curveAtMidpoint (double u, double previousU) const noexcept
{
    return curveOn (u >= 0.0, 0.5 * (u + previousU));
}

void DiodeClipper::reset() noexcept
{
    lastInput = 0.0;
    lastAntiderivative = antiderivative (0.0);
    preHighPass.clear();
    postLowPass.clear();
    dcBlocker.clear();
}
