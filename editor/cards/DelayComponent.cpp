#include "editor/cards/DelayComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

DelayComponent::DelayComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void DelayComponent::paint (juce::Graphics&)
{
}
