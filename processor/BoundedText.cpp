#include "processor/BoundedText.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace boundedtext
{
namespace
{
juce::String tooDeep()
{
    return "nested deeper than " + juce::String (maxNestingDepth) + " levels";
}

juce::String tooMany (int bound, const char* what)
{
    return "more than " + juce::String (bound) + " " + what;
}

const char* const notUtf8 = "not valid UTF-8";

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
}

bool startsWithIgnoringCase (const char* p, const char* end, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return (size_t) (end - p) >= length && juce::CharacterFunctions::compareIgnoreCaseUpTo (
                                                   juce::CharPointer_ASCII (p), juce::CharPointer_ASCII (prefix),
                                                   (int) length)
                                                   == 0;
}

// Just past the next `terminator`, or the end of the text when there is none.
const char* pastNext (const char* p, const char* end, const char* terminator)
{
    const auto length = std::strlen (terminator);
    for (; (size_t) (end - p) >= length; ++p)
        if (std::memcmp (p, terminator, length) == 0)
            return p + length;
    return end;
}

// JUCE's ASCII white space.
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The ASCII characters JUCE's parser takes into tag and attribute names.
bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

const char* pastSpace (const char* p, const char* end)
{
    while (p != end && isSpace (*p))
        ++p;
    return p;
}

const char* pastName (const char* p, const char* end)
{
    while (p != end && isNameChar (*p))
        ++p;
    return p;
}

// Past a reference at p ('&'): a named one of the five JUCE knows, or a character number ending in ';' that
// names a character. Null for anything else: JUCE reads other forms on past a quote or a '<' (a number is
// read up to the next ';' whatever lies between) or expands an unknown name into text it parses again.
// JUCE's parser takes at most 8 hex or 12 decimal digits; the state-block reader any run of leading zeros.
const char* pastReference (const char* p, const char* end, XmlReader reader)
{
    ++p;
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (startsWithIgnoringCase (p, end, name))
            return p + std::strlen (name);

    if (p == end || *p != '#')
        return nullptr;
    ++p;
    const bool hex = p != end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    const int maxDigits = reader == XmlReader::juce ? (hex ? 8 : 12) : std::numeric_limits<int>::max();
    juce::uint64 code = 0;
    int digits = 0;
    for (; p != end && *p != ';'; ++p)
    {
        const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                              : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (digit < 0 || ++digits > maxDigits)
            return nullptr;
        // Past the last character the number can only grow: kept just above it, so it never wraps.
        code = juce::jmin (code * (hex ? 16u : 10u) + (juce::uint64) digit, (juce::uint64) 0x110000);
    }
    if (p == end || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return nullptr;
    return p + 1;
}

// One pass over XML text that keeps to the paths of JUCE's parser (juce_XmlDocument.cpp): whatever it does
// not read the way JUCE reads it, it refuses.
class XmlScan
{
public:
    XmlScan (const char* begin, const char* endOfText, XmlReader readerOfText)
        : p (begin)
        , end (endOfText)
        , reader (readerOfText)
        , maxItems (reader == XmlReader::juce ? maxXmlItems : std::numeric_limits<int>::max())
    {
    }

    juce::String run()
    {
        while (p != end && problem.isEmpty())
        {
            if (*p == '&')
                p = referenceOrRefuse (p);
            else if (*p != '<')
                ++p;
            else if (startsWith (p, end, "<!--"))
                p = pastNext (p + 4, end, "-->");
            else if (startsWith (p, end, "<![CDATA["))
                p = pastNext (p + 9, end, "]]>");
            else if (startsWith (p, end, "<!DOCTYPE") && ! seenElement && ! seenDocumentType)
                p = pastBareDocumentType (p + 9);
            else if (startsWith (p, end, "<!"))
                problem = "declares a document type or entity";
            else if (startsWith (p, end, "<?"))
                p = pastNext (p + 2, end, "?>");
            else if (startsWith (p, end, "</"))
            {
                depth = juce::jmax (0, depth - 1);
                p = pastNext (p + 2, end, ">");
            }
            else
                startTag();
        }
        return problem;
    }

private:
    // A document type that only names the root (`<!DOCTYPE PROPERTIES>`): JUCE keeps the name and never reads
    // anything from it, since no reference the scan lets through looks an entity up. Anything more is refused.
    const char* pastBareDocumentType (const char* at)
    {
        seenDocumentType = true;
        const auto* name = pastSpace (at, end);
        const auto* afterName = pastName (name, end);
        const auto* close = pastSpace (afterName, end);
        if (name == at || afterName == name || close == end || *close != '>')
        {
            problem = "declares a document type or entity";
            return end;
        }
        return close + 1;
    }

    const char* referenceOrRefuse (const char* at)
    {
        if (const auto* next = pastReference (at, end, reader))
            return next;
        problem = "holds a reference other than a character or &amp; &quot; &apos; &lt; &gt;";
        return end;
    }

    // A name, attributes as name="value" or name='value', then '>' or "/>"; JUCE also takes comments and
    // processing instructions in there and quietly ends a tag at an attribute without a quoted value.
    void startTag()
    {
        seenElement = true;
        if (++depth > maxNestingDepth)
        {
            problem = tooDeep();
            return;
        }
        count();

        const auto* next = pastName (p + 1, end);
        if (next == p + 1)
            return refuseTag();
        p = next;

        while (problem.isEmpty())
        {
            p = pastSpace (p, end);
            if (p == end)
                return refuseTag();
            if (*p == '>')
            {
                ++p;
                return;
            }
            if (*p == '/' && p + 1 != end && p[1] == '>')
            {
                --depth;
                p += 2;
                return;
            }

            next = pastName (p, end);
            if (next == p)
                return refuseTag();
            p = pastSpace (next, end);
            if (p == end || *p != '=')
                return refuseTag();
            p = pastSpace (p + 1, end);
            if (p == end || (*p != '"' && *p != '\''))
                return refuseTag();

            const char quote = *p++;
            while (p != end && *p != quote && problem.isEmpty())
                p = *p == '&' ? referenceOrRefuse (p) : p + 1;
            if (p == end)
                return refuseTag();
            ++p;
            count();
        }
    }

    void count()
    {
        if (++items > maxItems)
            problem = tooMany (maxItems, "elements and attributes");
    }

    void refuseTag()
    {
        if (problem.isEmpty())
            problem = "holds a tag that is not a name with quoted attributes";
        p = end;
    }

    const char* p;
    const char* const end;
    const XmlReader reader;
    const int maxItems;
    int depth = 0, items = 0;
    bool seenElement = false, seenDocumentType = false;
    juce::String problem;
};
} // namespace

bool isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < numBytes)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 codePoint = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = lead & 0x1fu;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = lead & 0x0fu;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = lead & 0x07u;
        }
        else
            return false;

        if (extra > numBytes - i - 1)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned char next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        static constexpr juce::uint32 smallestForLength[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallestForLength[extra] || codePoint > 0x10ffff
            || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }
    return true;
}

