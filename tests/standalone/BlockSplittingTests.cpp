/*
 * Checks that CallbackMaxSizeEnforcer, wrapped around another audio callback, never hands it more
 * samples or channels than the device announced. audioDeviceAboutToStart reads the device's buffer
 * size and channel counts. Each later device callback is then cut into chunks no longer than that
 * size, with every channel pointer advanced past the samples already forwarded. RecordingCallback
 * sits behind the enforcer and logs each forwarded call. DeviceBlock supplies exactly sized heap
 * buffers, so a read or write past them shows under the address sanitizer. Every test starts the
 * enforcer before running a block.
 */
#include <gtest/gtest.h>

#include "../support/FakeAudioDevice.h"
#include "standalone/StandalonePluginHolder.h"

#include <memory>
#include <vector>

using torva::test::FakeAudioDevice;

namespace
{
// Records every call it receives and touches every sample it is handed, so a pointer past the device's
// buffers shows up under the address sanitizer.
struct RecordingCallback : juce::AudioIODeviceCallback
{
    struct Call
    {
        int numInputs, numOutputs, numSamples;
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
    };

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        // Keeps the pointer arrays so each chunk's addresses can be checked against the device
        // block's.
        calls.push_back ({ numIns, numOuts, numSamples, { in, in + numIns }, { out, out + numOuts } });
        for (int c = 0; c < numOuts; ++c)
            for (int i = 0; i < numSamples; ++i)
                out[c][i] = c < numIns ? in[c][i] : 0.0f;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }

    std::vector<Call> calls;
    int starts = 0, stops = 0;
};

// Channel buffers allocated one by one, each exactly as long as the device block, with exactly as many
// pointers as the device passes.
struct DeviceBlock
{
    DeviceBlock (int numIns, int numOuts, int numSamples)
    {
        for (int c = 0; c < numIns; ++c)
        {
            inputStorage.push_back (std::make_unique<float[]> ((size_t) numSamples));
            for (int i = 0; i < numSamples; ++i)
                inputStorage.back()[(size_t) i] = (float) (c + 1);
            inputs.push_back (inputStorage.back().get());
        }
        for (int c = 0; c < numOuts; ++c)
        {
            outputStorage.push_back (std::make_unique<float[]> ((size_t) numSamples));
            outputs.push_back (outputStorage.back().get());
        }
    }

    std::vector<std::unique_ptr<float[]>> inputStorage, outputStorage;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
};

void runBlock (juce::AudioIODeviceCallback& callback, DeviceBlock& block, int numSamples)
{
    callback.audioDeviceIOCallbackWithContext (block.inputs.data(), (int) block.inputs.size(), block.outputs.data(),
                                               (int) block.outputs.size(), numSamples, {});
}
} // namespace

TEST (CallbackMaxSizeEnforcer, SplitsLongBlocksIntoAnnouncedSizeWithAdvancedPointers)
{
    RecordingCallback recorder;
    juce::StandalonePluginHolder::CallbackMaxSizeEnforcer enforcer (recorder);
    FakeAudioDevice device (256, 2, 2);
    enforcer.audioDeviceAboutToStart (&device);
    EXPECT_EQ (recorder.starts, 1);

    DeviceBlock block (2, 2, 1000);
    runBlock (enforcer, block, 1000);

    // 1000 = 3 × 256 + 232: three full chunks, then the remainder.
    const int expectedLengths[] = { 256, 256, 256, 232 };
    ASSERT_EQ (recorder.calls.size(), std::size (expectedLengths));

    int position = 0;
    for (size_t k = 0; k < recorder.calls.size(); ++k)
    {
        const auto& call = recorder.calls[k];
        SCOPED_TRACE (k);
        EXPECT_EQ (call.numSamples, expectedLengths[k]);
        ASSERT_EQ (call.numInputs, 2);
        ASSERT_EQ (call.numOutputs, 2);
        for (int c = 0; c < 2; ++c)
        {
            // Each chunk must start where the previous one ended, on both inputs and outputs.
            EXPECT_EQ (call.inputs[(size_t) c], block.inputs[(size_t) c] + position);
            EXPECT_EQ (call.outputs[(size_t) c], block.outputs[(size_t) c] + position);
        }
        position += call.numSamples;
    }

    // Every output sample was written once from its own input channel.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (block.outputs[(size_t) c][i], (float) (c + 1));

    enforcer.audioDeviceStopped();
    EXPECT_EQ (recorder.stops, 1);
}

TEST (CallbackMaxSizeEnforcer, EmptyBlocksAndShortBlocks)
{
    RecordingCallback recorder;
    juce::StandalonePluginHolder::CallbackMaxSizeEnforcer enforcer (recorder);
    FakeAudioDevice device (256, 2, 2);
    enforcer.audioDeviceAboutToStart (&device);

    DeviceBlock block (2, 2, 256);
    // A zero-length device block forwards no call at all.
    runBlock (enforcer, block, 0);
    EXPECT_TRUE (recorder.calls.empty());

    // A block shorter than the announced size passes through as one call.
    runBlock (enforcer, block, 100);
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0].numSamples, 100);
}

TEST (CallbackMaxSizeEnforcer, DeviceAnnouncingNoBufferSizeStillReturns)
{
    RecordingCallback recorder;
    juce::StandalonePluginHolder::CallbackMaxSizeEnforcer enforcer (recorder);
    // The device announces a buffer size of 0, and the expected calls are one-sample chunks, so
    // processing still advances and ends.
    FakeAudioDevice device (0, 1, 1);
    enforcer.audioDeviceAboutToStart (&device);

    DeviceBlock block (1, 1, 5);
    runBlock (enforcer, block, 5);

    ASSERT_EQ (recorder.calls.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ (recorder.calls[k].numSamples, 1);
        EXPECT_EQ (recorder.calls[k].outputs[0], block.outputs[0] + k);
    }
}

TEST (CallbackMaxSizeEnforcer, StaysInsideTheChannelsTheDevicePasses)
{
    struct Case
    {
        int announcedIns, announcedOuts, passedIns, passedOuts;
    };
    // The first three cases pass fewer channels than announced on at least one side, and the last
    // passes more than announced.
    const Case cases[] = { { 2, 2, 1, 2 }, { 2, 2, 2, 1 }, { 2, 2, 0, 0 }, { 1, 1, 2, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.announcedIns << "/" << c.announcedOuts << " announced, " << c.passedIns
                                         << "/" << c.passedOuts << " passed");
        RecordingCallback recorder;
        juce::StandalonePluginHolder::CallbackMaxSizeEnforcer enforcer (recorder);
        FakeAudioDevice device (64, c.announcedIns, c.announcedOuts);
        enforcer.audioDeviceAboutToStart (&device);

        DeviceBlock block (c.passedIns, c.passedOuts, 100);
        runBlock (enforcer, block, 100);

        // 100 samples at an announced size of 64 split into 64 then 36.
        ASSERT_EQ (recorder.calls.size(), 2u);
        for (const auto& call : recorder.calls)
        {
            // Forwarded channel counts are the smaller of announced and passed, so the recorder
            // never touches a missing buffer.
            EXPECT_EQ (call.numInputs, std::min (c.announcedIns, c.passedIns));
            EXPECT_EQ (call.numOutputs, std::min (c.announcedOuts, c.passedOuts));
        }
    }
}
