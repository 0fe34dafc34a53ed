#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The tempo a user types into the delay card's tempo caption.
namespace TempoEntry
{
inline constexpr int lowestBpm = 40;
inline constexpr int highestBpm = 180;

// Reads a typed tempo the way guitarists type it: leading white space, an optional sign, decimal digits, and
// whatever follows the digits ignored ("95bpm" is 95). Gives nothing when there are no digits, when the
// number does not fit an int, or when it lies outside 40 ... 180: the caller then keeps the old tempo.
std::optional<int> parse (const juce::String& typed);
} // namespace TempoEntry
