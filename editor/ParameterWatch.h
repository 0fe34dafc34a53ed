#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Runs a function on the message thread whenever one of a few parameters changes, whoever changes it: a
// click, a preset load, stage mode or host automation. It is how panels learn of state that no attachment
// of theirs carries (the top bar's dynamic-control button follows eleven switches it has no control for).
//
// Threads: parameterChanged may arrive on any thread, the host's audio thread included. On the message
// thread the function runs at once; on any other thread the change only triggers an AsyncUpdater, the same
// hand-off JUCE's attachments make: no allocation and no call into the editor, and one message posted until
// it is delivered (posting takes the message queue's lock once), however many changes come in between. The
// function then runs once on the message thread.
class ParameterWatch : private juce::AudioProcessorValueTreeState::Listener, private juce::AsyncUpdater
{
public:
    ParameterWatch (juce::AudioProcessorValueTreeState& state, const juce::StringArray& parameterIds,
                    std::function<void()> onChange);
    ~ParameterWatch() override;

private:
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState& state;
    const juce::StringArray parameterIds;
    const std::function<void()> onChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterWatch)
};
