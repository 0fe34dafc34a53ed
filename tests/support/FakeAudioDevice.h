#pragma once

// A stand-in audio driver for tests: a device type with one device that offers chosen rates, buffer sizes and
// channels, opens like a real device (or refuses one rate), and runs blocks through the callback it was started
// with when the test asks, as a driver's audio thread would.
#include <juce_audio_devices/juce_audio_devices.h>

#include <utility>
#include <vector>

namespace torva::test
{
// What the fake device offers, and the one sample rate it refuses to open at (0: none).
struct FakeDeviceOffer
{
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> sizes { 128, 256 };
    int outputs = 2, inputs = 2;
    double refusedRate = 0.0;
    // Further devices the driver lists after its own, each offering the same.
    juce::StringArray moreDevices;
};

class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& deviceName, const juce::String& driverName, const FakeDeviceOffer& o)
        : juce::AudioIODevice (deviceName, driverName)
        , offer (o)
    {
    }

    // A device that is already open with the given block size, at 48 kHz, with that many active channels:
    // for callbacks that the test starts and drives by hand.
    FakeAudioDevice (int bufferSize, int numInputs, int numOutputs)
        : FakeAudioDevice ("Fake Device", "Fake", offerFor (bufferSize, numInputs, numOutputs))
    {
        juce::BigInteger ins, outs;
        ins.setRange (0, numInputs, true);
        outs.setRange (0, numOutputs, true);
        open (ins, outs, 48000.0, bufferSize);
    }

    ~FakeAudioDevice() override { stop(); }

    // Like a driver with separate inputs and outputs: a side opened without a device has no channels.
    juce::StringArray getOutputChannelNames() override
    {
        return outputDeviceName.isEmpty() ? juce::StringArray() : channelNames ("out", offer.outputs);
    }
    juce::StringArray getInputChannelNames() override
    {
        return inputDeviceName.isEmpty() ? juce::StringArray() : channelNames ("in", offer.inputs);
    }
    juce::Array<double> getAvailableSampleRates() override { return offer.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return offer.sizes; }
    int getDefaultBufferSize() override { return offer.sizes[0]; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double newRate, int newSize) override
    {
        if (newRate == offer.refusedRate)
            return "The fake device refuses " + juce::String (newRate) + " Hz";
        activeInputs = ins;
        activeOutputs = outs;
        rate = newRate;
        size = newSize;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    // Like a real driver: the callback hears of the start before its first block and of the stop after its last.
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr && newCallback != callback)
        {
            stop();
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Runs one block of the active channels through the started callback, as the driver's thread would;
    // false when the device is not running.
    bool render (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples)
    {
        if (callback == nullptr)
            return false;
        callback->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, {});
        return true;
    }

    // The devices the two sides were opened with (the device's own name for both unless the driver says).
    juce::String inputDeviceName = getName(), outputDeviceName = getName();

private:
    static FakeDeviceOffer offerFor (int bufferSize, int numInputs, int numOutputs)
    {
        FakeDeviceOffer o;
        o.rates = { 48000.0 };
        o.sizes = { bufferSize };
        o.inputs = numInputs;
        o.outputs = numOutputs;
        return o;
    }

    static juce::StringArray channelNames (const juce::String& prefix, int count)
    {
        juce::StringArray result;
        for (int i = 1; i <= count; ++i)
            result.add (prefix + " " + juce::String (i));
        return result;
    }

    FakeDeviceOffer offer;
    juce::BigInteger activeInputs, activeOutputs;
    double rate = 0.0;
    int size = 0;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A driver with the device "<type name> Device", and the offer's further devices.
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (const juce::String& driverName, const FakeDeviceOffer& o)
        : juce::AudioIODeviceType (driverName)
        , offer (o)
    {
    }

    juce::String getDeviceName() const { return getTypeName() + " Device"; }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names { getDeviceName() };
        names.addArray (offer.moreDevices);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* fake = dynamic_cast<FakeAudioDevice*> (device);
        return fake == nullptr
                   ? -1
                   : getDeviceNames (asInput).indexOf (asInput ? fake->inputDeviceName : fake->outputDeviceName);
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        auto* device = new FakeAudioDevice (outputName.isNotEmpty() ? outputName : inputName, getTypeName(), offer);
        device->inputDeviceName = inputName;
        device->outputDeviceName = outputName;
        return device;
    }

private:
    FakeDeviceOffer offer;
};

// Makes the named fake driver current in the manager and opens its device with input 1, outputs 1 and 2, at the
// given rate and size; returns the manager's error text (empty on success).
inline juce::String openFakeDevice (juce::AudioDeviceManager& manager, const juce::String& typeName, double rate,
                                    int size)
{
    manager.setCurrentAudioDeviceType (typeName, true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = setup.inputDeviceName = typeName + " Device";
    setup.sampleRate = rate;
    setup.bufferSize = size;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, 1, true);
    setup.outputChannels.setRange (0, 2, true);
    return manager.setAudioDeviceSetup (setup, true);
}

// A device manager whose only drivers are fake ones, the first opened at the given rate and size.
class FakeDeviceManager : public juce::AudioDeviceManager
{
public:
    using Drivers = std::vector<std::pair<juce::String, FakeDeviceOffer>>;

    FakeDeviceManager (Drivers d, double rate, int size)
        : drivers (std::move (d))
    {
        getAvailableDeviceTypes(); // creates the fake drivers
        error = openFakeDevice (*this, drivers.front().first, rate, size);
    }

    FakeDeviceManager (const FakeDeviceOffer& offer, double rate, int size)
        : FakeDeviceManager (Drivers { { "Fake", offer } }, rate, size)
    {
    }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        for (const auto& [name, offer] : drivers)
            types.add (new FakeAudioDeviceType (name, offer));
    }

    juce::String error;

private:
    Drivers drivers;
};
} // namespace torva::test
