#include "processor/StateBlock.h"

#include "dsp/common/RegularFile.h"
#include "processor/BoundedText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace stateblock
{
namespace
{
constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!" read as a little-endian number
// What a text editor may put in front of a file or text it saves as UTF-8.
constexpr const char* utf8ByteOrderMark = "\xef\xbb\xbf";

// The number grammar the parameter tree writes: optional sign, digits with an optional fraction, optional
// exponent. Anything else ("", "abc", "1.2.3", "nan", "inf", "0x10") is not a value.
bool isPlainNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        ++p;
        ++digits;
    }
    if (*p == '.')
    {
        ++p;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int exponentDigits = 0;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return p.isEmpty();
}

// One path component: never empty, ".", "..", nor containing one of the separators.
bool isPlainName (const juce::String& name, const juce::String& separators = "/\\")
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf (separators);
}

// Built from the folder's full path, so a name starting with '~' is never taken for a home folder.
juce::File childOf (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

juce::File relativeInside (const juce::File& folder, const juce::String& relativePath, const juce::String& separators)
{
    juce::StringArray parts;
    parts.addTokens (relativePath, separators, {});
    parts.removeEmptyStrings (false);
    if (parts.isEmpty())
        return {};

    auto result = folder;
    for (const auto& part : parts)
    {
        if (! isPlainName (part, separators))
            return {};
        result = childOf (result, part);
    }
    return result;
}

// Reads the XML this program writes and what a hand edit or another writer makes of it that JUCE's parser
// reads too: one root element, elements with quoted attributes (white space around '='), white space,
// comments and processing instructions between elements, text and CDATA inside them (read but not kept),
// the five named entities and character numbers (any run of leading zeros), a document type that only names
// the root. Nesting deeper than the shared bound is refused. (A general-purpose parser was found to hang on some damaged
// blocks, so a state block never reaches one.)
class StrictXmlReader
{
public:
    StrictXmlReader (const char* begin, const char* end)
        : p (begin)
        , last (end)
    {
    }

    std::unique_ptr<juce::XmlElement> readDocument()
    {
        if (startsWith (utf8ByteOrderMark))
            p += 3;

        // A document type is taken only as the shared check lets it through: a bare name, before the root.
        if (! skipMarkup() || (startsWith ("<!DOCTYPE") && (! skipPast (">") || ! skipMarkup())))
            return {};
        std::unique_ptr<juce::XmlElement> root;
        if (! readElement (0, &root))
            return {};

        return skipMarkup() && p == last ? std::move (root) : nullptr;
    }

private:
    // What a state holds: the root with its own attributes, and one level of parameter elements with an
    // id and a value. Anything else is read (it must still be well formed) but not kept, so it never
    // reaches the parameter tree nor the next saved state.
    static bool isKeptAttribute (int depth, const juce::String& name)
    {
        if (depth == 0)
            return std::any_of (std::begin (rootAttributes), std::end (rootAttributes),
                                [&name] (const char* known) { return name == known; });
        return name == "id" || name == "value";
    }

    // Reads one element; it is built into *kept only when kept is not null. Children are collected and
    // linked in one pass, so a state with many elements reads in time proportional to its size.
    bool readElement (int depth, std::unique_ptr<juce::XmlElement>* kept)
    {
        // parse() has refused deeper text already; the recursion still never depends on that.
        if (depth >= boundedtext::maxNestingDepth || ! consume ('<'))
            return false;

        juce::String name;
        if (! readName (name))
            return false;

        std::unique_ptr<juce::XmlElement> element;
        if (kept != nullptr)
            element = std::make_unique<juce::XmlElement> (name);

        for (;;)
        {
            const bool spaced = skipSpace();
            if (p == last)
                return false;
            if (*p == '/')
            {
                ++p;
                if (! consume ('>'))
                    return false;
                if (kept != nullptr)
                    *kept = std::move (element);
                return true;
            }
            if (*p == '>')
            {
                ++p;
                break;
            }
            if (! spaced)
                return false;

            juce::String attributeName;
            if (! readName (attributeName))
                return false;
            skipSpace();
            if (! consume ('='))
                return false;
            skipSpace();

            const bool keepAttribute = element != nullptr && isKeptAttribute (depth, attributeName)
                                       && ! element->hasAttribute (attributeName);
            juce::String value;
            if (! readQuoted (keepAttribute ? &value : nullptr))
                return false;
            if (keepAttribute)
                element->setAttribute (attributeName, value);
        }

        std::vector<std::unique_ptr<juce::XmlElement>> children;
        for (;;)
        {
            if (! skipMarkup() || ! skipText())
                return false;
            if (p == last)
                return false;
            if (startsWith ("</"))
            {
                p += 2;
                juce::String closingName;
                if (! readName (closingName) || closingName != name)
                    return false;
                skipSpace();
                if (! consume ('>'))
                    return false;
                break;
            }
            if (*p != '<')
                return false;

            const bool keepChild = element != nullptr && depth == 0;
            std::unique_ptr<juce::XmlElement> child;
            if (! readElement (depth + 1, keepChild ? &child : nullptr))
                return false;
            if (child != nullptr)
                children.push_back (std::move (child));
        }

        if (kept != nullptr)
        {
            // Prepending is constant time; appending walks the whole list.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                element->prependChildElement (it->release());
            *kept = std::move (element);
        }
        return true;
    }

    bool readName (juce::String& name)
    {
        const auto isStart = [] (char c)
        { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; };
        const auto isPart = [&] (char c) { return isStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };

        const char* start = p;
        if (p == last || ! isStart (*p))
            return false;
        while (p != last && isPart (*p))
            ++p;
        name = juce::String (start, (size_t) (p - start));
        return true;
    }

    // Reads a quoted value into *value, or only checks it when value is null.
    bool readQuoted (juce::String* value)
    {
        if (p == last || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;

        std::string text;
        while (p != last && *p != quote)
        {
            if (*p == '<')
                return false;
            if (*p == '&')
            {
                if (! readReference (text))
                    return false;
                continue;
            }
            if (value != nullptr)
                text += *p;
            ++p;
        }
        if (p == last)
            return false;
        ++p;

        if (value != nullptr)
            *value = juce::String::fromUTF8 (text.data(), (int) text.size());
        return true;
    }

    bool readReference (std::string& text)
    {
        ++p; // '&'
        const char* start = p;
        while (p != last && *p != ';' && *p != '<' && *p != '"' && *p != '\'')
            ++p;
        if (p == last || *p != ';')
            return false;
        const std::string name (start, (size_t) (p - start));
        ++p;

        static const std::pair<const char*, char> named[] = { { "amp", '&' },
                                                              { "lt", '<' },
                                                              { "gt", '>' },
                                                              { "quot", '"' },
                                                              { "apos", '\'' } };
        for (const auto& [entity, character] : named)
            if (name == entity)
            {
                text += character;
                return true;
            }

        if (name.size() < 2 || name[0] != '#')
            return false;

        const bool hex = name[1] == 'x' || name[1] == 'X';
        const auto digits = name.substr (hex ? 2 : 1);
        if (digits.empty())
            return false;

        juce::uint32 codePoint = 0;
        for (const char c : digits)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c)
                                  : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (digit < 0)
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) digit;
            if (codePoint > 0x10ffff)
                return false;
        }
        if (codePoint == 0 || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        char encoded[4];
        const auto length = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) codePoint);
        juce::CharPointer_UTF8 (encoded).write ((juce::juce_wchar) codePoint);
        text.append (encoded, length);
        return true;
    }

    bool skipSpace()
    {
        const char* start = p;
        while (p != last && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
            ++p;
        return p != start;
    }

    // White space, comments and processing instructions, as JUCE's parser skips them between elements; false
    // for one that never ends.
    bool skipMarkup()
    {
        for (;;)
        {
            skipSpace();
            const char* end = startsWith ("<!--") ? "-->" : startsWith ("<?") ? "?>" : nullptr;
            if (end == nullptr)
                return true;
            if (! skipPast (end))
                return false;
        }
    }

    // Text and CDATA sections inside an element, up to the next tag: nothing of them is kept. A reference in
    // the text must be one the reader knows; false for a CDATA section that never ends.
    bool skipText()
    {
        std::string ignored;
        while (p != last)
        {
            if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (*p == '<')
            {
                if (startsWith ("<!--") || startsWith ("<?"))
                {
                    if (! skipMarkup())
                        return false;
                }
                else
                    return true;
            }
            else if (*p == '&')
            {
                ignored.clear();
                if (! readReference (ignored))
                    return false;
            }
            else
                ++p;
        }
        return true;
    }

    bool consume (char expected)
    {
        if (p == last || *p != expected)
            return false;
        ++p;
        return true;
    }

    bool startsWith (const char* text) const
    {
        const auto length = std::strlen (text);
        return (size_t) (last - p) >= length && std::memcmp (p, text, length) == 0;
    }

    // Moves past the next occurrence of text; false (and no move) when there is none.
    bool skipPast (const char* text)
    {
        const auto length = std::strlen (text);
        for (const char* q = p; (size_t) (last - q) >= length; ++q)
            if (std::memcmp (q, text, length) == 0)
            {
                p = q + length;
                return true;
            }
        return false;
    }

    const char* p;
    const char* const last;
};
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return {};

    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    // The text ends at the block's zero byte. A text editor cannot update the byte count, so a hand edit that
    // made the text longer leaves a count that falls short of it: the zero byte still tells where it ends. A
    // block without one is read as far as the count says.
    const char* text = bytes + 8;
    size_t length = numBytes - 8;
    if (const void* terminator = std::memchr (text, 0, length))
        length = (size_t) (static_cast<const char*> (terminator) - text);
    else
        length = juce::jmin ((size_t) declaredLength, length);

    // The check refuses what is not strict UTF-8 too. The reader below takes each element in constant time,
    // so the count that bounds JUCE's readers does not apply: a large state of unknown elements still loads.
    if (length == 0 || boundedtext::problemWithXml (text, length, boundedtext::XmlReader::stateBlock).isNotEmpty())
        return {};

    return StrictXmlReader (text, text + length).readDocument();
}

