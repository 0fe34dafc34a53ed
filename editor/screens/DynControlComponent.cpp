#include "editor/screens/DynControlComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

DynControlComponent::DynControlComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

void DynControlComponent::paint (juce::Graphics& g)
{
    g.setColour (gui::panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getWidth() * 0.01181f);
}
