#pragma once

#include <juce_graphics/juce_graphics.h>

namespace gui
{
// The font at the largest height, up to its own, at which every one of the texts fits the width on one line.
// A label whose text is too wide is drawn squeezed or cut to "..."; panels whose captions would not fit at
// some window sizes take their font from here.
juce::Font fitFont (const juce::Font& font, const juce::StringArray& texts, float width);
} // namespace gui