bool readBytes (const juce::File& file, juce::MemoryBlock& data)
{
    data.reset();
    if (! isRegularFile (file) || file.getSize() > maxPresetFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    in.readIntoMemoryBlock (data, (ssize_t) maxPresetFileBytes + 1);
    return (juce::int64) data.getSize() <= maxPresetFileBytes;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::MemoryBlock& data)
{
    // A text editor saving a preset as UTF-8 may put a byte-order mark in front of the whole file.
    const auto skipped = data.getSize() >= 3 && std::memcmp (data.getData(), utf8ByteOrderMark, 3) == 0 ? 3u : 0u;
    return parse (static_cast<const char*> (data.getData()) + skipped, data.getSize() - skipped);
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    juce::MemoryBlock data;
    return readBytes (file, data) ? parseFile (data) : nullptr;
}

void sanitiseParameters (juce::XmlElement& root, juce::AudioProcessorValueTreeState& parameters)
{
    // Rebuilt rather than edited in place: removing from the child list walks it each time.
    std::vector<std::unique_ptr<juce::XmlElement>> kept;
    std::set<juce::String> seen;
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        const auto id = child->getStringAttribute ("id");
        auto* parameter = id.isNotEmpty() ? parameters.getParameter (id) : nullptr;
        if (parameter == nullptr || ! seen.insert (id).second)
            continue;

        auto element = std::make_unique<juce::XmlElement> ("PARAM");
        element->setAttribute ("id", id);
        if (child->hasAttribute ("value"))
        {
            const auto text = child->getStringAttribute ("value").trim();
            const double value = text.getDoubleValue();
            const auto& range = parameter->getNormalisableRange();

            if (isPlainNumber (text) && std::isfinite (value))
                element->setAttribute ("value", value < (double) range.start || value > (double) range.end
                                                    ? juce::String (
                                                        juce::jlimit ((double) range.start, (double) range.end, value))
                                                    : child->getStringAttribute ("value"));
        }
        kept.push_back (std::move (element));
    }

    // The tree would give a parameter without an element its default; it keeps its current value instead.
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (seen.count (ranged->getParameterID()) == 0)
                if (auto* value = parameters.getRawParameterValue (ranged->getParameterID()))
                {
                    auto element = std::make_unique<juce::XmlElement> ("PARAM");
                    element->setAttribute ("id", ranged->getParameterID());
                    element->setAttribute ("value", (double) value->load());
                    kept.push_back (std::move (element));
                }

    root.deleteAllChildElements();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        root.prependChildElement (it->release());
}

