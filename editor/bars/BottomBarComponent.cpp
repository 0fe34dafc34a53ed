#include "editor/bars/BottomBarComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

BottomBarComponent::BottomBarComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void BottomBarComponent::paint (juce::Graphics&)
{
}
