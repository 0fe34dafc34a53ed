#pragma once

// WAV and AIFF files written byte by byte, without JUCE's writers (which refuse the channel counts and chunk
// layouts a damaged or hostile file may have): 16-bit samples at 48 kHz, channel 0 of the first frame
// holding a spike of half scale, everything else silent. Extra chunks go before or after the data.
#include <juce_core/juce_core.h>

namespace torva::test
{
inline juce::MemoryBlock wavBytes (int numChannels, int numFrames, const juce::MemoryBlock& chunksBeforeData = {},
                                   const juce::MemoryBlock& chunksAfterData = {})
{
    const int dataSize = numChannels * numFrames * 2;
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + (int) chunksBeforeData.getSize() + dataSize + (int) chunksAfterData.getSize());
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort ((short) numChannels);
    wav.writeInt (48000);
    wav.writeInt ((int) (48000u * (juce::uint32) numChannels * 2u)); // wraps, as a hostile header may
    wav.writeShort ((short) (numChannels * 2));
    wav.writeShort (16);
    wav << chunksBeforeData;
    wav.write ("data", 4);
    wav.writeInt (dataSize);
    for (int i = 0; i < numChannels * numFrames; ++i)
        wav.writeShort (i == 0 ? (short) 16384 : (short) 0);
    wav << chunksAfterData;
    return wav.getMemoryBlock();
}

// A chunk header with any claimed length, followed by these bytes.
inline juce::MemoryBlock chunkBytes (const char* name, juce::uint32 claimedLength, const juce::MemoryBlock& content = {})
{
    juce::MemoryOutputStream chunk;
    chunk.write (name, 4);
    chunk.writeInt ((int) claimedLength);
    chunk << content;
    return chunk.getMemoryBlock();
}

inline juce::MemoryBlock aiffBytes (int numChannels, int numFrames)
{
    const int dataSize = numChannels * numFrames * 2;
    juce::MemoryOutputStream aiff;
    aiff.write ("FORM", 4);
    aiff.writeIntBigEndian (4 + 26 + 16 + dataSize);
    aiff.write ("AIFFCOMM", 8);
    aiff.writeIntBigEndian (18);
    aiff.writeShortBigEndian ((short) numChannels);
    aiff.writeIntBigEndian (numFrames);
    aiff.writeShortBigEndian (16);
    const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 80-bit extended 48000
    aiff.write (rate48k, sizeof (rate48k));
    aiff.write ("SSND", 4);
    aiff.writeIntBigEndian (8 + dataSize);
    aiff.writeIntBigEndian (0);
    aiff.writeIntBigEndian (0);
    for (int i = 0; i < numChannels * numFrames; ++i)
        aiff.writeShortBigEndian (i == 0 ? (short) 16384 : (short) 0);
    return aiff.getMemoryBlock();
}

inline bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

// A header every reader must survive: one 16-bit frame of 2,881 channels (5,762 bytes) is larger than the
// 5,760 bytes JUCE's readers take per pass, so each pass reads no frame and the read never ends.
constexpr int stallingChannelCount = 2881;
} // namespace torva::test