juce::String takeAttribute (juce::XmlElement& element, const juce::String& name)
{
    const auto value = element.getStringAttribute (name);
    while (element.hasAttribute (name))
        element.removeAttribute (name);
    return value;
}

int takeIndexAttribute (juce::XmlElement& element, const juce::String& name, int maximum)
{
    const auto text = takeAttribute (element, name).trim();
    // A few digits at most, so the number cannot wrap around into the range.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return 0;
    const int value = text.getIntValue();
    return value <= maximum ? value : 0;
}

juce::File fileFromStoredPath (const juce::String& text)
{
    if (text.isEmpty())
        return {};

#if JUCE_WINDOWS
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
#else
    // Only rooted paths: "~name/..." would look up another user's home folder.
    return text.startsWithChar ('/') ? juce::File (text) : juce::File();
#endif
}

juce::File resolveImpulseResponseId (const juce::String& cabIrId, const juce::File& irFolder)
{
    const auto text = cabIrId.trim();
    if (text.isEmpty())
        return {};

    const auto absolute = fileFromStoredPath (text);
    if (isRegularFile (absolute))
        return absolute;

    if (absolute == juce::File())
    {
        // A relative path as the preset writer stores it. On this system a backslash may also be part of a
        // file name, so the text as it stands is tried before backslashes are read as separators.
        for (const auto& separators : { juce::String ("/"), juce::String ("/\\") })
        {
            const auto candidate = relativeInside (irFolder, text, separators);
            if (isRegularFile (candidate))
                return candidate;
        }
    }

    const auto name = text.substring (juce::jmax (text.lastIndexOfChar ('/'), text.lastIndexOfChar ('\\')) + 1);
    if (isPlainName (name))
    {
        const auto candidate = childOf (irFolder, name);
        if (isRegularFile (candidate))
            return candidate;
    }

    return {};
}

juce::String impulseResponseIdFor (const juce::File& impulseResponse, const juce::File& irFolder)
{
    if (impulseResponse == juce::File())
        return {};

    if (impulseResponse.isAChildOf (irFolder))
        return impulseResponse.getRelativePathFrom (irFolder).replaceCharacter ('/', '\\');

    return impulseResponse.getFileName();
}
} // namespace stateblock
