#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The MIDI binding of each stage action: a kind (0 program change, 1 control change, 2 note on,
// 3 note off, -1 unbound) and a number.
struct StageMidiMap
{
    static constexpr int numActions = 20;

    StageMidiMap()
    {
        for (int i = 0; i < numActions; ++i)
        {
            number[i] = 0;
            type[i] = -1;
        }
    }

    juce::String getMessageText (int action, bool withLabel) const;
    int findAction (const juce::MidiMessage& message) const;

    int number[numActions];
    int type[numActions];
    const juce::StringArray typePrefix { "PC ", "CC ", "CC ", "CC " };
    const juce::StringArray typeLabel { "", "CTRL ", "ON ", "OFF " };
};
