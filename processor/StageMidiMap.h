#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The MIDI binding of each stage action: a kind (0 program change, 1 control change, 2 note on,
// 3 note off, -1 unbound) and a number. Bindings match on any MIDI channel.
struct StageMidiMap
{
    static constexpr int numActions = 20;

    enum Kind
    {
        unbound = -1,
        programChange = 0,
        controlChange = 1,
        noteOn = 2,
        noteOff = 3
    };

    StageMidiMap()
    {
        for (int i = 0; i < numActions; ++i)
        {
            number[i] = 0;
            type[i] = unbound;
        }
    }

    // The binding as text. With the label it is the stage-mode file's text: prefix, the kind's label, then the
    // number ("CC ON 64"). Without it, the form the bindings table shows, which names the kind so that a note
    // is never read as a controller: "PC 3", "CC 64", "NOTE 64", "NOTE OFF 64". Unbound: empty.
    juce::String getMessageText (int action, bool withLabel) const;

    // The first action bound to this message's kind and number, or -1.
    int findAction (const juce::MidiMessage& message) const;
    int findAction (int kind, int messageNumber) const;

    // Reads a binding text of the stage-mode file ("PC 3", "CC CTRL 7", "CC ON 64", "CC OFF 64").
    // A text with neither "PC " nor "CC " leaves the action's binding as it was.
    void setFromText (int action, const juce::String& text);
    // Reads every action's binding text from the stage-mode file's "MIDI" object, by the actions'
    // identifiers in action order; actions without a text keep their binding.
    void setFromTexts (const juce::StringArray& actionIds, const juce::var& midiObject);

    // Binds the action to kind/number. An action that already matched them keeps its kind but moves to
    // one above the largest number of that kind, so the message keeps a single meaning. Returns that
    // displaced action when it is not `action` itself, else -1.
    int learn (int action, int kind, int messageNumber);

    // Kind of a message whatever its channel, -1 for anything that can never be bound.
    static int getStageMidiKind (const juce::MidiMessage& message) noexcept;
    // The first data byte for the bindable kinds, -1 otherwise.
    static int getStageMidiNumber (const juce::MidiMessage& message) noexcept;
    // Clock, start/stop, active sensing, reset (0xF8 to 0xFF): devices send them on their own.
    static bool isSystemRealTime (const juce::MidiMessage& message) noexcept;

    int number[numActions];
    int type[numActions];
    const juce::StringArray typePrefix { "PC ", "CC ", "CC ", "CC " };
    const juce::StringArray typeLabel { "", "CTRL ", "ON ", "OFF " };
    const juce::StringArray shownPrefix { "PC ", "CC ", "NOTE ", "NOTE OFF " };
};
