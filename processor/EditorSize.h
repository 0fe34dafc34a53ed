#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's size rules, shared by the processor (which stores the size in its state) and the editor:
// width:height stays 1.3, between 806 x 620 and 1560 x 1200, 910 x 700 by default.
namespace editorsize
{
inline constexpr int defaultWidth = 910;
inline constexpr int defaultHeight = 700;
inline constexpr int minWidth = 806;
inline constexpr int minHeight = 620;
inline constexpr int maxWidth = 1560;
inline constexpr int maxHeight = 1200;
inline constexpr double aspectRatio = 1.3;

// The largest size with the editor's aspect ratio that fits into width x height, kept within the limits:
// a stored 1 x 1 opens at the minimum, 5000 x 100 at the width that 100 pixels of height allow (the minimum).
inline juce::Point<int> constrain (int width, int height)
{
    const auto fittedWidth = juce::jmin ((double) width, (double) height * aspectRatio);
    const auto w = juce::jlimit (minWidth, maxWidth, juce::roundToInt (fittedWidth));
    return { w, juce::jlimit (minHeight, maxHeight, juce::roundToInt (w / aspectRatio)) };
}
} // namespace editorsize
