#include "dsp/cabinet/AudioFileHeader.h"

#include "processor/BoundedText.h"

#include <cstring>
#include <limits>
#include <optional>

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
// lacks); any other chunk must fit, as the readers allocate what it claims (and take its length as an int).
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
        if (id != dataId && ! fits (start, contentLength))
            return "its " + nameOf (id) + " chunk runs past the end of the file";
        return {};
    }

    // Whether a chunk header at `start` and that much content after it lie inside the file.
    bool fits (juce::int64 start, juce::int64 contentLength) const noexcept
    {
        return start >= 0 && contentLength >= 0 && contentLength <= std::numeric_limits<int>::max()
               && start <= fileSize - 8 && contentLength <= fileSize - 8 - start;
    }

    // Called for entries the reader walks inside the chunk `id`.
    juce::String countEntries (juce::int64 count, int id)
    {
        numEntries += juce::jmax ((juce::int64) 0, count);
        if (numEntries > maxEntries)
            return "its " + nameOf (id) + " chunk takes the entries of the file past "
                   + juce::String (maxEntries);
        return {};
    }

    const juce::int64 fileSize;

private:
    const int formatId, dataId;
    int numChunks = 0, numFormats = 0;
    juce::int64 numEntries = 0;
};

//==============================================================================
// The INFO entries JUCE's WAV reader copies into its metadata, four letters each, matched ignoring case. Of
// any other entry it reads the header only, and walks on through its content as if that held more entries.
constexpr char copiedInfoTypes[] =
    "IARLIARTIBSUICNMCMNTCOMMICMTICMSICOPICDSICNTICRPICRDIDITICASIDIMDIRCIDSTIDPIIEDTIAS8CODETCDOIENGIAS5IAS1"
    "IAS4GENRIKEYLANGTLENILGTLOCAILIUILGUIMEDIMBIIMBUIMITIMIUIMUSIAS9PRT2TORGPRT1IPROIPRDIPDSISDTRATEAGESIRTD"
    "IRIPISGNIAS2IAS7ISHPIAS6ISFTDISPISRCISRFISTRSTARTCODSTATISBJTAPEITCHIAS3ISMPINAMIPRTTRCKTURLVMAJVMINTVER"
    "IWMUIWRIYEAR";
static_assert (sizeof (copiedInfoTypes) == 81 * 4 + 1);

bool isCopiedInfoType (int id)
{
    for (size_t type = 0; type + 4 < sizeof (copiedInfoTypes); type += 4)
    {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            same = (juce::juce_wchar) copiedInfoTypes[type + (size_t) i]
                   == juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (((juce::uint32) id >> (i * 8)) & 0xff));
        if (same)
            return true;
    }
    return false;
}

// An INFO list as the reader walks it: each entry's length is cut to what is left of the list, an entry of
// no length ends the walk, and the content of an entry it copies is passed over (without its pad byte).
juce::String findInfoFault (juce::InputStream& in, ChunkWalk& walk, juce::int64 listEnd)
{
    while (in.getPosition() < listEnd)
    {
        if (auto fault = walk.countEntries (1, chunkId ("LIST")); fault.isNotEmpty())
            return fault;
        const int type = in.readInt();
        auto length = listEnd - in.getPosition();
        if (length > 0)
        {
            length = juce::jmin (length, (juce::int64) in.readInt());
            if (length <= 0)
                return {};
            if (isCopiedInfoType (type))
                in.skipNextBytes (length);
        }
    }
    return {};
}

// A label list ("adtl") as the reader walks it. For a label or note shorter than its 4-byte cue id, or a
// labelled text shorter than its 20 bytes of fields, the reader copies the whole rest of the file into its
// metadata and then steps only past the header: memory grows with the square of the file. A sub-chunk must
// therefore hold its fields and fit in the file, and each must move the walk on.
juce::String findLabelListFault (juce::InputStream& in, ChunkWalk& walk, juce::int64 listEnd)
{
    while (in.getPosition() < listEnd)
    {
        const auto start = in.getPosition();
        if (auto fault = walk.countEntries (1, chunkId ("LIST")); fault.isNotEmpty())
            return fault;
        const int type = in.readInt();
        const auto length = (juce::uint32) in.readInt();
        if (! walk.fits (start, length))
            return "its label list holds a " + nameOf (type) + " chunk that runs past the end of the file";

        const juce::uint32 fields = (type == chunkId ("labl") || type == chunkId ("note")) ? 4u
                                    : type == chunkId ("ltxt")                             ? 20u
                                                                                           : 0u;
        if (length < fields)
            return "its label list holds a " + nameOf (type) + " chunk too short for its fields";

        in.setPosition (start + 8 + length + (length & 1));
        if (in.getPosition() <= start)
            return "its label list would hold the reader for ever";
    }
    return {};
}

