#pragma once

#include <cmath>

// Wright omega function: the solution w of w + ln(w) = x, with one Newton-like correction step.
double wrightOmega (double x) noexcept;

// Resistor-diode clipper solved in closed form through the Wright omega function, with first-order
// antiderivative anti-aliasing. Double precision throughout. The two diode branches may have different
// ideality factors (asymmetric clipping). Owners combine the core with the filters and gains below.
class DiodeClipper
{
public:
    // First-order section in double precision: y = b0 x + b1 xPrevious + a yPrevious.
    struct Filter
    {
        double process (double x) noexcept
        {
            const double y = b0 * x + b1 * previousInput + a * previousOutput;
            previousInput = x;
            previousOutput = y;
            return y;
        }
        void designHighPass (double frequency, double samplePeriod) noexcept;
        void designLowPass (double frequency, double samplePeriod) noexcept;
        void clear() noexcept { previousInput = previousOutput = 0.0; }

        float frequency = 0.0f;
        double b0 = 1.0, b1 = 0.0, a = 0.0;
        double previousInput = 0.0, previousOutput = 0.0;
    };

    DiodeClipper();

    void setIdeality (double positive, double negative) noexcept;
    void designFilters() noexcept;
    double clip (double u) noexcept;
    // clip() of every input in order, handing each clipped value to take (index, value). The antiderivatives
    // depend on the inputs alone, so they are taken first, where their exponentials overlap; the difference
    // quotients follow in one loop with the caller's work on them. At most maxPiece inputs per call.
    template <typename Take>
    void clipEach (const double* inputs, int numInputs, Take&& take) noexcept
    {
        double antiderivatives[maxPiece];
        antiderivativesOf (inputs, antiderivatives, numInputs);
        // Locals: as members every store of the caller's would reload them.
        double previousInput = lastInput, previousAntiderivative = lastAntiderivative;
        for (int i = 0; i < numInputs; ++i)
        {
            const double u = inputs[i];
            take (i, differenceQuotient (u, antiderivatives[i], previousInput, previousAntiderivative));
            previousInput = u;
            previousAntiderivative = antiderivatives[i];
        }
        lastInput = previousInput;
        lastAntiderivative = previousAntiderivative;
    }
    void reset() noexcept;

    // Inputs clipEach() takes per call (their antiderivatives live on the stack).
    static constexpr int maxPiece = 64;

    // The static curve and its antiderivative (zero at u = 0 on both branches).
    double curve (double u) const noexcept;
    double antiderivative (double u) const noexcept;

    double samplePeriod = 1.0 / 48000.0;
    double saturationCurrent = 1.0e-12;
    double resistance = 1.0e3;
    double thermalVoltage = 26.0e-3;
    double idealityPositive = 1.44;
    double idealityNegative = 1.44;

    Filter preHighPass;
    Filter postLowPass;
    Filter dcBlocker;
    double inputGain = 1.0;
    double dryGain = 0.1;

    double lastAntiderivative = 0.0;
    double lastInput = 0.0;

private:
    struct Branch
    {
        double c = 0.0, inverseC = 0.0, halfCSquaredNegative = 0.0, L = 0.0;
        double antiderivativeAtZero = 0.0;

        // The branch's antiderivative from its omega value, with the R*Is term (signed for the branch) and
        // u^2 / 2 worked out by the caller.
        double antiderivative (double w, double linear, double square) const noexcept
        {
            return halfCSquaredNegative * w * (w + 2.0) - antiderivativeAtZero + linear + square;
        }
    };

    // The clipped value for input u with antiderivative F after the input previousU with previousF.
    double differenceQuotient (double u, double F, double previousU, double previousF) const noexcept
    {
        const double difference = u - previousU;
        if (std::abs (difference) < 1.0e-12)
            return curveAtMidpoint (u, previousU);
        return (F - previousF) / difference;
    }
    double curveAtMidpoint (double u, double previousU) const noexcept;
    // Wright omega's argument for input u on the given branch, and the curve there.
    double omegaArgument (bool onPositive, double u) const noexcept;
    double curveOn (bool onPositive, double u) const noexcept;
    void antiderivativesOf (const double* inputs, double* antiderivatives, int numInputs) const noexcept;
    void antiderivativesInVectors (const double* inputs, double* antiderivatives, int numInputs) const noexcept;
    void antiderivativesWithAvx2 (const double* inputs, double* antiderivatives, int numInputs) const noexcept;
    void antiderivativesWithAvx512 (const double* inputs, double* antiderivatives, int numInputs) const noexcept;
    void updateBranches() noexcept;
    static Branch makeBranch (double ideality, double thermalVoltage, double rIs) noexcept;

    double rIs = 1.0e-9; // R * Is
    Branch positive, negative;
};
