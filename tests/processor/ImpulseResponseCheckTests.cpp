// Impulse-response files the cabinet must refuse when they are chosen, written byte by byte into a temporary
// folder: absurd rates and lengths (which the engine would resample to billions of samples), samples that
// are not finite, and levels the engine's normalisation cannot use. The response in use stays and plays.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "../support/AudioFileBytes.h"
#include "../support/TestHelpers.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace torva::test;

enum class SampleFormat
{
    pcm16,
    float32
};

// A mono RIFF WAV file with any rate the header can hold, written without JUCE's writer (which checks rates).
void writeRawWav (const juce::File& file, double sampleRate, SampleFormat format, const std::vector<float>& samples)
{
    const int bytesPerSample = format == SampleFormat::pcm16 ? 2 : 4;
    const int dataSize = (int) samples.size() * bytesPerSample;
    const int rate = (int) sampleRate;

    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + dataSize);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (format == SampleFormat::pcm16 ? 1 : 3);
    wav.writeShort (1);
    wav.writeInt (rate);
    wav.writeInt (rate * bytesPerSample);
    wav.writeShort ((short) bytesPerSample);
    wav.writeShort ((short) (bytesPerSample * 8));
    wav.write ("data", 4);
    wav.writeInt (dataSize);

    for (const float sample : samples)
    {
        if (format == SampleFormat::pcm16)
            wav.writeShort ((short) std::lround (sample * 32767.0f));
        else
            wav.writeFloat (sample);
    }

    file.getParentDirectory().createDirectory();
    file.replaceWithData (wav.getData(), wav.getDataSize());
}

std::vector<float> spikeWith (int length, float height, int at, float value)
{
    auto samples = unitImpulse (length, height);
    samples[(size_t) at] = value;
    return samples;
}

struct RefusedFile
{
    const char* name;
    const char* reason; // part of the log line
    std::function<void (const juce::File&)> write;
};

class ImpulseResponseCheck : public ::testing::Test
{
protected:
    ImpulseResponseCheck()
    {
        setParameter (*processor, ParamId::isCabOn, 1.0f);
        writeWav (inUse, unitImpulse (64));
        cabinet().setImpulseResponseFile (inUse);
        cabinet().prepare (48000.0, 256);
    }

    CabinetConvolver& cabinet() { return processor->cabinet; }

    // The spike in use plays: the cabinet's output is its gain times the normalised spike times the input.
    void expectTheSpikePlays (const juce::String& after)
    {
        cabinet().reset();
        juce::AudioBuffer<float> buffer (2, 256), input (2, 256);
        fillSine (input, 440.0, 48000.0, 0.5f);
        buffer.makeCopyOf (input);
        cabinet().process (buffer.getArrayOfWritePointers(), 256, 2);
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), 2.8f * 0.125f * input.getSample (0, i), 1.0e-5f)
                << after << ", sample " << i;
    }

    TemporaryFolder folder;
    std::unique_ptr<ZkPluginAudioProcessor> processor = std::make_unique<ZkPluginAudioProcessor>();
    juce::File inUse = folder.folder.getChildFile ("InUse.wav");
};

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

const RefusedFile refusedFiles[] = {
    { "OneHertzLong.wav", "sample rate of 1 Hz",
      [] (const juce::File& f) { writeRawWav (f, 1.0, SampleFormat::pcm16, unitImpulse (50000)); } },
    { "OneHertzShort.wav", "sample rate of 1 Hz",
      [] (const juce::File& f) { writeRawWav (f, 1.0, SampleFormat::pcm16, unitImpulse (100)); } },
    { "Rate4k.wav", "sample rate of 4000 Hz",
      [] (const juce::File& f) { writeRawWav (f, 4000.0, SampleFormat::pcm16, unitImpulse (400)); } },
    { "Rate768k.wav", "sample rate of 768000 Hz",
      [] (const juce::File& f) { writeRawWav (f, 768000.0, SampleFormat::pcm16, unitImpulse (4000)); } },
    { "SixSeconds.wav", "lasts 6.0 s",
      [] (const juce::File& f) { writeRawWav (f, 48000.0, SampleFormat::pcm16, unitImpulse (288000)); } },
    { "OneNaN.wav", "not finite",
      [] (const juce::File& f)
      { writeRawWav (f, 48000.0, SampleFormat::float32, spikeWith (256, 0.5f, 100, notANumber)); } },
    { "Infinite.wav", "not finite",
      [] (const juce::File& f)
      { writeRawWav (f, 48000.0, SampleFormat::float32, spikeWith (256, 0.5f, 3, -infinity)); } },
    { "SilentFloat.wav", "level is unusable",
      [] (const juce::File& f) { writeRawWav (f, 48000.0, SampleFormat::float32, std::vector<float> (512, 0.0f)); } },
    { "SilentPcm.wav", "level is unusable",
      [] (const juce::File& f) { writeRawWav (f, 44100.0, SampleFormat::pcm16, std::vector<float> (512, 0.0f)); } },
    { "Whisper.wav", "level is unusable",
      [] (const juce::File& f) { writeRawWav (f, 48000.0, SampleFormat::float32, unitImpulse (256, 1.0e-5f)); } },
    { "Huge.wav", "level is unusable",
      [] (const juce::File& f) { writeRawWav (f, 48000.0, SampleFormat::float32, std::vector<float> (64, 3.0e38f)); } },
    { "Notes.wav", "not an audio file", [] (const juce::File& f) { f.replaceWithText ("not audio at all"); } },
    { "Empty.wav", "no samples", [] (const juce::File& f) { writeWav (f, {}); } },
};
} // namespace

