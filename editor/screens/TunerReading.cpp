/*
 * Turns a detected frequency and the reference pitch of A into a note and a cents deviation:
 * readTuner rounds to the nearest semitone with roundHalfToEven, measures cents from that semitone
 * and formats them with formatCents.
 */
#include "editor/screens/TunerReading.h"

#include <cmath>
#include <cstdio>

namespace
{
// Semitones above A: the letter, and whether it carries a sharp.
constexpr const char* noteLetters[12] = { "A", "A", "B", "C", "C", "D", "D", "E", "F", "F", "G", "G" };
constexpr bool noteIsSharp[12] = { false, true, false, false, true, false, true, false, false, true, false, true };
} // namespace

double roundHalfToEven (double x) noexcept
{
    const double below = std::floor (x);
    const double fraction = x - below;
    if (fraction > 0.5)
        return below + 1.0;
    if (fraction < 0.5)
        return below;
    // An exact half goes to whichever neighbour is even: -2.5 has floor -3, fmod gives -1, so the
    // result is -2.
    return std::fmod (below, 2.0) == 0.0 ? below : below + 1.0;
}

juce::String formatCents (double cents)
{
    char digits[32];
    // Formatting the magnitude keeps printf's own minus out, so the sign appears once.
    std::snprintf (digits, sizeof (digits), "%.1f", std::abs (cents));
    return juce::String (cents >= 0.0 ? "+" : "-") + juce::String (digits);
}

TunerReading readTuner (double frequency, double referencePitch)
{
    TunerReading reading;
    if (! std::isfinite (frequency) || ! std::isfinite (referencePitch) || referencePitch <= 0.0
        || frequency < lowestShownFrequency)
        return reading;

    // A finite ratio keeps |semitones| below 12 * 1100, well inside int.
    const double semitones = roundHalfToEven (12.0 * std::log2 (frequency / referencePitch));
    // Measured from the rounded semitone's own frequency, so the cents stay within -50 ... +50.
    const double cents = 1200.0 * std::log2 (frequency / (std::pow (2.0, semitones / 12.0) * referencePitch));
    if (! std::isfinite (semitones) || ! std::isfinite (cents))
        return reading;

    // Wraps negative semitones into 0 ... 11: -1 gives (-1 + 12) % 12 = 11, G with a sharp.
    const int index = ((int) semitones % 12 + 12) % 12;
    reading.hasPitch = true;
    reading.noteName = noteLetters[index];
    reading.isSharp = noteIsSharp[index];
    reading.cents = cents;
    reading.centsText = formatCents (cents);
    return reading;
}
