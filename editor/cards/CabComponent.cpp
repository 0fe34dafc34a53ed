#include "editor/cards/CabComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

CabComponent::CabComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void CabComponent::paint (juce::Graphics&)
{
}
