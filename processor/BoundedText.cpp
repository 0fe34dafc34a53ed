#include "processor/BoundedText.h"

#include <cstring>

namespace boundedtext
{
namespace
{
juce::String tooDeep()
{
    return "nested deeper than " + juce::String (maxNestingDepth) + " levels";
}

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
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
} // namespace

juce::String problemWithJson (const juce::String& text)
{
    int depth = 0;
    char quote = 0;
    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\' && p[1] != 0)
                ++p;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth)
                return tooDeep();
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }
    return {};
}

juce::String problemWithXml (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr)
        return {};
    const char* p = utf8;
    const char* const end = utf8 + numBytes;
    if (std::memchr (p, 0, numBytes) != nullptr)
        return "holds a zero byte";

    int depth = 0;
    while (p != end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
            p = pastNext (p + 4, end, "-->");
        else if (startsWith (p, end, "<![CDATA["))
            p = pastNext (p + 9, end, "]]>");
        else if (startsWith (p, end, "<!"))
            return "declares a document type or entity";
        else if (startsWith (p, end, "<?"))
            p = pastNext (p + 2, end, "?>");
        else if (startsWith (p, end, "</"))
        {
            --depth;
            p = pastNext (p + 2, end, ">");
        }
        else
        {
            // A start tag: attribute values may hold '>' and "/>", so quoted text is skipped whole.
            if (++depth > maxNestingDepth)
                return tooDeep();
            for (++p; p != end && *p != '>'; ++p)
            {
                if (*p != '"' && *p != '\'')
                    continue;
                const auto* closingQuote = static_cast<const char*> (std::memchr (p + 1, *p, (size_t) (end - p - 1)));
                if (closingQuote == nullptr)
                    return {}; // an unterminated value: the parser stops there
                p = closingQuote;
            }
            if (p != end && p[-1] == '/')
                --depth;
            if (p != end)
                ++p;
        }
    }
    return {};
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
