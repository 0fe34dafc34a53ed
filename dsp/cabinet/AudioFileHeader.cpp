#include "dsp/cabinet/AudioFileHeader.h"

namespace audiofileheader
{
namespace
{
// The readers compare chunk names as little-endian integers whatever the file's byte order.
constexpr int chunkId (const char (&name)[5]) noexcept
{
    return (int) ((juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
                  | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24));
}

// A chunk name for a log line: the file's bytes, anything unprintable as "?".
juce::String nameOf (int id)
{
    juce::String name;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto c = (char) ((juce::uint32) id >> shift);
        name << (c >= 0x20 && c < 0x7f ? juce::String::charToString ((juce::juce_wchar) c) : juce::String ("?"));
    }
    return "\"" + name + "\"";
}

// Both readers take a frame as channels times bits over 8 bytes, the two fields read as signed 16-bit numbers.
juce::String findFrameFault (short numChannels, short bitsPerSample)
{
    if (numChannels < 1 || numChannels > maxChannels)
        return "its header claims " + juce::String (numChannels) + " channels, outside the 1 to "
               + juce::String (maxChannels) + " the cabinet reads";
    if (bitsPerSample < minBitsPerSample || bitsPerSample > maxBitsPerSample)
        return "its header claims samples of " + juce::String (bitsPerSample) + " bits, outside the "
               + juce::String (minBitsPerSample) + " to " + juce::String (maxBitsPerSample) + " the cabinet reads";
    return {};
}

// What one walk needs to know of every chunk: where it lies, and whether its content fits in the file. The
// sample data may run short (it allocates nothing, and the cabinet then refuses it for the samples it
// lacks); any other chunk must fit, as the readers allocate what it claims.
class ChunkWalk
{
public:
    ChunkWalk (juce::int64 size, int formatChunk, int dataChunk)
        : fileSize (size)
        , formatId (formatChunk)
        , dataId (dataChunk)
    {
    }

    // Called with each chunk's header read; a fault ends the walk.
    juce::String visit (juce::int64 start, int id, juce::int64 contentLength)
    {
        if (++numChunks > maxChunks)
            return "it has more than " + juce::String (maxChunks) + " chunks";
        if (id == formatId && ++numFormats > 1)
            return "it has more than one format chunk";
        if (id != dataId && start + 8 + contentLength > fileSize)
            return "its " + nameOf (id) + " chunk runs past the end of the file";
        return {};
    }

private:
    const juce::int64 fileSize;
    const int formatId, dataId;
    int numChunks = 0, numFormats = 0;
};

// Walks the chunks as JUCE's WAV reader does, from the same positions, and checks the format chunk's frame.
juce::String findWavFault (juce::InputStream& in, juce::int64 fileSize)
{
    const bool isRf64 = in.readInt() == chunkId ("RF64");
    juce::uint64 end = 0;
    if (isRf64)
        in.skipNextBytes (4);
    else
    {
        const auto riffLength = (juce::uint32) in.readInt();
        end = (juce::uint64) riffLength + (juce::uint64) in.getPosition();
    }

    const auto startOfRiff = in.getPosition();
    if (in.readInt() != chunkId ("WAVE"))
        return {}; // the reader takes nothing from it and says so

    ChunkWalk walk (fileSize, chunkId ("fmt "), chunkId ("data"));
    juce::int64 rf64DataLength = 0;
    if (isRf64)
    {
        const auto start = in.getPosition();
        if (in.readInt() != chunkId ("ds64"))
            return {};
        const auto length = (juce::uint32) in.readInt();
        if (length < 28)
            return {};
        if (auto fault = walk.visit (start, chunkId ("ds64"), length); fault.isNotEmpty())
            return fault;
        end = (juce::uint64) in.readInt64() + (juce::uint64) startOfRiff;
        rf64DataLength = in.readInt64();
        in.setPosition (start + 8 + length + (length & 1));
    }

    while ((juce::uint64) in.getPosition() < end && ! in.isExhausted())
    {
        const auto start = in.getPosition();
        const int id = in.readInt();
        const auto length = (juce::uint32) in.readInt();
        if (fileSize - start < 8 && id != chunkId ("fmt "))
            break; // a few stray bytes at the end

        juce::int64 contentLength = length;
        if (isRf64 && id == chunkId ("data") && rf64DataLength > 0)
            contentLength = rf64DataLength;
        if (auto fault = walk.visit (start, id, contentLength); fault.isNotEmpty())
            return fault;

        if (id == chunkId ("fmt "))
        {
            if (length < 16)
                return "its format chunk is too short";
            in.skipNextBytes (2); // encoding
            const short numChannels = in.readShort();
            in.skipNextBytes (10); // rate, bytes per second, block alignment
            if (auto fault = findFrameFault (numChannels, in.readShort()); fault.isNotEmpty())
                return fault;
        }

        in.setPosition (start + 8 + contentLength + (contentLength & 1));
    }
    return {};
}

// Walks the chunks as JUCE's AIFF reader does (it may stop sooner, never later) and checks the common chunk.
juce::String findAiffFault (juce::InputStream& in, juce::int64 fileSize)
{
    in.skipNextBytes (4);
    const int length = in.readIntBigEndian();
    const auto end = in.getPosition() + length;
    const int type = in.readInt();
    if (type != chunkId ("AIFF") && type != chunkId ("AIFC"))
        return {};

    ChunkWalk walk (fileSize, chunkId ("COMM"), chunkId ("SSND"));
    while (in.getPosition() < end)
    {
        const auto start = in.getPosition();
        const int id = in.readInt();
        const auto chunkLength = (juce::uint32) in.readIntBigEndian();
        if (fileSize - start < 8 && id != chunkId ("COMM"))
            break;
        if (auto fault = walk.visit (start, id, chunkLength); fault.isNotEmpty())
            return fault;

        if (id == chunkId ("COMM"))
        {
            if (chunkLength < 18)
                return "its format chunk is too short";
            const short numChannels = in.readShortBigEndian();
            in.skipNextBytes (4); // frames
            if (auto fault = findFrameFault (numChannels, in.readShortBigEndian()); fault.isNotEmpty())
                return fault;
        }

        const auto chunkEnd = start + 8 + (juce::int64) chunkLength;
        in.setPosition (chunkEnd + (chunkEnd & 1));
    }
    return {};
}
} // namespace

Check checkHeader (juce::InputStream& in)
{
    in.setPosition (0);
    const auto fileSize = in.getTotalLength();
    const int magic = in.readInt();
    in.setPosition (0);

    if (magic == chunkId ("RIFF") || magic == chunkId ("RF64"))
        return { findWavFault (in, fileSize), Kind::wav };
    if (magic == chunkId ("FORM"))
        return { findAiffFault (in, fileSize), Kind::aiff };
    return { "it is not an audio file the program can read (no WAV or AIFF header)", Kind::wav };
}
} // namespace audiofileheader
