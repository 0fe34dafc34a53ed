/*
 * Converts a linear peak level to clamped decibels, a bar width and a green alpha; any level at or
 * below 0.00001 reads as the -40 dB floor.
 */
#include "editor/bars/MeterScale.h"

#include <cmath>

MeterScale MeterScale::forLevel (float level, int width) noexcept
{
    MeterScale scale;
    const float safeLevel = std::isnan (level) ? 0.0f : juce::jmax (level, 0.00001f);
    scale.decibels = juce::jlimit (floorDb, 0.0f, 20.0f * std::log10 (safeLevel));
    // Example: -10 dB on 200 px gives (1 - 0.25) * 200 = 150 px.
    scale.barWidth = (int) ((1.0f - std::abs (scale.decibels / floorDb)) * (float) width);

    if (scale.decibels > rampTopDb)
        scale.greenAlpha = 255;
    else
        scale.greenAlpha = (juce::uint8) juce::roundToInt (
            juce::jlimit (0.0f, 1.0f, (scale.decibels - floorDb) * 0.9f / 30.0f) * 255.0f);

    scale.atFullScale = scale.decibels == 0.0f;
    return scale;
}
