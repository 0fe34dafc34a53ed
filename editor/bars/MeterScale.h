#pragma once

#include <juce_graphics/juce_graphics.h>

// How a level meter draws one linear peak level: a bar from the left over the last 40 dB, and for the input
// meters a green layer over blue whose opacity grows with the level. Kept apart from the component so the
// scale can be checked without drawing.
struct MeterScale
{
    static constexpr float floorDb = -40.0f;
    static constexpr float rampTopDb = -10.0f; // solid green above this

    float decibels = floorDb;     // -40 ... 0
    int barWidth = 0;             // pixels from the left
    juce::uint8 greenAlpha = 255; // alpha of the green layer over blue (input meters)
    bool atFullScale = false;     // the level reached 0 dBFS: lights the clip mark

    // A level that is not a number reads as silence.
    static MeterScale forLevel (float level, int width) noexcept;
};