TEST_F (ImpulseResponseCheck, AnUnusableFileIsRefusedWithOneLineAndTheResponseInUseKeepsPlaying)
{
    int notifications = 0;
    cabinet().onImpulseResponseChanged = [&] { ++notifications; };

    for (const auto& refused : refusedFiles)
    {
        SCOPED_TRACE (refused.name);
        const auto file = folder.folder.getChildFile (refused.name);
        refused.write (file);
        notifications = 0;

        const auto log = captureLogOutput ([&] { cabinet().setImpulseResponseFile (file); });

        EXPECT_EQ (countOf (log, "\n"), 1) << log;
        EXPECT_EQ (countOf (log, "Impulse response " + file.getFullPathName().toStdString() + " refused"), 1) << log;
        EXPECT_EQ (countOf (log, refused.reason), 1) << log;
        EXPECT_EQ (countOf (log, "the cabinet keeps InUse.wav"), 1) << log;

        EXPECT_EQ (cabinet().getImpulseResponseFile(), inUse);
        EXPECT_FALSE (cabinet().hasPendingChange());
        EXPECT_EQ (notifications, 1); // a panel showing the refused choice goes back
        EXPECT_EQ (cabinet().getLoadedImpulseResponseSize(), 64);
        expectTheSpikePlays (refused.name);
    }
}

// The same refusal when a preset or a restored state names the file: the whole chain keeps sounding.
TEST_F (ImpulseResponseCheck, APresetOrStateNamingAnUnusableFileKeepsTheResponseAndTheSound)
{
    const auto nanFile = processor->irFolder.getChildFile ("Broken.wav");
    writeRawWav (nanFile, 48000.0, SampleFormat::float32, spikeWith (256, 0.5f, 10, notANumber));

    auto preset = xmlOf (stateOf (*processor));
    preset->setAttribute ("cab_IRid", "Broken.wav");
    const auto presetFile = processor->presetFolder.getChildFile ("User/Broken.xml");
    ASSERT_TRUE (presetFile.replaceWithData (blockOf (*preset).getData(), blockOf (*preset).getSize()));

    const std::function<void()> loads[] = { [&] { processor->loadPreset (presetFile, true, true); },
                                            [&] { restore (*processor, blockOf (*preset)); } };
    for (const auto& load : loads)
    {
        const auto log = captureLogOutput (load);
        EXPECT_EQ (countOf (log, "Broken.wav refused"), 1) << log;
        EXPECT_EQ (cabinet().getImpulseResponseFile(), inUse);
    }

    processor->prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        fillSine (buffer, 220.0, 48000.0, 0.25f, block * 512);
        processor->processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << "block " << block;
        peak = juce::jmax (peak, peakOf (buffer, 0));
    }
    EXPECT_GT (peak, 0.01f);
}

TEST_F (ImpulseResponseCheck, ResponsesAtTheEdgesOfTheRangesAreAccepted)
{
    const struct
    {
        const char* name;
        double rate;
        SampleFormat format;
        std::vector<float> samples;
    } accepted[] = {
        { "Rate8k.wav", 8000.0, SampleFormat::pcm16, unitImpulse (80) },
        { "Rate384k.wav", 384000.0, SampleFormat::pcm16, unitImpulse (4000) },
        { "FiveSeconds.wav", 48000.0, SampleFormat::pcm16, unitImpulse (240000) },
        { "HotFloat.wav", 48000.0, SampleFormat::float32, unitImpulse (256, 8.0f) },
        { "Quiet.wav", 48000.0, SampleFormat::pcm16, unitImpulse (256, 0.002f) },
    };

    for (const auto& file : accepted)
    {
        SCOPED_TRACE (file.name);
        const auto path = folder.folder.getChildFile (file.name);
        writeRawWav (path, file.rate, file.format, file.samples);
        const auto log = captureLogOutput ([&] { cabinet().setImpulseResponseFile (path); });
        EXPECT_EQ (log, "");
        EXPECT_EQ (cabinet().getImpulseResponseFile(), path);
        EXPECT_TRUE (cabinet().hasPendingChange());
    }
}