bool isValidUtf8 (const juce::String& text)
{
    return isValidUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool startsWithUtf16ByteOrderMark (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    return bytes != nullptr && numBytes >= 2
           && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe));
}

juce::String decodeUtf16 (const void* data, size_t numBytes, juce::MemoryBlock& utf8)
{
    utf8.reset();
    if (! startsWithUtf16ByteOrderMark (data, numBytes))
        return "not UTF-16 text with a byte-order mark";

    const auto* bytes = static_cast<const unsigned char*> (data);
    const bool bigEndian = bytes[0] == 0xfe;
    const auto unitAt = [&] (size_t i)
    {
        const auto first = (juce::uint32) bytes[2 + 2 * i], second = (juce::uint32) bytes[3 + 2 * i];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    auto numUnits = (numBytes - 2) / 2;
    while (numUnits > 0 && unitAt (numUnits - 1) == 0)
        --numUnits;

    juce::MemoryOutputStream out (numUnits * 3 + 1);
    for (size_t i = 0; i < numUnits; ++i)
    {
        auto codePoint = unitAt (i);
        if (codePoint == 0)
            return "holds a zero character inside its text";
        if (codePoint >= 0xdc00 && codePoint <= 0xdfff)
            return "holds half of a UTF-16 character";
        if (codePoint >= 0xd800 && codePoint <= 0xdbff)
        {
            const auto low = i + 1 < numUnits ? unitAt (i + 1) : 0u;
            if (low < 0xdc00 || low > 0xdfff)
                return "holds half of a UTF-16 character";
            codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (low - 0xdc00);
            ++i;
        }

        char encoded[4];
        juce::CharPointer_UTF8 end (encoded);
        end.write ((juce::juce_wchar) codePoint);
        out.write (encoded, (size_t) (end.getAddress() - encoded));
    }
    utf8 = out.getMemoryBlock();
    return {};
}

juce::String problemWithJson (const juce::String& text)
{
    if (! isValidUtf8 (text))
        return notUtf8;

    // Commas counted per open object or array (members = commas + 1); names as written, each once.
    int commasAtLevel[maxNestingDepth + 1] = {};
    int depth = 0;
    std::unordered_set<std::string_view> names;
    const char* lastString = nullptr; // the string just closed, while only white space follows it
    const char* stringStart = nullptr;
    char quote = 0;
    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\' && p[1] != 0)
                ++p;
            else if (c == quote)
            {
                quote = 0;
                lastString = p;
            }
            continue;
        }
        // JUCE may take non-ASCII characters for white space too: a name stays pending across them.
        if (isSpace (c) || (unsigned char) c >= 0x80)
            continue;

        if (c == ':' && lastString != nullptr)
        {
            names.emplace (stringStart, (size_t) (lastString - stringStart));
            if ((int) names.size() > maxJsonNames)
                return tooMany (maxJsonNames, "member names");
        }
        lastString = nullptr;

        if (c == '"' || c == '\'')
        {
            quote = c;
            stringStart = p + 1;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth)
                return tooDeep();
            commasAtLevel[depth] = 0;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
        else if (c == ',' && depth > 0)
        {
            if (++commasAtLevel[depth] >= maxJsonMembersPerObject)
                return tooMany (maxJsonMembersPerObject, "members in one object or array");
        }
    }
    return {};
}

