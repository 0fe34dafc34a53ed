// The cabinet stage inside a real processor: what it plays from the first block, its make-up gain, the
// pending change while it is off, and the default for paths naming no file.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "StateTestSupport.h"
#include "../support/TestHelpers.h"

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using namespace torva::test;

// The engines normalise a single-spike response to this height.
constexpr float normalisedSpike = 0.125f;

class Cabinet : public ::testing::Test
{
protected:
    Cabinet() { setParameter (*processor, ParamId::isCabOn, 1.0f); }

    CabinetConvolver& cabinet() { return processor->cabinet; }

    juce::File makeImpulse (const juce::String& name, int length = 64)
    {
        auto file = folder.folder.getChildFile (name);
        writeWav (file, unitImpulse (length));
        return file;
    }

    int builtInDefaultLength()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::MemoryInputStream> (BinaryData::CHP_AmericanClassic_wav,
                                                       (size_t) BinaryData::CHP_AmericanClassic_wavSize, false)));
        return (int) reader->lengthInSamples;
    }

    TemporaryFolder folder;
    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
};
} // namespace

TEST_F (Cabinet, UnitImpulseGivesTheGainTimesTheNormalisedInputFromTheFirstBlock)
{
    cabinet().setImpulseResponseFile (makeImpulse ("Spike.wav"));
    cabinet().prepare (48000.0, 64);
    ASSERT_EQ (cabinet().getLoadedImpulseResponseSize(), 64);

    // Longer than the engines' piece size, so the stage has to cut it up itself.
    juce::AudioBuffer<float> buffer (2, 5000), input (2, 5000);
    fillSine (input, 440.0, 48000.0, 0.5f);
    buffer.makeCopyOf (input);
    cabinet().process (buffer.getArrayOfWritePointers(), buffer.getNumSamples(), 2);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_NEAR (buffer.getSample (c, i), 2.8f * normalisedSpike * input.getSample (c, i), 1.0e-5f)
                << "channel " << c << " sample " << i;
}

