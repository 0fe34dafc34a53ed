#pragma once

#include <juce_core/juce_core.h>

// The chunk structure of a WAV (RIFF or RF64) or AIFF file, walked here before JUCE's readers see the file.
// Their sample loops read a fixed 5760-byte buffer of whole frames per pass: a frame larger than that (a
// header claiming thousands of channels) gives passes of no frames, and the read never ends. Their header
// parsers also allocate whatever length a metadata chunk claims, copy the rest of the file for every label
// shorter than its own fixed fields, and keep several metadata entries for every cue point, loop or marker.
// So each chunk and each entry inside a chunk the readers visit is checked here, visited in the readers' own
// order from the same positions, and the file is refused before it is handed on. A check reads each byte of
// the file at most a few times and keeps at most one chunk in memory.
// Any thread but the audio thread: reads the file.
namespace audiofileheader
{
enum class Kind
{
    wav,
    aiff
};

// A response uses its first two channels; more are accepted up to this many (multi-microphone and surround
// captures), so a frame of 64-bit samples stays at 256 bytes, far below the readers' pass.
constexpr int maxChannels = 32;
constexpr int minBitsPerSample = 8, maxBitsPerSample = 64;

// More chunks than any writer makes: the walk stays short however a file is cut up.
constexpr int maxChunks = 4096;

// Entries the readers walk one by one inside chunks (labels, notes and other sub-chunks of a WAV label list,
// INFO entries, cue points, sample loops, AIFF markers and comments), together: far more than any writer
// makes, and each becomes a few metadata entries in the reader, so its memory stays at a few megabytes.
constexpr int maxEntries = 4096;

// The XML chunks the WAV reader parses ("iXML", "axml"): a recorder's or tagger's notes, a few kilobytes and
// rarely tens of them. The reader copies such a chunk twice and parses it whole, several times its length in
// memory, so a longer one (only a file made to hurt would hold it) is refused before the reader runs.
constexpr juce::int64 maxXmlChunkBytes = 1 << 20;

struct Check
{
    juce::String fault; // why the file is refused, empty when it may be handed to JUCE's reader for its kind
    Kind kind = Kind::wav;
};

// Reads the stream from its start; where it is left is undefined.
Check checkHeader (juce::InputStream& in);
} // namespace audiofileheader
