#include "editor/bars/TopBarComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

TopBarComponent::TopBarComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void TopBarComponent::paint (juce::Graphics&)
{
}
