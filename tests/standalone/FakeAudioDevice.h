/*
 * Stands in for a sound card in tests. It opens, starts and stops without doing anything, reports
 * one sample rate of 48000 Hz and one buffer size, and never calls a callback itself, so a test
 * feeds blocks straight to the holder's callback. Only the buffer size and the active channel
 * masks come from the constructor; everything else is fixed.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace torva::test
{
// A device that only reports the buffer size and channel counts it was given; the test drives its callback.
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (int bufferSize, int numInputs, int numOutputs)
        : juce::AudioIODevice ("Fake", "Fake"), bufferSizeSamples (bufferSize)
    {
        // setRange sets bits 0 to numInputs-1, so (256, 2, 2) marks channels 0 and 1 active on
        // each side; a count of zero leaves the mask empty.
        inputs.setRange (0, numInputs, true);
        outputs.setRange (0, numOutputs, true);
    }

    // The names stay two per side whatever channel counts were given.
    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSizeSamples }; }
    int getDefaultBufferSize() override { return bufferSizeSamples; }
    // An empty error string is how JUCE reports a successful open.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSizeSamples; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int bufferSizeSamples;
    juce::BigInteger inputs, outputs;
};
} // namespace torva::test
