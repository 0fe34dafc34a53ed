#include "processor/ZkPluginAudioProcessor.h"

juce::File ZkPluginAudioProcessor::getDefaultPresetFile() const
{
    return presetFolder.getChildFile ("Default.xml");
}

void ZkPluginAudioProcessor::loadPreset (const juce::File&, bool, bool) {}

void ZkPluginAudioProcessor::applyActivePreset() {}

bool ZkPluginAudioProcessor::savePreset (const juce::File&)
{
    return false;
}
