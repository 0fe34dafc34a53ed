/*
 * Draws the standalone window's text buttons. The background goes to ZkLookAndFeel's outlined
 * drawing, which receives only the pressed state. The text is sized from the component identifier
 * and drawn centred in the button's on or off text colour.
 */
#include "standalone/StandaloneLookAndFeel.h"

#include "editor/look/ZkLookAndFeel.h"

namespace juce
{
void StandaloneLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool,
                                                  bool shouldDrawButtonAsDown)
{
    ZkLookAndFeel::drawOutlinedButtonBackground (g, button, shouldDrawButtonAsDown);
}

void StandaloneLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto id = button.getComponentID();
    const auto h = (float) button.getHeight();
    // Example: a 40-pixel-high button gets 28-pixel text for "txt" and 25.6 for "stxt"; any other
    // identifier keeps the current font.
    if (id == "txt")
        g.setFont (g.getCurrentFont().withHeight (0.7f * h));
    else if (id == "stxt")
        g.setFont (g.getCurrentFont().withHeight (0.64f * h));

    g.setColour (button.findColour (shouldDrawButtonAsDown ? TextButton::textColourOnId : TextButton::textColourOffId));
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), Justification::centred, 1,
                      1.0f);
}
} // namespace juce
