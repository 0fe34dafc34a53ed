#include "editor/cards/AmpComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

AmpComponent::AmpComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void AmpComponent::paint (juce::Graphics&)
{
}
