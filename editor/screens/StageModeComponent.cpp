#include "editor/screens/StageModeComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

StageModeComponent::StageModeComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void StageModeComponent::paint (juce::Graphics& g)
{
    g.setColour (gui::panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getWidth() * 0.01181f);
}