juce::String findListFault (juce::InputStream& in, ChunkWalk& walk, juce::int64 contentStart, juce::int64 listEnd)
{
    in.setPosition (contentStart);
    const int type = in.readInt();
    if (type == chunkId ("INFO") || type == chunkId ("info"))
        return findInfoFault (in, walk, listEnd);
    if (type == chunkId ("adtl"))
        return findLabelListFault (in, walk, listEnd);
    return {};
}

// Cue points and sample loops: 24-byte records after a header, as many as the count field claims and the
// chunk holds. Each becomes six metadata entries.
juce::String findRecordFault (juce::InputStream& in, ChunkWalk& walk, int id, juce::int64 contentStart,
                              juce::uint32 length, int countOffset, int headerSize)
{
    if (length < (juce::uint32) headerSize + 24u)
        return {};
    in.setPosition (contentStart + countOffset);
    const int claimed = in.readInt(); // the reader compares it as a signed count
    return walk.countEntries (juce::jmin ((juce::int64) claimed, (juce::int64) (length - (juce::uint32) headerSize) / 24), id);
}

// XML chunks go to JUCE's XML parser as text up to their first zero byte: the same bounds as any XML the
// program reads (no declarations, bounded nesting and count), and a length the reader parses in bounded time
// and memory. The reader copies and parses every one whatever its length, so a longer one is refused here
// unread.
juce::String findXmlFault (juce::InputStream& in, int id, juce::int64 contentStart, juce::uint32 length)
{
    if (length > (juce::uint32) maxXmlChunkBytes)
        return "its " + nameOf (id) + " chunk holds " + juce::File::descriptionOfSizeInBytes (length)
               + " of XML, more than the " + juce::File::descriptionOfSizeInBytes (maxXmlChunkBytes)
               + " the program reads in one";

    in.setPosition (contentStart);
    juce::MemoryBlock content;
    in.readIntoMemoryBlock (content, (ssize_t) length);
    const auto* text = static_cast<const char*> (content.getData());
    const auto* end = text == nullptr ? nullptr : static_cast<const char*> (std::memchr (text, 0, content.getSize()));
    const auto numBytes = end != nullptr ? (size_t) (end - text) : content.getSize();
    if (numBytes == 0)
        return {};
    if (const auto problem = boundedtext::problemWithXml (text, numBytes); problem.isNotEmpty())
        return "its " + nameOf (id) + " chunk " + problem;
    return {};
}

bool isChunkTheWavReaderReads (int id)
{
    for (const int known : { chunkId ("fmt "), chunkId ("data"), chunkId ("bext"), chunkId ("smpl"), chunkId ("inst"),
                             chunkId ("INST"), chunkId ("cue "), chunkId ("axml"), chunkId ("iXML"), chunkId ("LIST"),
                             chunkId ("acid"), chunkId ("Trkn") })
        if (id == known)
            return true;
    return false;
}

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
        // The reader adds the length to the position as a signed number: a 64-bit length near its top would
        // overflow. Data claiming more than the whole file is refused by the cabinet anyway.
        if (id == chunkId ("data") && contentLength > fileSize)
            return "its data chunk claims more bytes than the file holds";
        if (auto fault = walk.visit (start, id, contentLength); fault.isNotEmpty())
            return fault;

        const auto contentStart = start + 8;
        juce::String fault;
        if (id == chunkId ("fmt "))
        {
            if (length < 16)
                return "its format chunk is too short";
            in.skipNextBytes (2); // encoding
            const short numChannels = in.readShort();
            in.skipNextBytes (10); // rate, bytes per second, block alignment
            fault = findFrameFault (numChannels, in.readShort());
        }
        else if (id == chunkId ("LIST"))
            fault = findListFault (in, walk, contentStart, contentStart + length + (length & 1));
        else if (id == chunkId ("cue "))
            fault = findRecordFault (in, walk, id, contentStart, length, 0, 4);
        else if (id == chunkId ("smpl"))
            fault = findRecordFault (in, walk, id, contentStart, length, 28, 36);
        else if (id == chunkId ("axml") || id == chunkId ("iXML"))
            fault = findXmlFault (in, id, contentStart, length);
        else if (length == 0 && ! isChunkTheWavReaderReads (id))
            break; // the reader ends its walk at an empty chunk it does not know
        if (fault.isNotEmpty())
            return fault;

        in.setPosition (contentStart + contentLength + (contentLength & 1));
    }
    return {};
}

