#include "editor/popups/IOSettingsComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

IOSettingsComponent::IOSettingsComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void IOSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (gui::panelColour);
}
