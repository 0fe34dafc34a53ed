#include "standalone/SettingsFileGuard.h"

#include "dsp/common/RegularFile.h"
#include "processor/BoundedText.h"
#include "processor/Log.h"
#include "processor/SafeFileWriter.h"

#include <algorithm>
#include <cstring>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
// Far beyond any settings this program writes (a few kilobytes) and beyond the largest ones seen in use.
constexpr juce::int64 maxSettingsFileBytes = 256 * 1024 * 1024;

// The most a compressed settings file may inflate to: far more than this program's settings ever hold. They
// are the processor state (85 parameters and two paths of at most 4 KB, each character at most 6 bytes
// escaped: under 64 KB) in base64 (a third more), the device set-up (device names, channel masks, each enabled
// MIDI input by name and id: tens of KB with a hundred MIDI inputs), the last state file's path and the
// window position. A file of a few hundred kilobytes that inflates to hundreds of megabytes is refused after
// reading this much, in time and memory bounded by it.
constexpr size_t maxInflatedSettingsBytes = 1024 * 1024;

// JUCE's binary forms: "PROP", an entry count, then each key and value as text ending in a zero byte;
// "CPRP" and the same compressed. JUCE inserts each entry with a linear search, so their number is bounded
// as the XML form's is (an element and two attributes an entry), before JUCE reads them.
juce::String problemWithBinaryForm (const char* bytes, size_t numBytes)
{
    constexpr size_t maxEntries = boundedtext::maxXmlItems / 3;
    juce::MemoryBlock plain (bytes + 4, numBytes - 4);
    if (std::memcmp (bytes, "CPRP", 4) == 0)
    {
        juce::MemoryInputStream compressed (bytes + 4, numBytes - 4, false);
        juce::GZIPDecompressorInputStream gzip (compressed);
        plain.reset();
        gzip.readIntoMemoryBlock (plain, (ssize_t) maxInflatedSettingsBytes + 1);
        if (plain.getSize() > maxInflatedSettingsBytes)
            return "inflates to more than " + juce::String ((int) (maxInflatedSettingsBytes / 1024)) + " KB";
    }

    const auto* begin = static_cast<const char*> (plain.getData());
    if ((size_t) std::count (begin, begin + plain.getSize(), 0) / 2 > maxEntries)
        return "more than " + juce::String ((int) maxEntries) + " entries";
    return {};
}

const juce::String notSettings { "not a readable settings document" };

