/*
 * Binds each stage action to one MIDI message, a kind and a number, held in the parallel arrays
 * type and number. Bindings come from text read from a settings object or from learning a received
 * message. Incoming messages are classified by getStageMidiKind and getStageMidiNumber, then
 * matched against the bindings by findAction. Learning moves any other action already holding that
 * kind and number to a fresh number.
 */
#include "processor/StageMidiMap.h"

#include <algorithm>
#include <limits>

namespace
{
// Keeps a number read from a hand-edited file far enough from the int limit that "one above the
// largest" in learn() can never overflow.
constexpr juce::int64 largestNumber = 999999999;

// The integer at the end of the text: its trailing digits, negated when a minus sign precedes them,
// 0 when there are none.
int trailingNumber (const juce::String& text)
{
    // Example: "CC 12" gives start 3 and value 12, "N-5" gives -5, and "CC " gives 0 because start
    // equals the length, which also skips the sign check.
    int start = text.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
        --start;

    // Clamping at every step keeps the value in range, so a long run of digits yields 999999999
    // and the cast to int stays exact.
    juce::int64 value = 0;
    for (int i = start; i < text.length(); ++i)
        value = std::min (largestNumber, value * 10 + (text[i] - '0'));

    if (start > 0 && start < text.length() && text[start - 1] == '-')
        value = -value;

    return (int) value;
}

bool isActionIndex (int action) noexcept
{
    return action >= 0 && action < StageMidiMap::numActions;
}
} // namespace

juce::String StageMidiMap::getMessageText (int action, bool withLabel) const
{
    if (! isActionIndex (action))
        return {};

    const int kind = type[action];
    if (kind < programChange || kind > noteOff)
        return {};

    const auto prefix = withLabel ? typePrefix[kind] + typeLabel[kind] : shownPrefix[kind];
    return prefix + juce::String (number[action]);
}

int StageMidiMap::findAction (const juce::MidiMessage& message) const
{
    return findAction (getStageMidiKind (message), getStageMidiNumber (message));
}

int StageMidiMap::findAction (int kind, int messageNumber) const
{
    // Unbound actions carry kind -1 too; a message of no bindable kind must not find them.
    if (kind < programChange || kind > noteOff)
        return -1;

    // The lowest index wins when several actions share a binding.
    for (int i = 0; i < numActions; ++i)
        if (type[i] == kind && number[i] == messageNumber)
            return i;

    return -1;
}

void StageMidiMap::setFromText (int action, const juce::String& text)
{
    if (! isActionIndex (action))
        return;

    int kind = unbound;
    // Text naming neither "PC " nor "CC " leaves the action's binding as it was.
    if (text.contains ("PC "))
        kind = programChange;
    else if (text.contains ("CC "))
        kind = text.contains ("CTRL ") ? controlChange : (text.contains ("OFF ") ? noteOff : noteOn);
    else
        return;

    type[action] = kind;
    number[action] = trailingNumber (text);
}

void StageMidiMap::setFromTexts (const juce::StringArray& actionIds, const juce::var& midiObject)
{
    // Action i reads the property named actionIds[i]; a missing property reads as empty text,
    // which setFromText ignores.
    for (int i = 0; i < actionIds.size(); ++i)
        setFromText (i, midiObject.getProperty (actionIds[i], {}).toString());
}

int StageMidiMap::learn (int action, int kind, int messageNumber)
{
    if (! isActionIndex (action) || kind < programChange || kind > noteOff)
        return -1;

    // Example: actions 0 and 1 hold CC 5 and CC 7, and learn (1, CC, 5) finds action 0, moves it
    // to CC 8, binds action 1 to CC 5 and returns 0.
    const int displaced = findAction (kind, messageNumber);
    if (displaced >= 0)
    {
        int largest = std::numeric_limits<int>::min();
        for (int i = 0; i < numActions; ++i)
            if (type[i] == kind)
                largest = std::max (largest, number[i]);

        if (largest < std::numeric_limits<int>::max())
            number[displaced] = largest + 1;
    }

    type[action] = kind;
    number[action] = messageNumber;
    // When the action already held this binding, its raised number is overwritten just above and
    // -1 is returned.
    return displaced != action ? displaced : -1;
}

int StageMidiMap::getStageMidiKind (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (data == nullptr || size < 2)
        return unbound;

    switch (data[0] & 0xf0)
    {
        case 0xc0:
            return programChange;
        case 0xb0:
            return controlChange;
        case 0x80:
            return noteOff;
        case 0x90:
            if (size < 3)
                return unbound; // no velocity: neither on nor off
            // A note on with velocity 0 counts as a note off.
            return data[2] > 0 ? noteOn : noteOff;
        default:
            return unbound;
    }
}

int StageMidiMap::getStageMidiNumber (const juce::MidiMessage& message) noexcept
{
    if (getStageMidiKind (message) == unbound)
        return -1;
    // The kind check above guarantees at least two bytes.
    return message.getRawData()[1];
}

bool StageMidiMap::isSystemRealTime (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();
    // Status bytes 0xF8 and above are single-byte system real-time messages.
    return data != nullptr && message.getRawDataSize() >= 1 && data[0] >= 0xf8;
}