namespace
{
bool isHighSurrogate (int code)
{
    return code >= 0xd800 && code <= 0xdbff;
}

bool isLowSurrogate (int code)
{
    return code >= 0xdc00 && code <= 0xdfff;
}

// The code of a \u escape at p, or -1 when p holds none (JUCE refuses a \u without four hex digits itself).
int escapedCode (const char* p, const char* end)
{
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
        return -1;
    int code = 0;
    for (int i = 2; i < 6; ++i)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[i]);
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

// A member named "" goes through JUCE's parser under this name: one lone surrogate, which JUCE gives no
// other string of the rewritten text (the UTF-8 check refuses raw surrogates and the rewrite replaces
// escaped ones).
const char* const emptyNameStandIn = "\"\\ud800\"";

const juce::String& emptyNameStandInAsParsed()
{
    static const juce::String name (juce::CharPointer_UTF8 ("\xed\xa0\x80"));
    return name;
}

// Whether a string that ends just before p is a member name: JUCE skips white space, non-ASCII included,
// before the colon.
bool isFollowedByColon (const char* p, const char* end)
{
    while (p != end && (isSpace (*p) || (unsigned char) *p >= 0x80))
        ++p;
    return p != end && *p == ':';
}

struct TextForJuce
{
    juce::String text;
    bool hasEmptyNames = false;
};

// The text as parseJson has JUCE read it; the same text when nothing in it needs another form.
TextForJuce textForJuceParser (const juce::String& text)
{
    const char* const begin = text.toRawUTF8();
    const char* const end = begin + text.getNumBytesAsUTF8();

    juce::MemoryOutputStream out;
    const char* copiedUpTo = begin;
    bool changed = false, hasEmptyNames = false;
    const auto replace = [&] (const char* from, const char* to, auto&& writeInstead)
    {
        out.write (copiedUpTo, (size_t) (from - copiedUpTo));
        writeInstead();
        copiedUpTo = to;
        changed = true;
    };

    char quote = 0;
    const char* stringStart = nullptr;
    for (const char* p = begin; p != end; ++p)
    {
        if (quote == 0)
        {
            if (*p == '"' || *p == '\'')
            {
                quote = *p;
                stringStart = p;
            }
            continue;
        }
        if (*p == quote)
        {
            quote = 0;
            if (*p == '"' && p == stringStart + 1 && isFollowedByColon (p + 1, end))
            {
                replace (stringStart, p + 1, [&] { out << emptyNameStandIn; });
                hasEmptyNames = true;
            }
            continue;
        }
        if (*p != '\\')
            continue;

        const int code = escapedCode (p, end);
        if (code < 0)
        {
            if (p + 1 != end)
                ++p; // JUCE takes the character after a backslash as it is, a quote too
            continue;
        }
        const int low = isHighSurrogate (code) ? escapedCode (p + 6, end) : -1;
        if (isLowSurrogate (low))
        {
            replace (p, p + 12, [&] { out.appendUTF8Char (0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00)); });
            p += 11;
            continue;
        }
        if (code == 0 || isHighSurrogate (code) || isLowSurrogate (code))
            replace (p, p + 6, [&] { out.appendUTF8Char (0xfffd); });
        p += 5;
    }

