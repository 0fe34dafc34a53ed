/*
 * Builds the standalone plugin holder on settings kept in a temporary folder and checks what it
 * does with them. The holder is the current holder for its lifetime and keeps input muted until
 * told otherwise. It writes the device set-up and mute flag on destruction, and restores processor
 * state only when savePluginState stored a readable one. Audio runs through the holder's device
 * callback with a fake device, so no hardware is involved.
 */
#include <gtest/gtest.h>

#include "../support/TestHelpers.h"
#include "../support/FakeAudioDevice.h"
#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "standalone/StandalonePluginHolder.h"

using torva::test::FakeAudioDevice;

namespace
{
class PluginHolder : public testing::Test
{
protected:
    std::unique_ptr<juce::PropertiesFile> openSettings()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay turns off timed saving, so the file on disk changes only on an explicit
        // save or when the PropertiesFile is destroyed.
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (folder.folder.getChildFile ("TORVA.settings"), options);
    }

    static ZkPluginAudioProcessor& processorOf (juce::StandalonePluginHolder& holder)
    {
        // Dereferences without a check; the first test asserts this cast succeeds.
        return *dynamic_cast<ZkPluginAudioProcessor*> (holder.processor.get());
    }

    static float parameterValue (juce::StandalonePluginHolder& holder, const char* id)
    {
        return processorOf (holder).parameters.getRawParameterValue (id)->load();
    }

    // Runs a block of a loud sine through the holder, as the device thread would, and returns the processor's
    // input meter.
    static float inputLevelAfterBlock (juce::StandalonePluginHolder& holder, int numSamples)
    {
        juce::AudioBuffer<float> in (2, numSamples), out (2, numSamples);
        torva::test::fillSine (in, 440.0, 48000.0, 0.5f);
        // Two input and two output channels of numSamples each, matching the fake device's two
        // active channels on each side.
        holder.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                 numSamples, {});
        return processorOf (holder).meters.getLevel (0);
    }

    torva::test::TemporaryFolder folder;
};
} // namespace

TEST_F (PluginHolder, IsTheCurrentHolderWhileItExists)
{
    EXPECT_EQ (juce::StandalonePluginHolder::currentInstance, nullptr);
    {
        // settings is declared before holder, so the holder is destroyed first and can still write
        // into it before the settings themselves go.
        auto settings = openSettings();
        juce::StandalonePluginHolder holder (settings.get(), false);
        EXPECT_EQ (juce::StandalonePluginHolder::currentInstance, &holder);
        ASSERT_NE (dynamic_cast<ZkPluginAudioProcessor*> (holder.processor.get()), nullptr);
        // With no device started, the holder has prepared the processor at 44100 Hz with
        // 512-sample blocks.
        EXPECT_EQ (holder.processor->getSampleRate(), 44100.0);
        EXPECT_EQ (holder.processor->getBlockSize(), 512);
        EXPECT_TRUE (holder.getProcessorHasPotentialFeedbackLoop());
    }
    EXPECT_EQ (juce::StandalonePluginHolder::currentInstance, nullptr);
}

TEST_F (PluginHolder, InputIsMutedUntilReleasedAndTheReleaseIsKept)
{
    {
        auto settings = openSettings();
        juce::StandalonePluginHolder holder (settings.get(), false);
        ASSERT_TRUE ((bool) holder.getMuteInputValue().getValue());

        FakeAudioDevice device (256, 2, 2);
        holder.audioDeviceAboutToStart (&device);

        // While muted the processor sees silence, so its meter reads exactly zero.
        EXPECT_EQ (inputLevelAfterBlock (holder, 256), 0.0f);

        holder.getMuteInputValue() = false;
        torva::test::runPendingMessages(); // the holder hears of the value asynchronously
        // The sine's peak is 0.5, so a level above 0.1 shows the input now reaches the processor.
        EXPECT_GT (inputLevelAfterBlock (holder, 256), 0.1f);

        // Ends the device session begun with audioDeviceAboutToStart before the holder is
        // destroyed.
        holder.audioDeviceStopped();
    }

    // Destroying the holder stores the device set-up and the mute flag, never the processor state.
    auto settings = openSettings();
    EXPECT_EQ (settings->getValue ("shouldMuteInput"), "0");
    EXPECT_TRUE (settings->containsKey ("audioSetup"));
    EXPECT_FALSE (settings->containsKey ("filterState"));

    juce::StandalonePluginHolder restarted (settings.get(), false);
    // The flag written at destruction is read back by a fresh holder on the same settings object.
    EXPECT_FALSE ((bool) restarted.getMuteInputValue().getValue());
}

TEST_F (PluginHolder, SavedProcessorStateComesBackAndADamagedOneIsIgnored)
{
    const float reverbLevel = 0.71f;
    {
        auto settings = openSettings();
        juce::StandalonePluginHolder holder (settings.get(), false);
        processorOf (holder).setParameterById (
            ParamId::reverbLevel,
            processorOf (holder).parameters.getParameter (ParamId::reverbLevel)->convertTo0to1 (reverbLevel));
        holder.savePluginState();
    }
    {
        auto settings = openSettings();
        juce::StandalonePluginHolder holder (settings.get(), false);
        // The tolerance allows a small difference between the value set and the one restored.
        EXPECT_NEAR (parameterValue (holder, ParamId::reverbLevel), reverbLevel, 0.006f);
    }

    const char* damaged[] = { "", "12.abc", "not base64 at all!", "4.AAAA" };
    for (auto* text : damaged)
    {
        SCOPED_TRACE (text);
        auto settings = openSettings();
        settings->setValue ("filterState", text);
        juce::StandalonePluginHolder holder (settings.get(), false);
        EXPECT_NEAR (parameterValue (holder, ParamId::reverbLevel), 0.25f, 0.006f);
    }
}

TEST (StatePatterns, FileSuffixes)
{
    // An empty suffix yields an empty pattern, and the leading dot is optional: "state" and
    // ".state" both give "*.state".
    EXPECT_EQ (juce::StandalonePluginHolder::getFilePatterns (""), "");
    EXPECT_EQ (juce::StandalonePluginHolder::getFilePatterns (".state"), "*.state");
    EXPECT_EQ (juce::StandalonePluginHolder::getFilePatterns ("state"), "*.state");
}