//==============================================================================
// The tags of an AIFF category chunk as the reader takes them: at fixed steps, each a string from an upper-
// case letter and two lower-case ones up to its zero byte, a genre name moving the next step further. A tag
// without its zero byte would be copied to the end of the chunk at every step (memory growing with the square
// of the chunk), and the reader reads the first three bytes of a step even past the end.
juce::String findCategoryFault (juce::InputStream& in, juce::int64 contentStart, juce::uint32 length)
{
    static const char* const genres[] = { "Rock/Blues",   "Electronic/Dance", "Jazz",       "Urban",        "World/Ethnic",
                                          "Cinematic/New Age", "Orchestral",  "Country/Folk", "Experimental", "Other Genre" };
    const juce::String tooShort = "its \"cate\" chunk ends inside a tag";
    if (length < 4)
        return tooShort;

    in.setPosition (contentStart + 4);
    juce::MemoryBlock content;
    in.readIntoMemoryBlock (content, (ssize_t) length - 4);
    const auto* begin = static_cast<const char*> (content.getData());
    const auto size = (juce::int64) content.getSize();

    // Whether a tag starts at `at`; empty when the reader would look past the end to tell.
    const auto tagAt = [&] (juce::int64 at) -> std::optional<bool>
    {
        const auto isUpper = [] (char c) { return juce::CharacterFunctions::isLetterOrDigit (c) && juce::CharacterFunctions::isUpperCase ((juce::juce_wchar) c); };
        const auto isLower = [] (char c) { return juce::CharacterFunctions::isLetterOrDigit (c) && juce::CharacterFunctions::isLowerCase ((juce::juce_wchar) c); };
        for (int i = 0; i < 3; ++i)
        {
            if (at + i >= size)
                return std::nullopt;
            if (! (i == 0 ? isUpper (begin[at]) : isLower (begin[at + i])))
                return false;
        }
        return true;
    };

    juce::int64 at = 0, copied = 0;
    while (at < size)
    {
        const auto isTag = tagAt (at);
        if (! isTag.has_value())
            return tooShort;
        bool isGenre = false;
        if (*isTag)
        {
            const auto* zero = static_cast<const char*> (std::memchr (begin + at, 0, (size_t) (size - at)));
            if (zero == nullptr)
                return "its \"cate\" chunk holds a tag without its end";
            const auto tagLength = (size_t) (zero - (begin + at));
            copied += (juce::int64) tagLength;
            for (const auto* genre : genres)
                isGenre = isGenre || (std::strlen (genre) == tagLength && std::memcmp (genre, begin + at, tagLength) == 0);
        }
        at += isGenre ? 118 : 50;

        if (at < size && begin[at] == 0)
            for (const int step : { 50, 118, 168 })
                if (at + step + 2 < size && tagAt (at + step).value_or (false))
                {
                    at += step;
                    break;
                }
    }
    if (copied > size)
        return "its \"cate\" chunk holds overlapping tags";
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
    bool hasVersion = false, hasFormat = false, hasData = false;
    while (in.getPosition() < end)
    {
        const auto start = in.getPosition();
        const int id = in.readInt();
        const auto chunkLength = (juce::uint32) in.readIntBigEndian();
        if (fileSize - start < 8 && id != chunkId ("COMM"))
            break;
        if (auto fault = walk.visit (start, id, chunkLength); fault.isNotEmpty())
            return fault;

        juce::String fault;
        if (id == chunkId ("COMM"))
        {
            hasFormat = true;
            if (chunkLength < 18)
                return "its format chunk is too short";
            const short numChannels = in.readShortBigEndian();
            in.skipNextBytes (4); // frames
            fault = findFrameFault (numChannels, in.readShortBigEndian());
        }
        else if (id == chunkId ("FVER"))
        {
            hasVersion = true;
            if (const int version = in.readIntBigEndian(); version != 0 && version != (int) 0xa2805140)
                break; // the reader stops at a version it does not know
        }
        else if (id == chunkId ("SSND"))
            hasData = true;
        else if (id == chunkId ("MARK") || id == chunkId ("COMT"))
            fault = walk.countEntries ((juce::uint16) in.readShortBigEndian(), id); // markers, comments
        else if (id == chunkId ("cate"))
            fault = findCategoryFault (in, start + 8, chunkLength);
        else if (id != chunkId ("INST") && id != chunkId ("basc") && hasVersion && hasFormat && hasData)
            break; // the reader ends its walk at the first chunk it does not know once it has these three
        if (fault.isNotEmpty())
            return fault;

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
