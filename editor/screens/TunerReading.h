#pragma once

#include <juce_core/juce_core.h>

// What the tuner page shows for one detected frequency: the note (a letter and a sharp flag), the deviation
// from that note in cents and its text. Worked out from the frequency and the reference pitch of A alone, so
// the page and its tests share one piece of arithmetic.
struct TunerReading
{
    bool hasPitch = false;
    juce::String noteName; // "A" ... "G", empty without pitch
    bool isSharp = false;
    double cents = 0.0;     // deviation from the nearest note, -50 ... +50
    juce::String centsText; // "+19.6", "-0.0"; empty without pitch

    bool isInTune() const noexcept;
};

// In tune: from -3 to +3 cents, both ends included, on the single-precision value the sphere is given.
inline bool isInTune (float cents) noexcept
{
    return cents >= -3.0f && cents <= 3.0f;
}

inline bool TunerReading::isInTune() const noexcept
{
    return hasPitch && ::isInTune ((float) cents);
}

// Frequencies below this are no pitch (the detector reports 1 Hz for "nothing" and starts at 0).
inline constexpr double lowestShownFrequency = 20.0;

// Nearest semitone by round-half-to-even, cents in double precision. A frequency or reference that is not a
// finite number, or a frequency below 20 Hz, gives a reading without pitch.
TunerReading readTuner (double frequency, double referencePitch);

// "+" for cents >= 0 (negative zero included), "-" otherwise, then |cents| with one decimal: -0.04 is "-0.0".
juce::String formatCents (double cents);

// x rounded to the nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double roundHalfToEven (double x) noexcept;
