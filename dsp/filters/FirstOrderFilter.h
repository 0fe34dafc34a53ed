#pragma once

// One-pole one-zero section, bilinear transform without prewarping.
struct FirstOrderFilter
{
    enum Type : int
    {
        lowPass = 1,
        lowShelf = 2, // gain at DC, unity at high frequencies
        highShelf = 3 // unity at DC, gain at high frequencies
    };

    void updateCoefficients() noexcept;
    void process (float* samples, int numSamples) noexcept;
    void clearState() noexcept { z1 = z2 = 0.0f; }

    // One sample with a history the caller keeps; process() is this step over a block, flushed at its end.
    float step (float x, float& s1) const noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y;
        return y;
    }

    float twoPiOverFs = 0.00013089969f; // 2 pi / 48000
    float a1 = 0.0f, a2 = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
    float frequency = 5.0f;
    float gainDb = 0.0f;
    float q = 0.707f; // unused by first-order designs
    int type = 0;
};
