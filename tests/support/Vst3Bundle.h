#pragma once

// The built VST3 bundle (TORVA_VST3_BUNDLE, set by the build), loaded through JUCE's own VST3 hosting the way a
// host loads it, and the plug-in's own state handed to it the way JUCE's VST3 host wraps it.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace torva::test
{
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3Bundle (double sampleRate, int blockSize,
                                                                  juce::PluginDescription* description = nullptr)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::File (TORVA_VST3_BUNDLE).getFullPathName());
    if (found.isEmpty())
        return nullptr;

    if (description != nullptr)
        *description = *found[0];
    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

// JUCE's VST3 host keeps the component's state as base64 in an XML wrapper around the plug-in's own block.
inline void restoreVst3PluginState (juce::AudioProcessor& instance, const juce::MemoryBlock& pluginState)
{
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
} // namespace torva::test
