#include "editor/look/FontFit.h"

namespace gui
{
juce::Font fitFont (const juce::Font& font, const juce::StringArray& texts, float width)
{
    const auto widest = [&texts] (const juce::Font& f)
    {
        float result = 0.0f;
        for (const auto& text : texts)
            result = juce::jmax (result, f.getStringWidthFloat (text));
        return result;
    };

    auto fitted = font;
    const auto needed = widest (fitted);
    if (needed <= width || needed <= 0.0f || width <= 0.0f)
        return fitted;

    // Widths grow almost in proportion to the height; hinting may round a little, so step down until it fits.
    fitted.setHeight (font.getHeight() * width / needed);
    while (widest (fitted) > width && fitted.getHeight() > 1.0f)
        fitted.setHeight (fitted.getHeight() * 0.98f);
    return fitted;
}
} // namespace gui
