// Impulse-response files the cabinet must refuse when they are chosen, written byte by byte into a temporary
// folder: absurd rates and lengths (which the engine would resample to billions of samples), samples that
// are not finite, and levels the engine's normalisation cannot use. The response in use stays and plays.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "../support/AudioFileBytes.h"
#include "../support/ChildProcessRunner.h"
#include "../support/FileOpenCounter.h"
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

// Files that are merely unusual still play: many channels (the first is the response), AIFF data in a
// file named .wav, and an odd-sized chunk before the data (followed by its pad byte).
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
        { "OddChunkAndPad.wav", 4800, wavBytes (1, 4800, chunkBytes ("JUNK", 3, juce::MemoryBlock ("abc", 4))) },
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

namespace
{
// A stream over bytes in memory that counts what is read from it and stops the reading (by throwing) once
// more is asked for than a check may cost: a walk that copies the rest of the file at every step, or never
// moves on, fails here at once instead of taking the machine's memory or time.
class BoundedReads : public juce::InputStream
{
public:
    struct OverBudget
    {
    };

    BoundedReads (const juce::MemoryBlock& bytes, juce::int64 maxBytes, juce::int64 maxReads)
        : source (bytes, false)
        , byteBudget (maxBytes)
        , readBudget (maxReads)
    {
    }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }
    int read (void* destination, int maxBytes) override
    {
        bytesRead += juce::jmax (0, maxBytes);
        if (++numReads > readBudget || bytesRead > byteBudget)
            throw OverBudget {};
        return source.read (destination, maxBytes);
    }

    juce::int64 bytesRead = 0, numReads = 0;

private:
    juce::MemoryInputStream source;
    const juce::int64 byteBudget, readBudget;
};

juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const auto& part : parts)
        all.append (part.getData(), part.getSize());
    return all;
}

juce::MemoryBlock textBytes (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

juce::MemoryBlock repeated (const juce::MemoryBlock& part, int times)
{
    juce::MemoryBlock all;
    for (int i = 0; i < times; ++i)
        all.append (part.getData(), part.getSize());
    return all;
}

// A LIST chunk of the given type whose length is what its content holds (or as claimed).
juce::MemoryBlock listChunk (const char* type, const juce::MemoryBlock& content)
{
    return chunkBytes ("LIST", (juce::uint32) content.getSize() + 4u, join ({ textBytes (type), content }));
}

juce::MemoryBlock int32Bytes (std::initializer_list<juce::uint32> values)
{
    juce::MemoryOutputStream out;
    for (const auto value : values)
        out.writeInt ((int) value);
    return out.getMemoryBlock();
}

// A mono RF64 file of 64 frames whose ds64 chunk claims that many data bytes.
juce::MemoryBlock rf64Bytes (juce::int64 claimedDataBytes)
{
    const auto riff = wavBytes (1, 64);
    juce::MemoryOutputStream rf64;
    rf64.write ("RF64", 4);
    rf64.writeInt (-1);
    rf64.write ("WAVEds64", 8);
    rf64.writeInt (28);
    rf64.writeInt64 ((juce::int64) riff.getSize() + 36 - 8);
    rf64.writeInt64 (claimedDataBytes);
    rf64.writeInt64 (64);
    rf64.writeInt (0);
    // The format chunk and the data of the RIFF file, the data's 32-bit length marked as given in ds64.
    rf64.write (static_cast<const char*> (riff.getData()) + 12, riff.getSize() - 12);
    auto bytes = rf64.getMemoryBlock();
    const auto dataAt = (size_t) (12 + 36 + 24);
    bytes[dataAt + 4] = bytes[dataAt + 5] = bytes[dataAt + 6] = bytes[dataAt + 7] = (char) 0xff;
    return bytes;
}

// A stereo AIFF file of 64 frames with one more chunk after its sample data.
juce::MemoryBlock aiffWith (const char* name, const juce::MemoryBlock& content)
{
    juce::MemoryOutputStream chunk;
    chunk.write (name, 4);
    chunk.writeIntBigEndian ((int) content.getSize());
    chunk << content;
    if ((content.getSize() & 1) != 0)
        chunk.writeByte (0);

    auto bytes = join ({ aiffBytes (2, 64), chunk.getMemoryBlock() });
    juce::MemoryOutputStream formLength;
    formLength.writeIntBigEndian ((int) bytes.getSize() - 8);
    bytes.copyFrom (formLength.getData(), 4, 4);
    return bytes;
}

// The memory runaway: a valid file whose label list at the end holds labels claiming 0xFFFFFFFF
// bytes, each of which made JUCE's reader copy the whole rest of the file and step on by 8 bytes.
juce::MemoryBlock runawayLabelBytes (int numLabels)
{
    return wavBytes (1, 64, {}, listChunk ("adtl", repeated (join ({ textBytes ("labl"), int32Bytes ({ 0xffffffffu }) }), numLabels)));
}
} // namespace

