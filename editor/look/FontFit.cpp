/*
 * Fits text to a width by shrinking a font, cutting out the middle of a text, or breaking it at
 * spaces, all judged with getStringWidthFloat.
 */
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
    // A text that already fits, an empty text or a width of zero or less keeps the font unchanged.
    if (needed <= width || needed <= 0.0f || width <= 0.0f)
        return fitted;

    // Widths grow almost in proportion to the height; hinting may round a little, so step down until it fits.
    fitted.setHeight (font.getHeight() * width / needed);
    // Example: the widest text at 200 wide, a width of 150 and a height of 20 give 15, then 2%
    // steps until it fits or the height reaches 1.
    while (widest (fitted) > width && fitted.getHeight() > 1.0f)
        fitted.setHeight (fitted.getHeight() * 0.98f);
    return fitted;
}

juce::String keepEnds (const juce::String& text, int kept)
{
    if (kept >= text.length())
        return text;
    kept = juce::jmax (0, kept);
    // The start gets the odd character: kept 5 keeps 3 at the start and 2 at the end.
    return text.substring (0, kept - kept / 2) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"))
           + text.substring (text.length() - kept / 2);
}

juce::String shortenInTheMiddle (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;

    // The widest that fits: widths grow with every character kept.
    int fits = 0, tooWide = text.length();
    // fits holds a count that fits (0 keeps only the ellipsis) and tooWide one that does not. The
    // loop halves the gap until the two are adjacent.
    while (tooWide - fits > 1)
    {
        const int middle = (fits + tooWide) / 2;
        (font.getStringWidthFloat (keepEnds (text, middle)) <= width ? fits : tooWide) = middle;
    }
    return keepEnds (text, fits);
}

juce::StringArray breakBetweenWords (const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    juce::StringArray lines;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        // Repeated spaces give empty tokens, which are skipped.
        if (word.isEmpty())
            continue;
        if (font.getStringWidthFloat (word) > width)
            return {};
        // A word joins the last line when it still fits there; otherwise it opens a new line while
        // maxLines allows.
        if (! lines.isEmpty() && font.getStringWidthFloat (lines[lines.size() - 1] + " " + word) <= width)
            lines.set (lines.size() - 1, lines[lines.size() - 1] + " " + word);
        else if (lines.size() < maxLines)
            lines.add (word);
        else
            return {};
    }
    return lines;
}
} // namespace gui
