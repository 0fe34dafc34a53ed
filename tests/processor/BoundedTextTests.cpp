// The one check every JSON and XML text from outside passes before a parser sees it: nesting is counted as
// the parsers count it (strings, quoted attributes, comments and CDATA hide brackets and tags), and an XML
// document type is refused wherever it stands.
#include <gtest/gtest.h>

#include "processor/BoundedText.h"

namespace
{
using boundedtext::maxNestingDepth;

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

struct Case
{
    const char* name;
    juce::String text;
    bool refused;
};
} // namespace

TEST (BoundedText, JsonNestingIsCountedAsTheParserCountsIt)
{
    const Case cases[] = {
        { "a million brackets", repeated ("[", 1000000), true },
        { "nested objects", repeated ("{\"a\":", 300000), true },
        { "valid and deep", "{\"x\":" + repeated ("[", 50000) + repeated ("]", 50000) + "}", true },
        { "at the bound", repeated ("[", maxNestingDepth) + repeated ("]", maxNestingDepth), false },
        { "one past the bound", repeated ("[", maxNestingDepth + 1) + repeated ("]", maxNestingDepth + 1), true },
        { "many shallow", repeated ("[[]],", 100000), false },
        { "brackets in strings", "{\"a\":\"" + repeated ("[{", 100) + "\",\"b\":'" + repeated ("[", 100) + "'}",
          false },
        { "escaped quotes keep the string open", "[\"\\\"" + repeated ("[", 100) + "\"]", false },
        { "an escaped backslash closes it", "[\"\\\\\"," + repeated ("[", 100) + "]", true },
        { "a double quote inside single quotes", "['\"'," + repeated ("[", 100) + "]", true },
        { "closing brackets in a string hide nothing", "[\"" + repeated ("]", 100) + "\"," + repeated ("[", 40), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto problem = boundedtext::problemWithJson (c.text);
        EXPECT_EQ (problem.isNotEmpty(), c.refused) << problem;
        if (c.refused)
        {
            EXPECT_EQ (problem, "nested deeper than 32 levels");
        }
    }
}

TEST (BoundedText, XmlNestingAndDocumentTypesAreRefusedBeforeAnyParser)
{
    const Case cases[] = {
        { "nested elements", "<PROPERTIES>" + repeated ("<a>", 200000), true },
        { "nested empty-looking elements", repeated ("<a x='/'>", 100), true },
        { "at the bound", repeated ("<a>", maxNestingDepth) + repeated ("</a>", maxNestingDepth), false },
        { "one past the bound", repeated ("<a>", maxNestingDepth + 1) + repeated ("</a>", maxNestingDepth + 1), true },
        { "many shallow", "<r>" + repeated ("<a x=\"1\"/><b></b>", 100000) + "</r>", false },
        { "tags in values, comments, CDATA and declarations",
          "<?xml version=\"1.0\"?><r v=\"" + repeated ("<a>", 100) + "\" w='/>'><!--" + repeated ("<a>", 100)
              + "--><![CDATA[" + repeated ("<a>", 100) + "]]><?pi " + repeated ("<a>", 100) + "?></r>",
          false },
        { "external document type", "<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES>&e;</PROPERTIES>", true },
        { "internal entities", "<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><r v=\"&a;\"/>", true },
        { "a declaration further in", "<r><!ENTITY a \"b\"></r>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto problem = boundedtext::problemWithXml (c.text);
        EXPECT_EQ (problem.isNotEmpty(), c.refused) << problem;

        // The parsing entry refuses the same texts for the same reason.
        juce::String parseProblem;
        const auto xml = boundedtext::parseXml (c.text, parseProblem);
        if (c.refused)
        {
            EXPECT_EQ (xml, nullptr);
            EXPECT_EQ (parseProblem, problem);
        }
    }

    // A zero byte would end the checked text early while a reader of the raw bytes (UTF-16 text, for one)
    // goes on past it.
    const char utf16[] = "<\0!\0D\0O\0C\0T\0Y\0P\0E\0";
    EXPECT_EQ (boundedtext::problemWithXml (utf16, sizeof (utf16) - 1), "holds a zero byte");
}