// Headers through the impulse-response check, each on a stream that bounds the bytes and reads it may take to
// a small multiple of the file (no clock): sub-chunks the readers walk inside a chunk are held to the same
// fit, progress and count bounds as the chunks themselves, and what the readers read safely is accepted.
TEST (ImpulseResponseHeaders, EveryEntryTheReadersVisitIsBoundedAndWhatTheyReadSafelyIsAccepted)
{
    const auto labl = [] (juce::uint32 length, const juce::MemoryBlock& content = {})
    { return chunkBytes ("labl", length, content); };
    const auto bytesOf = [] (int count, char c) { return juce::MemoryBlock (std::string ((size_t) count, c).data(), (size_t) count); };
    const auto xmlChunk = [] (const std::string& text) { return chunkBytes ("iXML", (juce::uint32) text.size(), textBytes (text)); };
    std::string deepXml;
    for (int i = 0; i < 100; ++i)
        deepXml += "<a>";

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason; // part of the fault, or null when the file is accepted
    } cases[] = {
        { "label of length 0", wavBytes (1, 64, {}, listChunk ("adtl", repeated (labl (0), 2000))), "too short for its fields" },
        { "label of length 0xFFFFFFFF", runawayLabelBytes (2000), "runs past the end of the file" },
        { "note of 2 bytes", wavBytes (1, 64, listChunk ("adtl", chunkBytes ("note", 2, bytesOf (2, 'n')))), "too short" },
        { "labelled text of 19 bytes", wavBytes (1, 64, listChunk ("adtl", chunkBytes ("ltxt", 19, bytesOf (20, 't')))), "too short" },
        { "labels past the list's end at the end of the file",
          wavBytes (1, 64, {}, join ({ chunkBytes ("LIST", 17, join ({ textBytes ("adtl"), labl (4, int32Bytes ({ 1 })) })), textBytes ("x") })),
          "runs past the end of the file" },
        { "5,000 labels", wavBytes (1, 64, listChunk ("adtl", repeated (labl (4, int32Bytes ({ 1 })), 5000))), "past 4096" },
        { "cue list of 5,000 points", wavBytes (1, 64, chunkBytes ("cue ", 4 + 5000 * 24, join ({ int32Bytes ({ 5000 }), bytesOf (5000 * 24, 0) }))), "past 4096" },
        { "INFO list walked 8 bytes at a time", wavBytes (1, 64, listChunk ("INFO", repeated (chunkBytes ("IXYZ", 1), 5000))), "past 4096" },
        { "XML nested 100 deep", wavBytes (1, 64, xmlChunk (deepXml)), "nested" },
        { "XML naming a document type", wavBytes (1, 64, xmlChunk ("<!DOCTYPE x [<!ENTITY a \"b\">]><x>&a;</x>")), "iXML" },
        { "XML of 2 MB in one element, which the reader would copy and parse whole",
          wavBytes (1, 64, xmlChunk ("<BWFXML><NOTE>" + std::string (2 << 20, 'x') + "</NOTE></BWFXML>")), "more than the 1.0 MB" },
        { "ds64 data size near 2^63", rf64Bytes (std::numeric_limits<juce::int64>::max() - 79), "claims more bytes than the file holds" },
        { "data size of 0xFFFFFFFF",
          []
          {
              auto bytes = wavBytes (1, 64);
              bytes[40] = bytes[41] = bytes[42] = bytes[43] = (char) 0xff;
              return bytes;
          }(),
          "claims more bytes than the file holds" },
        { "odd-sized chunk before the data with its pad byte", wavBytes (1, 64, chunkBytes ("JUNK", 3, textBytes (std::string ("abc\0", 4)))), nullptr },
        { "odd-sized chunk at the end without its pad byte", wavBytes (1, 64, {}, chunkBytes ("JUNK", 3, textBytes ("abc"))), nullptr },
        { "labels, notes and texts that hold their fields",
          wavBytes (1, 64, listChunk ("adtl", join ({ labl (5, join ({ int32Bytes ({ 1 }), textBytes ("A"), bytesOf (1, 0) })),
                                                      chunkBytes ("note", 4, int32Bytes ({ 2 })),
                                                      chunkBytes ("ltxt", 20, bytesOf (20, 0)) }))),
          nullptr },
        { "INFO list with a name and a comment",
          wavBytes (1, 64, listChunk ("INFO", join ({ chunkBytes ("INAM", 4, textBytes ("Cab\0")), chunkBytes ("ICMT", 4, textBytes ("SM7\0")) }))),
          nullptr },
        { "INFO comments of 40,000 bytes, as taggers write them",
          wavBytes (1, 64, listChunk ("INFO", join ({ chunkBytes ("ICMT", 40000, bytesOf (40000, 'c')), chunkBytes ("CMNT", 40000, bytesOf (40000, 'c')),
                                                      chunkBytes ("icmt", 40000, bytesOf (40000, 'c')) }))),
          nullptr },
        { "XML of almost 1 MB in one element", wavBytes (1, 64, xmlChunk ("<BWFXML><NOTE>" + std::string (1000000, 'x') + "</NOTE></BWFXML>")), nullptr },
        { "cue list claiming more points than it holds", wavBytes (1, 64, chunkBytes ("cue ", 28, join ({ int32Bytes ({ 0xffffffffu }), bytesOf (24, 0) }))), nullptr },
        { "XML padded with zeros", wavBytes (1, 64, xmlChunk (std::string ("<BWFXML><PROJECT>Cab</PROJECT></BWFXML>") + std::string (41, '\0'))), nullptr },
        { "empty unknown chunk, then what the reader never reads",
          wavBytes (1, 64, {}, join ({ chunkBytes ("junk", 0), chunkBytes ("LIST", 0xfffffff0u) })), nullptr },
        { "AIFF", aiffBytes (2, 64), nullptr },
        { "AIFF category tag without its end", aiffWith ("cate", join ({ bytesOf (4, 0), textBytes ("Abc"), bytesOf (57, 'x') })),
          "without its end" },
        { "AIFF categories ending in zeros", aiffWith ("cate", join ({ bytesOf (4, 0), textBytes ("Drums"), bytesOf (45, 0) })), nullptr },
        { "AIFF with 5,000 markers", aiffWith ("MARK", juce::MemoryBlock ("\x13\x88", 2)), "past 4096" },
    };

    for (const auto& header : cases)
    {
        SCOPED_TRACE (header.name);
        const auto size = (juce::int64) header.bytes.getSize();
        BoundedReads stream (header.bytes, 4 * size + 65536, 40000);
        juce::String fault;
        try
        {
            fault = CabinetConvolver::findImpulseResponseFault (stream, nullptr);
        }
        catch (const BoundedReads::OverBudget&)
        {
            ADD_FAILURE() << "read more than the check may: " << stream.bytesRead << " bytes in " << stream.numReads
                          << " reads of a file of " << size << " bytes";
            continue;
        }
        if (header.reason == nullptr)
            EXPECT_EQ (fault, "");
        else
            EXPECT_TRUE (fault.contains (header.reason)) << fault;
    }
}

