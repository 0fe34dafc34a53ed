#include "dsp/filters/DiodeClipper.h"

#include <cmath>

double wrightOmega (double x) noexcept
{
    if (x <= -3.34145955276862)
        return std::exp (x);

    const double w = x < 8.0 ? ((0.04775931364975583 - 0.0013142931498778 * x) * x + 0.3631952663804445) * x
                                   + 0.6313183464296682
                             : x - std::log (x);

    return w - (w - std::exp (x - w)) / (w + 1.0);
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

double DiodeClipper::curve (double u) const noexcept
{
    if (u >= 0.0)
        return u + rIs - positive.c * wrightOmega (u * positive.inverseC + positive.L);
    return u - rIs + negative.c * wrightOmega (negative.L - u * negative.inverseC);
}

// Each branch has its own value at zero removed, so the antiderivative is continuous where the branches
// meet even when the two ideality factors differ (otherwise quiet signals crossing zero click).
// On the negative branch the R*Is term is negative: its derivative must give the curve's -R*Is.
double DiodeClipper::antiderivative (double u) const noexcept
{
    if (u >= 0.0)
    {
        const double w = wrightOmega (u * positive.inverseC + positive.L);
        return positive.halfCSquaredNegative * w * (w + 2.0) - positive.antiderivativeAtZero + rIs * u + 0.5 * u * u;
    }

    const double w = wrightOmega (negative.L - u * negative.inverseC);
    return negative.halfCSquaredNegative * w * (w + 2.0) - negative.antiderivativeAtZero - rIs * u + 0.5 * u * u;
}

double DiodeClipper::clip (double u) noexcept
{
    const double F = antiderivative (u);
    const double y = differenceQuotient (u, F, lastInput, lastAntiderivative);
    lastAntiderivative = F;
    lastInput = u;
    return y;
}

void DiodeClipper::antiderivativesOf (const double* inputs, double* antiderivatives, int numInputs) const noexcept
{
    for (int i = 0; i < numInputs; ++i)
        antiderivatives[i] = antiderivative (inputs[i]);
}

// Nearly equal inputs: the difference quotient is ill-conditioned, take the curve at the midpoint on the branch
// of the current input.
double DiodeClipper::curveAtMidpoint (double u, double previousU) const noexcept
{
    const double m = 0.5 * (u + previousU);
    return u >= 0.0 ? m + rIs - positive.c * wrightOmega (m * positive.inverseC + positive.L)
                    : m - rIs + negative.c * wrightOmega (negative.L - m * negative.inverseC);
}

void DiodeClipper::reset() noexcept
{
    lastInput = 0.0;
    lastAntiderivative = antiderivative (0.0);
    preHighPass.clear();
    postLowPass.clear();
    dcBlocker.clear();
}
