#include "standalone/StandaloneLookAndFeel.h"

namespace juce
{
namespace
{
Colour buttonTextColour (Button& button, bool isDown)
{
    return button.findColour (isDown ? TextButton::textColourOnId : TextButton::textColourOffId);
}
} // namespace

void StandaloneLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool, bool shouldDrawButtonAsDown)
{
    const auto id = button.getComponentID();
    if (id != "txt" && id != "stxt")
        return;

    const auto h = (float) button.getHeight();
    const auto w = (float) button.getWidth();
    g.setColour (buttonTextColour (button, shouldDrawButtonAsDown));
    g.drawRoundedRectangle (0.075f * h, 0.075f * h, jmax (0.0f, w - 0.15f * h), jmax (0.0f, h - 0.15f * h),
                            0.2f * h, 0.075f * h);
}

void StandaloneLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto id = button.getComponentID();
    const auto h = (float) button.getHeight();
    if (id == "txt")
        g.setFont (g.getCurrentFont().withHeight (0.7f * h));
    else if (id == "stxt")
        g.setFont (g.getCurrentFont().withHeight (0.64f * h));

    g.setColour (buttonTextColour (button, shouldDrawButtonAsDown));
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), Justification::centred, 1, 1.0f);
}
} // namespace juce
