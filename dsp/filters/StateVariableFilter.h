#pragma once

// Chamberlin state-variable section. The owner steps it once or more per input sample and reads output().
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

    float output() const noexcept { return mode == highPassMode ? high : mode == bandPassMode ? band : low; }
    void clearState() noexcept { low = high = band = 0.0f; }

    float sampleRate = 48000.0f;
    int mode = lowPassMode;
    float frequency = 1000.0f;
    float q = 0.707f;
    float damping = 0.0f;
    float g = 0.0f;
    float low = 0.0f, high = 0.0f, band = 0.0f;
};