// The engines resample the response to the running rate and then normalise its energy, which makes it
// louder by the square root of the rate; the make-up gain takes that out (2.8 at 48 kHz).
TEST_F (Cabinet, SoundsEquallyLoudAtEveryRate)
{
    const auto levelAt = [this] (double rate)
    {
        cabinet().prepare (rate, 256);
        cabinet().reset();
        const int length = (int) (rate * 0.25);
        juce::AudioBuffer<float> buffer (2, length);
        fillSine (buffer, 440.0, rate, 0.25f);
        for (int start = 0; start < length; start += 256)
        {
            float* channels[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            cabinet().process (channels, juce::jmin (256, length - start), 2);
        }
        // The second half, after the response has filled in.
        return juce::Decibels::gainToDecibels (rmsOf (buffer.getReadPointer (0, length / 2), length / 2));
    };

    cabinet().prepare (48000.0, 256);
    EXPECT_FLOAT_EQ (cabinet().getOutputGain(), 2.8f);

    const double reference = levelAt (48000.0);
    for (const double rate : { 8000.0, 44100.0, 88200.0, 96000.0, 192000.0, 384000.0 })
        // At 8 kHz the responses lose their top above 4 kHz (they stay open to about 8 kHz), so the energy
        // normalisation lifts what remains by up to 3 dB.
        EXPECT_NEAR (levelAt (rate), reference, rate < 44100.0 ? 3.5 : 0.5) << rate;
}

TEST_F (Cabinet, OffLeavesTheBlockUnchangedAndTheChangePending)
{
    cabinet().prepare (48000.0, 256);
    setParameter (*processor, ParamId::isCabOn, 0.0f);
    const auto spike = makeImpulse ("Spike.wav");
    cabinet().setImpulseResponseFile (spike);
    EXPECT_TRUE (cabinet().hasPendingChange());

    juce::AudioBuffer<float> buffer (2, 256), input (2, 256);
    fillSine (input, 440.0, 48000.0, 0.5f);
    buffer.makeCopyOf (input);
    cabinet().process (buffer.getArrayOfWritePointers(), 256, 2);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
    EXPECT_TRUE (cabinet().hasPendingChange());

    // Switched on again: the first block hands the change over.
    setParameter (*processor, ParamId::isCabOn, 1.0f);
    cabinet().process (buffer.getArrayOfWritePointers(), 256, 2);
    EXPECT_FALSE (cabinet().hasPendingChange());
    EXPECT_EQ (cabinet().getImpulseResponseFile(), spike);
}

TEST_F (Cabinet, ThePathInUseAgainChangesNothing)
{
    int notifications = 0;
    cabinet().onImpulseResponseChanged = [&] { ++notifications; };
    const auto spike = makeImpulse ("Spike.wav");

    cabinet().setImpulseResponseFile (spike);
    cabinet().loadPendingImpulseResponse();
    EXPECT_EQ (notifications, 1);

    cabinet().setImpulseResponseFile (spike);
    EXPECT_EQ (notifications, 1);
    EXPECT_FALSE (cabinet().hasPendingChange());
}

// Files that are there but unusable are refused instead (ImpulseResponseCheckTests).
TEST_F (Cabinet, PathsNamingNoFileSelectTheDefaultAndNeverReachTheEngines)
{
    const auto defaultFile = cabinet().getDefaultImpulseResponseFile();
    ASSERT_TRUE (defaultFile.existsAsFile());

    auto aFolder = folder.folder.getChildFile ("Folder.wav");
    aFolder.createDirectory();

    int notifications = 0;
    cabinet().onImpulseResponseChanged = [&] { ++notifications; };

    const juce::File cases[] = { aFolder, folder.folder.getChildFile ("Missing.wav"), juce::File() };
    for (const auto& file : cases)
    {
        // Start from another response, so every case is a change.
        cabinet().setImpulseResponseFile (makeImpulse ("Spike.wav"));
        notifications = 0;

        cabinet().setImpulseResponseFile (file);
        EXPECT_EQ (cabinet().getImpulseResponseFile(), defaultFile) << file.getFullPathName();
        EXPECT_TRUE (cabinet().hasPendingChange());
        EXPECT_EQ (notifications, 1);

        // The engines play the default, not the unit impulse an unreadable path would give.
        cabinet().prepare (48000.0, 256);
        EXPECT_EQ (cabinet().getLoadedImpulseResponseSize(), builtInDefaultLength()) << file.getFullPathName();
    }
}

TEST_F (Cabinet, AnUnreadableDefaultPlaysTheBuiltInResponse)
{
    const auto missingDefault = folder.folder.getChildFile ("Gone.wav");
    cabinet().setDefaultImpulseResponse (missingDefault);
    cabinet().prepare (44100.0, 128);

    EXPECT_EQ (cabinet().getImpulseResponseFile(), missingDefault);
    const auto resampledLength = (double) builtInDefaultLength() * 44100.0 / 48000.0;
    EXPECT_NEAR (cabinet().getLoadedImpulseResponseSize(), resampledLength, 2.0);
}

TEST_F (Cabinet, ProcessorSetUpLoadsTheResponseBeforeTheFirstBlock)
{
    cabinet().setImpulseResponseFile (makeImpulse ("Spike.wav", 32));
    processor->prepareToPlay (48000.0, 480);
    EXPECT_FALSE (cabinet().hasPendingChange());
    EXPECT_EQ (cabinet().getLoadedImpulseResponseSize(), 32);
}

TEST_F (Cabinet, AChangeFromAnotherThreadIsAnnouncedOnTheMessageThread)
{
    std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };
    cabinet().onImpulseResponseChanged = [&]
    { (juce::MessageManager::getInstance()->isThisTheMessageThread() ? onMessageThread : elsewhere)++; };

    const auto spike = makeImpulse ("Spike.wav");
    std::thread host ([&] { cabinet().setImpulseResponseFile (spike); });
    host.join();
    EXPECT_TRUE (waitUntil ([&] { return onMessageThread.load() > 0; }));
    runPendingMessages();

    EXPECT_EQ (onMessageThread.load(), 1);
    EXPECT_EQ (elsewhere.load(), 0);
}

TEST_F (Cabinet, EmptyBlocksAndOneChannelAreSafe)
{
    cabinet().setImpulseResponseFile (makeImpulse ("Spike.wav"));
    cabinet().prepare (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    cabinet().process (buffer.getArrayOfWritePointers(), 0, 2);

    // Mono processing: channel 0 only; the processor copies it to the other side afterwards.
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    cabinet().process (buffer.getArrayOfWritePointers(), 256, 1);
    EXPECT_NEAR (buffer.getSample (0, 0), 2.8f * normalisedSpike, 1.0e-5f);
    EXPECT_EQ (buffer.getSample (1, 0), 1.0f);
}