// A response replaced on disk after it was accepted (re-exported, or copied over): the next prepare reads it
// again through the check. One that can no longer be used is said once and the version loaded before keeps
// playing; prepare returns however the new file is made. Each case runs in a child with an alarm, so a
// prepare that never returns fails the test instead of holding up the run.
TEST_F (ImpulseResponseCheck, AResponseReplacedOnDiskByAnUnusableOneKeepsPlayingThroughPrepare)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    } replacements[] = {
        { "thousands of channels", wavBytes (stallingChannelCount, 1), "claims 2881 channels" },
        { "runaway labels", runawayLabelBytes (40000), "runs past the end of the file" },
        { "silence", wavBytes (1, 0), "no samples" },
    };

    for (const auto& replacement : replacements)
    {
        SCOPED_TRACE (replacement.name);
        EXPECT_EXIT (
            {
                endThisProcessAfter (60);
                // Written over the accepted file in place, as a copy over it does.
                auto out = inUse.createOutputStream();
                const bool written = out != nullptr && out->setPosition (0) && out->truncate().wasOk()
                                     && out->write (replacement.bytes.getData(), replacement.bytes.getSize());
                out.reset();

                const auto first = captureLogOutput ([&] { cabinet().prepare (44100.0, 512); });
                const auto again = captureLogOutput ([&] { cabinet().prepare (48000.0, 256); });
                const bool keptWithOneLine = written && countOf (first, "\n") == 1
                                             && countOf (first, "changed on disk and cannot be used") == 1
                                             && countOf (first, replacement.reason) == 1 && again.empty()
                                             && cabinet().getImpulseResponseFile() == inUse
                                             && cabinet().getLoadedImpulseResponseSize() == 64;
                std::fputs ((first + again).c_str(), stderr);
                if (keptWithOneLine)
                    expectTheSpikePlays ("after the replacement");
                std::_Exit (keptWithOneLine && ! ::testing::Test::HasFailure() ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");
    }
}

// A response re-exported in place is taken at the next prepare, and the engine plays what the check read:
// the file is opened once for each version, never by the engine's own loader.
TEST_F (ImpulseResponseCheck, AResponseReExportedOnDiskIsTakenAtPrepareAndReadOnce)
{
    FileOpenCounter opens (folder.folder);
    cabinet().prepare (48000.0, 256);
    EXPECT_EQ (opens.takeOpens (inUse), 0) << "unchanged since it was chosen";

    writeWav (inUse, unitImpulse (128));
    opens.takeOpens (inUse);
    EXPECT_EQ (captureLogOutput ([&] { cabinet().prepare (48000.0, 256); }), "");
    EXPECT_EQ (cabinet().getLoadedImpulseResponseSize(), 128);
    EXPECT_EQ (opens.takeOpens (inUse), 1);

    // Chosen afresh, then played: the samples go to the engine from memory.
    const auto other = folder.folder.getChildFile ("Other.wav");
    writeWav (other, unitImpulse (96));
    opens.takeOpens (other);
    cabinet().setImpulseResponseFile (other);
    cabinet().prepare (48000.0, 256);
    EXPECT_EQ (cabinet().getLoadedImpulseResponseSize(), 96);
    EXPECT_EQ (opens.takeOpens (other), 1);
}
