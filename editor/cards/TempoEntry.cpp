/*
 * Turns typed text into a tempo in bpm, or nothing, by reading the digits by hand.
 */
#include "editor/cards/TempoEntry.h"

#include <limits>

namespace TempoEntry
{
std::optional<int> parse (const juce::String& typed)
{
    auto p = typed.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    long long value = 0;
    bool anyDigit = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        anyDigit = true;
        value = value * 10 + (*p - '0');
        // Checked after every digit, so value never exceeds about ten times the int limit.
        if (value > (long long) std::numeric_limits<int>::max())
            return std::nullopt; // overflow: not a tempo anyone meant
    }

    if (! anyDigit)
        return std::nullopt;

    // Any negative tempo lies below lowestBpm and is rejected. Example: "  +95bpm" gives 95; "-95"
    // gives nothing.
    const auto bpm = (int) (negative ? -value : value);
    if (bpm < lowestBpm || bpm > highestBpm)
        return std::nullopt;
    return bpm;
}
} // namespace TempoEntry
