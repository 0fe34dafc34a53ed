#pragma once

// Chamberlin state-variable section. The owner steps it once or more per input sample and reads output(),
// or runs four steps with one input at once through fourStepsLow().
struct StateVariableFilter
{
    enum Mode : int
    {
        lowPassMode = 0,
        highPassMode = 1,
        bandPassMode = 2
    };

    void updateCoefficients() noexcept;

    // One step with input x; the tiny constant keeps the low-pass state out of denormals.
    void step (float x) noexcept
    {
        low = low + g * band + 1.0e-25f;
        high = x - low - damping * band;
        band = band + g * high;
    }

    // Four steps with the same input x, as one update: the steps are linear in (low, band), so four of them are
    // one 2x2 map plus an input and a constant term, made by updateCoefficients(). Two short independent sums
    // instead of a serial chain of twelve multiplies; the result differs from four step() calls by rounding
    // only. Leaves `high` as it was; returns the new low-pass output.
    float fourStepsLow (float x) noexcept
    {
        const float newLow = fourStep.lowFromLow * low + fourStep.lowFromBand * band + fourStep.lowFromInput * x
                             + fourStep.lowOffset;
        band = fourStep.bandFromLow * low + fourStep.bandFromBand * band + fourStep.bandFromInput * x
               + fourStep.bandOffset;
        low = newLow;
        return low;
    }

    float output() const noexcept { return mode == highPassMode ? high : mode == bandPassMode ? band : low; }
    void clearState() noexcept { low = high = band = 0.0f; }

    float sampleRate = 48000.0f;
    int mode = lowPassMode;
    float frequency = 1000.0f;
    float q = 0.707f;
    float damping = 0.0f;
    float g = 0.0f;
    float low = 0.0f, high = 0.0f, band = 0.0f;

    struct FourStepMap
    {
        float lowFromLow = 1.0f, lowFromBand = 0.0f, lowFromInput = 0.0f, lowOffset = 0.0f;
        float bandFromLow = 0.0f, bandFromBand = 1.0f, bandFromInput = 0.0f, bandOffset = 0.0f;
    } fourStep;
};
