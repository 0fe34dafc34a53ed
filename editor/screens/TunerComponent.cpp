#include "editor/screens/TunerComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

TunerComponent::TunerComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void TunerComponent::paint (juce::Graphics&)
{
}