bool isContinuationByte (unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

// Length of the strict UTF-8 sequence at i, 0 when none starts there.
size_t utf8SequenceAt (const unsigned char* bytes, size_t i, size_t numBytes)
{
    for (size_t length = 1; length <= 4 && i + length <= numBytes; ++length)
        if (boundedtext::isValidUtf8 (reinterpret_cast<const char*> (bytes + i), length))
            return length;
    return 0;
}

// The text with each stray byte of a hand edit in a Latin-1 editor (an accented letter or symbol, 0xA0 to
// 0xFF, on its own) made the UTF-8 of the character it stands for; empty when it holds anything else that is
// not UTF-8, such as an over-long or cut sequence (a lead byte followed by continuation bytes), which is
// never guessed at. JUCE's reader must never see such bytes: it steps over as many bytes as a lead byte
// announces, past a quote or the end of the text.
juce::MemoryBlock latin1BytesAsUtf8 (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const auto numBytes = data.getSize();
    juce::MemoryOutputStream out (numBytes + 64);
    for (size_t i = 0; i < numBytes;)
    {
        if (const auto length = utf8SequenceAt (bytes, i, numBytes))
        {
            out.write (bytes + i, length);
            i += length;
            continue;
        }
        if (bytes[i] < 0xa0 || (i + 1 < numBytes && isContinuationByte (bytes[i + 1])))
            return {};
        out.writeByte ((char) (0xc0 | (bytes[i] >> 6)));
        out.writeByte ((char) (0x80 | (bytes[i] & 0x3f)));
        ++i;
    }
    return out.getMemoryBlock();
}

// JUCE reads a settings file's root tag from its first 8 KB alone (and the whole file once the tag matches).
// A character that boundary cuts in two inside that tag makes JUCE's reader step over the end of what it read.
constexpr size_t bytesJuceReadsForTheRootTag = 8192;

const juce::String cutInTheRootTag { "a character in the root's tag is cut by the first 8 KB" };

bool cutsACharacterInTheRootTag (const char* bytes, size_t numBytes)
{
    const auto boundary = bytesJuceReadsForTheRootTag;
    if (numBytes <= boundary || ! isContinuationByte ((unsigned char) bytes[boundary]))
        return false;

    // The text passed the scan: past comments, instructions and a bare document type, the first '<' opens the
    // root, and its tag ends at the first '>' outside a quoted value.
    const auto* end = bytes + numBytes;
    const auto* p = bytes;
    for (;;)
    {
        p = std::find (p, end, '<');
        const char* skipTo = nullptr;
        for (const auto& [open, close] : { std::pair ("<!--", "-->"), std::pair ("<?", "?>"), std::pair ("<!", ">") })
            if ((size_t) (end - p) >= std::strlen (open) && std::memcmp (p, open, std::strlen (open)) == 0)
            {
                skipTo = std::search (p, end, close, close + std::strlen (close));
                if (skipTo != end)
                    skipTo += std::strlen (close);
                break;
            }
        if (skipTo == nullptr || skipTo == end)
            break;
        p = skipTo;
    }
    for (char quote = 0; p != end && (quote != 0 || *p != '>'); ++p)
        if (*p == '"' || *p == '\'')
            quote = quote == 0 ? *p : (quote == *p ? 0 : quote);
    return (size_t) (p - bytes) >= boundary;
}

// XML text rewritten as UTF-8 before JUCE may read it: empty when fine (`text` is then what to write),
// otherwise why not. It must read as settings then; anything else is kept aside byte for byte.
juce::String problemWithRewrittenText (const juce::MemoryBlock& text)
{
    juce::String problem;
    auto xml = boundedtext::parseXml (juce::String::fromUTF8 (static_cast<const char*> (text.getData()),
                                                              (int) text.getSize()),
                                      problem);
    if (xml == nullptr)
        return problem;
    if (! xml->hasTagName ("PROPERTIES"))
        return notSettings;
    if (cutsACharacterInTheRootTag (static_cast<const char*> (text.getData()), text.getSize()))
        return cutInTheRootTag;
    return {};
}

// Whether UTF-8 text holds a character beyond U+FFFF (a four-byte sequence).
bool holdsCharactersBeyondU16 (const juce::MemoryBlock& utf8)
{
    const auto* bytes = static_cast<const unsigned char*> (utf8.getData());
    return std::any_of (bytes, bytes + utf8.getSize(), [] (unsigned char c) { return c >= 0xf0; });
}

// How a file's text was read when it had to be rewritten as UTF-8 before JUCE's reader sees it.
enum class Rewrite
{
    none,
    fromLatin1, // stray bytes of a hand edit in a Latin-1 editor
    fromUtf16   // characters beyond U+FFFF, which JUCE's reader would take apart
};

// The file's bytes, checked before any parser sees them: empty when fine, otherwise why not. Only this file
// is opened, and only when it is a regular file: a pipe or a device never blocks the start. The XML form is
// checked whole, bytes and all: a string would stop at a zero byte, JUCE's reader need not. XML text that
// must be rewritten before JUCE may read it comes back in `asUtf8`, and how it was read in `rewrite`.
juce::String problemWithBytes (const juce::File& file, juce::MemoryBlock& asUtf8, Rewrite& rewrite)
{
    const auto tooLarge = "larger than " + juce::String (maxSettingsFileBytes / (1024 * 1024)) + " MB";
    if (! isRegularFile (file))
        return "not a regular file";
    if (file.getSize() == 0)
        return "empty";
    if (file.getSize() > maxSettingsFileBytes)
        return tooLarge;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return "cannot be opened";

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maxSettingsFileBytes + 1);
    if ((juce::int64) data.getSize() > maxSettingsFileBytes)
        return tooLarge;

    // The binary forms are a flat list of keys and texts; their texts are checked once JUCE has read them.
    const auto* bytes = static_cast<const char*> (data.getData());
    if (data.getSize() >= 4 && (std::memcmp (bytes, "PROP", 4) == 0 || std::memcmp (bytes, "CPRP", 4) == 0))
        return problemWithBinaryForm (bytes, data.getSize());

    // UTF-16 with a byte-order mark: JUCE decodes it into a string unit by unit and parses that. Text within
    // U+FFFF reads the same either way; a character beyond it JUCE would take apart into two halves that no
    // later check passes, so such a file is rewritten as UTF-8 first, each pair as its character.
    if (boundedtext::startsWithUtf16ByteOrderMark (data.getData(), data.getSize()))
    {
        juce::MemoryBlock decoded;
        if (auto problem = boundedtext::decodeUtf16 (data.getData(), data.getSize(), decoded); problem.isNotEmpty())
            return problem;
        if (! holdsCharactersBeyondU16 (decoded))
            return boundedtext::problemWithXml (static_cast<const char*> (decoded.getData()), decoded.getSize());
        if (auto problem = problemWithRewrittenText (decoded); problem.isNotEmpty())
            return problem;
        asUtf8 = std::move (decoded);
        rewrite = Rewrite::fromUtf16;
        return {};
    }

    auto problem = boundedtext::problemWithXml (bytes, data.getSize());
    if (problem.isEmpty() && cutsACharacterInTheRootTag (bytes, data.getSize()))
        return cutInTheRootTag;
    if (problem.isEmpty() || boundedtext::isValidUtf8 (bytes, data.getSize()))
        return problem;

    auto repaired = latin1BytesAsUtf8 (data);
    if (repaired.isEmpty())
        return problem;
    if (problem = problemWithRewrittenText (repaired); problem.isNotEmpty())
        return problem;
    asUtf8 = std::move (repaired);
    rewrite = Rewrite::fromLatin1;
    return {};
}

