// The built VST3 bundle, loaded through JUCE's own VST3 hosting the way a host loads it.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    const juce::File bundle (TORVA_VST3_BUNDLE);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        return nullptr;

    description = *found[0];
    juce::String error;
    return format.createInstanceFromDescription (description, 48000.0, 512, error);
}
} // namespace

TEST (Vst3Bundle, HostFindsTheEffectWithItsParametersProgramsAndAudio)
{
    ASSERT_TRUE (juce::File (TORVA_VST3_BUNDLE).isDirectory()) << TORVA_VST3_BUNDLE;

    juce::PluginDescription description;
    auto instance = loadBundle (description);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, "TORVA");
    EXPECT_EQ (description.manufacturerName, "ZELK");
    EXPECT_EQ (description.version, "1.5.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Distortion"));

    // Our 85 parameters come first, in layout order; after them the VST3 client adds the bypass, the program
    // list and its MIDI-controller parameters (through which VST3 hosts deliver control changes).
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 86);
    EXPECT_EQ (parameters[0]->getName (100), "InputGaindB");
    EXPECT_EQ (parameters[84]->getName (100), "ReverbLevel");
    ASSERT_NE (instance->getBypassParameter(), nullptr);
    EXPECT_EQ (instance->getBypassParameter()->getParameterIndex(), 85);
    EXPECT_EQ (parameters[86]->getName (100), "Program");
    for (int i = 87; i < parameters.size(); ++i)
        EXPECT_TRUE (parameters[i]->getName (100).startsWith ("MIDI CC ")) << i;
    EXPECT_EQ (instance->getNumPrograms(), 21);
    EXPECT_EQ (instance->getProgramName (0), "Default");
    EXPECT_EQ (instance->getProgramName (20), "Tap Tempo");

    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    float energy = 0.0f;
    bool finite = true;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            finite = finite && std::isfinite (buffer.getSample (c, i));
            energy += std::abs (buffer.getSample (c, i));
        }
    EXPECT_TRUE (finite);
    EXPECT_GT (energy, 0.0f);
    instance->releaseResources();
}
