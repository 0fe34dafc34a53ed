#pragma once

#include <juce_graphics/juce_graphics.h>

namespace gui
{
// The font at the largest height, up to its own, at which every one of the texts fits the width on one line.
// A label whose text is too wide is drawn squeezed or cut to "..."; panels whose captions would not fit at
// some window sizes take their font from here.
juce::Font fitFont (const juce::Font& font, const juce::StringArray& texts, float width);

// The text as it fits the width on one line at this font, never squeezed: unchanged when it fits, else its
// start and its end around an ellipsis, as much of both as fits (a long name stays recognisable by both ends).
juce::String shortenInTheMiddle (const juce::String& text, const juce::Font& font, float width);
// The text cut to kept characters: its start and its end around an ellipsis (unchanged when it has no more).
juce::String keepEnds (const juce::String& text, int kept);

// The text in at most maxLines lines that each fit the width at this font, broken only between words (at
// spaces). Empty when a word is wider than the width or more lines are needed.
juce::StringArray breakBetweenWords (const juce::String& text, const juce::Font& font, float width, int maxLines);
} // namespace gui
