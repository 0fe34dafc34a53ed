#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The look of the main window's own buttons (the notification bar's "UNMUTE INPUT"): an outline in the text
// colour, no fill, text at a height that follows the button's component identifier ("txt", "stxt").
class StandaloneLookAndFeel : public LookAndFeel_V4
{
public:
    void drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (Graphics& g, TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
} // namespace juce