// Headers JUCE's readers accept but then read for ever (a frame larger than their pass), crash on (a second
// format chunk after the data, whose frame of no bytes divides by zero) or allocate gigabytes for, and a file
// larger than any response. Each is refused from its header before any reader sees it. Every case runs in a
// child process with an alarm, so a read that never ends fails the test instead of holding up the run.
TEST_F (ImpulseResponseCheck, HeadersThatWouldStallOrCrashTheReaderAreRefusedBeforeItRuns)
{
    const auto formatChunk = [] (short numChannels, short bitsPerSample)
    {
        juce::MemoryOutputStream content;
        content.writeShort (1);
        content.writeShort (numChannels);
        content.writeInt (48000);
        content.writeInt (48000);
        content.writeShort (1);
        content.writeShort (bitsPerSample);
        return chunkBytes ("fmt ", 16, content.getMemoryBlock());
    };
    const struct
    {
        const char* name;
        const char* reason;
        std::function<void (const juce::File&)> write;
    } stalling[] = {
        { "Wide.wav", "claims 2881 channels",
          [] (const juce::File& f) { writeBytes (f, wavBytes (stallingChannelCount, 1)); } },
        { "WideAiff.wav", "claims 2881 channels",
          [] (const juce::File& f) { writeBytes (f, aiffBytes (stallingChannelCount, 1)); } },
        { "NegativeChannels.wav", "claims -1 channels", [] (const juce::File& f) { writeBytes (f, wavBytes (65535, 1)); } },
        { "SecondFormat.wav", "more than one format chunk",
          [&] (const juce::File& f) { writeBytes (f, wavBytes (1, 64, {}, formatChunk (1, 4))); } },
        { "HugeMetadata.wav", "\"bext\" chunk runs past the end of the file",
          [] (const juce::File& f) { writeBytes (f, wavBytes (1, 64, chunkBytes ("bext", 0xfffffff0u))); } },
        { "Oversized.wav", "more than the 128.0 MB",
          [] (const juce::File& f)
          {
              writeBytes (f, wavBytes (1, 64));
              ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) 200 << 20), 0);
          } },
    };

    for (const auto& file : stalling)
    {
        SCOPED_TRACE (file.name);
        const auto path = folder.folder.getChildFile (file.name);
        file.write (path);

        EXPECT_EXIT (
            {
                endThisProcessAfter (60);
                const auto log = captureLogOutput ([&] { cabinet().setImpulseResponseFile (path); });
                const bool refused = countOf (log, "\n") == 1 && countOf (log, file.reason) == 1
                                     && countOf (log, file.name + std::string (" refused")) == 1
                                     && cabinet().getImpulseResponseFile() == inUse && ! cabinet().hasPendingChange();
                std::fputs (log.c_str(), stderr);
                std::_Exit (refused ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");
    }
}

// Files that are merely unusual still play: many channels (the first is the response) and AIFF data in a
// file named .wav.
TEST_F (ImpulseResponseCheck, ManyChannelsAndAiffDataAreAccepted)
{
    const struct
    {
        const char* name;
        int numFrames;
        juce::MemoryBlock bytes;
    } accepted[] = {
        { "EightChannels.wav", 48000, wavBytes (8, 48000) },
        { "ThirtyTwoChannels.wav", 4800, wavBytes (32, 4800) },
        { "Aiff.wav", 4800, aiffBytes (2, 4800) },
    };

    for (const auto& file : accepted)
    {
        SCOPED_TRACE (file.name);
        const auto path = folder.folder.getChildFile (file.name);
        ASSERT_TRUE (writeBytes (path, file.bytes));
        const auto log = captureLogOutput ([&] { cabinet().setImpulseResponseFile (path); });
        EXPECT_EQ (log, "");
        EXPECT_EQ (cabinet().getImpulseResponseFile(), path);

        // The engine takes it and plays the spike of the first channel.
        cabinet().prepare (48000.0, 256);
        EXPECT_EQ (cabinet().getLoadedImpulseResponseSize(), file.numFrames);
        expectTheSpikePlays (file.name);
    }
}
