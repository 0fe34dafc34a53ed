/*
 * Adds this object as listener for every watched id and removes it again on destruction; changes
 * on the message thread call the function at once, others go through the AsyncUpdater to
 * handleAsyncUpdate.
 */
#include "editor/ParameterWatch.h"

ParameterWatch::ParameterWatch (juce::AudioProcessorValueTreeState& s, const juce::StringArray& ids,
                                std::function<void()> callback)
    : state (s)
    , parameterIds (ids)
    , onChange (std::move (callback))
{
    for (const auto& id : parameterIds)
        state.addParameterListener (id, this);
}

ParameterWatch::~ParameterWatch()
{
    for (const auto& id : parameterIds)
        state.removeParameterListener (id, this);
    // Listeners are removed first, so no further update can be triggered after this cancel.
    cancelPendingUpdate();
}

void ParameterWatch::parameterChanged (const juce::String&, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Anything still pending from another thread is covered by this call.
        cancelPendingUpdate();
        onChange();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ParameterWatch::handleAsyncUpdate()
{
    onChange();
}