    if (! changed)
        return { text, false };
    out.write (copiedUpTo, (size_t) (end - copiedUpTo));
    return { out.toUTF8(), hasEmptyNames };
}

// Gives the members JUCE read under the stand-in their empty name back, in their place. Nesting is bounded
// by the check the text passed.
void restoreEmptyNames (const juce::var& value)
{
    if (auto* items = value.getArray())
    {
        for (const auto& item : *items)
            restoreEmptyNames (item);
        return;
    }
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    auto& members = object->getProperties();
    juce::NamedValueSet renamed;
    for (const auto& member : members)
    {
        restoreEmptyNames (member.value);
        renamed.set (member.name.toString() == emptyNameStandInAsParsed() ? juce::Identifier() : member.name,
                     member.value);
    }
    members = std::move (renamed);
}
} // namespace

juce::String parseJson (const juce::String& text, juce::var& result)
{
    if (auto problem = problemWithJson (text); problem.isNotEmpty())
        return problem;

    const auto forJuce = textForJuceParser (text);
    juce::var parsed;
    if (juce::JSON::parse (forJuce.text, parsed).failed())
        return "not valid JSON";
    if (forJuce.hasEmptyNames)
        restoreEmptyNames (parsed);

    result = parsed;
    return {};
}

juce::String problemWithXml (const char* utf8, size_t numBytes, XmlReader reader)
{
    if (utf8 == nullptr)
        return {};
    if (std::memchr (utf8, 0, numBytes) != nullptr)
        return "holds a zero byte";
    if (! isValidUtf8 (utf8, numBytes))
        return notUtf8;
    return XmlScan (utf8, utf8 + numBytes, reader).run();
}

juce::String problemWithXml (const juce::String& text)
{
    return problemWithXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String& problem)
{
    problem = problemWithXml (text);
    if (problem.isNotEmpty())
        return {};

    // Parsed from the text alone: JUCE's parser has no file to resolve anything from.
    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        problem = "not well-formed XML";
    return xml;
}
} // namespace boundedtext