// JUCE's settings files: an XML document with the root "PROPERTIES", or its binary forms. Empty when the file
// reads as one of them and JUCE may load and save it; otherwise why not, for the log.
juce::String problemWithSettingsFile (const juce::File& file)
{
    juce::MemoryBlock asUtf8;
    auto rewrite = Rewrite::none;
    if (auto problem = problemWithBytes (file, asUtf8, rewrite); problem.isNotEmpty())
        return problem;

    // The text is written as the characters it stands for, as JUCE's next save would write them anyway,
    // before JUCE reads it.
    if (rewrite != Rewrite::none)
    {
        if (const auto written = writeFileSafely (file, asUtf8); ! written)
            return (rewrite == Rewrite::fromLatin1 ? "holds bytes that are not UTF-8"
                                                   : "holds UTF-16 text beyond U+FFFF")
                   + juce::String (" and cannot be rewritten (") + written.getErrorMessage() + ")";
        logToConsole (1,
                      rewrite == Rewrite::fromLatin1
                          ? "The settings file %s held bytes that are not UTF-8: read as Latin-1 and rewritten as UTF-8"
                          : "The settings file %s held UTF-16 text with characters beyond U+FFFF: rewritten as UTF-8",
                      file.getFullPathName().toRawUTF8());
    }

    // Now bounded and naming nothing to open, the file is read as JUCE reads it. JUCE parses every stored
    // text as XML again when it saves; one that does not start with '<' (a path, a number, base64) ends its
    // parse at the first character, any other passes the same check.
    juce::PropertiesFile::Options options;
    options.doNotSave = true;
    juce::PropertiesFile settings (file, options);
    if (! settings.isValidFile())
        return notSettings;

    const auto& all = settings.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        if (! boundedtext::isValidUtf8 (all.getAllKeys()[i]) || ! boundedtext::isValidUtf8 (all.getAllValues()[i]))
            return "a stored text is not valid UTF-8";

    for (const auto& value : all.getAllValues())
        if (value.trimStart().startsWithChar ('<'))
            if (auto problem = boundedtext::problemWithXml (value); problem.isNotEmpty())
                return "a stored value " + problem;
    return {};
}
} // namespace

bool setAsideDamagedSettingsFile (const juce::File& settingsFile)
{
    if (! settingsFile.exists())
        return true;

    const auto problem = problemWithSettingsFile (settingsFile);
    if (problem.isEmpty())
        return true;

    const auto keptAs = settingsFile.getSiblingFile (settingsFile.getFileName() + ".damaged").getNonexistentSibling();
    if (settingsFile.moveFileTo (keptAs))
    {
        logToConsole (1, "The settings file %s could not be read (%s): kept as %s, starting with default settings",
                      settingsFile.getFullPathName().toRawUTF8(), problem.toRawUTF8(),
                      keptAs.getFullPathName().toRawUTF8());
        return true;
    }

    logToConsole (2,
                  "The settings file %s could not be read (%s) nor moved aside: starting with default settings, "
                  "which will not be saved",
                  settingsFile.getFullPathName().toRawUTF8(), problem.toRawUTF8());
    return false;
}

std::unique_ptr<juce::PropertiesFile> openCheckedSettingsFile (juce::PropertiesFile::Options options)
{
    const auto file = options.getDefaultFile();
    if (setAsideDamagedSettingsFile (file))
        return std::make_unique<juce::PropertiesFile> (file, options);

    options.doNotSave = true;
    return std::make_unique<juce::PropertiesFile> (juce::File(), options);
}
