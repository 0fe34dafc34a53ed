// The one check every JSON and XML text from outside passes before a parser sees it: nesting is counted as
// the parsers count it (strings, quoted attributes, comments and CDATA hide brackets and tags), and an XML
// document type is refused wherever it stands.
#include <gtest/gtest.h>

#include "../support/TestHelpers.h"
#include "processor/BoundedText.h"

#include <string>

namespace
{
using boundedtext::maxNestingDepth;

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

// Bytes as they come from a file, valid UTF-8 or not.
juce::String rawBytes (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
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
        { "many shallow", "<r>" + repeated ("<a x=\"1\"/><b></b>", boundedtext::maxXmlItems / 3 - 1) + "</r>", false },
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

// JUCE decodes over-long UTF-8 (C1 9B as '[', C0 BC as '<') and reads a comment, a processing instruction or
// a stray reference inside a tag its own way: a scan of the raw bytes that guessed otherwise let unbounded
// nesting through. Text the scan cannot read as the parser does is refused.
TEST (BoundedText, TextTheParsersDecodeOrReadDifferentlyIsRefused)
{
    const struct
    {
        const char* name;
        juce::String text;
        const char* problem; // empty: accepted
    } json[] = {
        { "over-long brackets", rawBytes (torva::test::repeatedBytes ("\xc1\x9b", 300000)), "not valid UTF-8" },
        { "a surrogate", rawBytes ("[\"\xed\xa0\x80\"]"), "not valid UTF-8" },
        { "a cut sequence", rawBytes ("[\"\xe2\x82\"]"), "not valid UTF-8" },
        { "beyond U+10FFFF", rawBytes ("[\"\xf4\x90\x80\x80\"]"), "not valid UTF-8" },
        { "non-ASCII names", rawBytes ("{\"name\":\"St\xc3\xa4ndige \xe2\x82\xac \xf0\x9f\x8e\xb8\"}"), "" },
    }, xml[] = {
        { "over-long tags", rawBytes ("<r>" + torva::test::repeatedBytes ("\xc0\xbc" "a>", 300000)), "not valid UTF-8" },
        { "a comment holding a quote in a tag", "<PROPERTIES <!-- \" -->>" + repeated ("<a>", 200000) + "\"",
          "holds a tag that is not a name with quoted attributes" },
        { "a processing instruction holding a quote in a tag", "<PROPERTIES <? ' ?>>" + repeated ("<a>", 200000) + "'",
          "holds a tag that is not a name with quoted attributes" },
        { "a space before the name", "< PROPERTIES>", "holds a tag that is not a name with quoted attributes" },
        { "a value without quotes", "<r a=b>" + repeated ("<a>", 100), "holds a tag that is not a name with quoted attributes" },
        { "a number reference that runs past the quote", "<r a=\"&#x\"> <!-- \" >" + repeated ("<a>", 100) + "-->",
          "holds a reference other than a character or &amp; &quot; &apos; &lt; &gt;" },
        { "a decimal one", "<r a=\"&#1\"> <!-- \" >" + repeated ("<a>", 100) + "-->",
          "holds a reference other than a character or &amp; &quot; &apos; &lt; &gt;" },
        { "an unknown name read as elements", "<r>&" + repeated ("<a>", 100) + ";</r>",
          "holds a reference other than a character or &amp; &quot; &apos; &lt; &gt;" },
        { "references JUCE writes", "<r v=\"&amp;&lt;&gt;&quot;&apos;&#10;&#xE4;\" w='&AMP;'>&lt;a&gt;</r>", "" },
        { "names and values as JUCE writes them", "<VALUE name=\"lastStateFile\" val=\"/tmp/&lt;!DOCTYPE x&gt; &amp; co\"/>", "" },
    };

    for (const auto& c : json)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (boundedtext::problemWithJson (c.text), c.problem);
    }
    for (const auto& c : xml)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (boundedtext::problemWithXml (c.text), c.problem);
    }
}

// JUCE's readers take time by the square of the members of one object (and of the names in all) or of the
// entries of a settings file: the counts are bounded, the program's own files stay far below.
TEST (BoundedText, MembersAndElementsAreBounded)
{
    // `beforeColons`: JUCE skips any white space its locale knows between a name and its colon, non-ASCII too.
    const auto object = [] (int members, const char* key, const char* beforeColons = "")
    {
        juce::MemoryOutputStream out;
        out << "{";
        for (int i = 0; i < members; ++i)
            out << (i > 0 ? "," : "") << "\"" << key << i << "\"" << beforeColons << ":0";
        out << "}";
        return out.toUTF8();
    };
    const auto objects = [&] (int count, int members, bool namesOfTheirOwn, const char* beforeColons = "")
    {
        juce::StringArray all;
        for (int i = 0; i < count; ++i)
            all.add ("\"o" + juce::String (i) + "\":"
                     + object (members, namesOfTheirOwn ? ("k" + juce::String (i) + "_").toRawUTF8() : "k",
                               beforeColons));
        return "{" + all.joinIntoString (",") + "}";
    };
    const Case json[] = {
        { "10,000 scenes", object (10000, "scene_"), false },
        { "at the bound in one object", object (boundedtext::maxJsonMembersPerObject, "k"), false },
        { "one past it", object (boundedtext::maxJsonMembersPerObject + 1, "k"), true },
        { "600,000 keys", object (600000, "k"), true },
        { "many names in many objects", objects (12, boundedtext::maxJsonNames / 11, true), true },
        { "the same names in many objects", objects (12, boundedtext::maxJsonMembersPerObject - 1, false), false },
        { "an array", "[" + repeated ("0,", boundedtext::maxJsonMembersPerObject) + "0]", true },
        { "many names before ideographic spaces",
          objects (12, boundedtext::maxJsonNames / 11, true, "\xe3\x80\x80"), true },
        { "many names before no-break spaces and line separators",
          objects (12, boundedtext::maxJsonNames / 11, true, " \xc2\xa0\xe2\x80\xa8\t"), true },
    };
    for (const auto& c : json)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (boundedtext::problemWithJson (c.text).isNotEmpty(), c.refused);
    }

    const auto entries = [] (int count)
    {
        return "<PROPERTIES>" + repeated ("<VALUE name=\"k\" val=\"v\"/>", count) + "</PROPERTIES>";
    };
    const Case xml[] = {
        { "at the bound", entries (boundedtext::maxXmlItems / 3) + "<a/>", false },
        { "one past it", entries (boundedtext::maxXmlItems / 3) + "<a/><a/>", true },
        { "200,000 entries", entries (200000), true },
        { "attributes alone", "<r " + repeated ("a=\"\" ", boundedtext::maxXmlItems) + "/>", true },
    };
    for (const auto& c : xml)
    {
        SCOPED_TRACE (c.name);
        const auto problem = boundedtext::problemWithXml (c.text);
        EXPECT_EQ (problem.isNotEmpty(), c.refused) << problem;
        if (c.refused)
        {
            EXPECT_EQ (problem, "more than 20000 elements and attributes");
        }
    }
}

// JUCE reads each \u escape on its own and refuses "\u0000" and a member named "": parseJson hands it a text
// it reads as written, and what comes out always passes the UTF-8 check again.
TEST (BoundedText, EscapesJuceReadsHalfwayAreReadWhole)
{
    const auto utf8 = [] (const char* bytes) { return juce::String::fromUTF8 (bytes); };
    const struct
    {
        const char* name;
        juce::String json;
        juce::String value; // of member "a"
    } cases[] = {
        { "an escaped pair", R"({"a": "\ud83c\udfb8"})", utf8 ("\xf0\x9f\x8e\xb8") },
        { "upper-case hex in single quotes", R"({"a": '<\uD83D\uDD25>'})", utf8 ("<\xf0\x9f\x94\xa5>") },
        { "a lone high half", R"({"a": "\ud83c!"})", utf8 ("\xef\xbf\xbd!") },
        { "a lone low half", R"({"a": "\udfb8"})", utf8 ("\xef\xbf\xbd") },
        { "a high half before another escape", R"({"a": "\ud83c\u0041"})", utf8 ("\xef\xbf\xbd" "A") },
        { "two high halves, then a low one", R"({"a": "\ud83c\ud83c\udfb8"})", utf8 ("\xef\xbf\xbd\xf0\x9f\x8e\xb8") },
        { "a zero", R"({"a": "x\u0000y"})", utf8 ("x\xef\xbf\xbdy") },
        { "an escaped backslash before u", R"({"a": "\\ud83c"})", R"(\ud83c)" },
        { "an escaped quote before an escape", R"({"a": "\"\u00e9"})", utf8 ("\"\xc3\xa9") },
        { "an empty value", R"({"a": ""})", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::var parsed;
        EXPECT_EQ (boundedtext::parseJson (c.json, parsed), "");
        EXPECT_EQ (parsed.getProperty ("a", {}), juce::var (c.value));
        EXPECT_TRUE (boundedtext::isValidUtf8 (parsed.getProperty ("a", {}).toString()));
    }

    // Members named "" keep their place, in every object, and values that merely look like names stay.
    juce::var parsed;
    ASSERT_EQ (boundedtext::parseJson (R"({"": 1, "b": {"x": "", "" : ["", {"":2}]}, "c": 3})", parsed), "");
    const auto& top = parsed.getDynamicObject()->getProperties();
    ASSERT_EQ (top.size(), 3);
    EXPECT_EQ (top.getName (0), juce::Identifier());
    EXPECT_EQ (top.getValueAt (0), juce::var (1));
    const auto& inner = parsed["b"].getDynamicObject()->getProperties();
    ASSERT_EQ (inner.size(), 2);
    EXPECT_EQ (inner.getName (0), juce::Identifier ("x"));
    EXPECT_EQ (inner.getValueAt (0), juce::var (""));
    EXPECT_EQ (inner.getName (1), juce::Identifier());
    EXPECT_EQ (inner.getValueAt (1)[0], juce::var (""));
    EXPECT_EQ (inner.getValueAt (1)[1].getProperty (juce::Identifier(), {}), juce::var (2));

    // What JUCE refuses on its own stays refused.
    for (const char* refused : { R"({"a": "\u12"})", R"({"a": "\ud83c\u12"})", R"(["" : 1])", R"({'': 1})" })
    {
        SCOPED_TRACE (refused);
        EXPECT_EQ (boundedtext::parseJson (refused, parsed), "not valid JSON");
    }
}

// What JUCE's parser reads safely passes; what it would read otherwise than meant stays refused. A document
// type that only names the root reads nothing; a character number longer than JUCE takes (8 hex, 12 decimal
// digits) is cut by JUCE and the rest taken for text, while the state-block reader takes any leading zeros.
TEST (BoundedText, DocumentTypesAndCharacterNumbersAreReadAsTheirReaderReadsThem)
{
    using boundedtext::XmlReader;
    const auto refusedReference = "holds a reference other than a character or &amp; &quot; &apos; &lt; &gt;";
    const auto declaration = "declares a document type or entity";
    const struct
    {
        const char* name;
        juce::String text;
        const char* byJuce;       // empty: accepted for JUCE's parser
        const char* byStateBlock; // empty: accepted for the state-block reader
    } cases[] = {
        { "a document type naming the root", "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES>\n<PROPERTIES/>", "", "" },
        { "after a comment, spaced", "<!-- settings --><!DOCTYPE  PROPERTIES ><PROPERTIES/>", "", "" },
        { "with an internal subset", "<!DOCTYPE PROPERTIES []><PROPERTIES/>", declaration, declaration },
        { "with a public identifier", "<!DOCTYPE PROPERTIES PUBLIC \"x\" \"y\"><PROPERTIES/>", declaration,
          declaration },
        { "without a name", "<!DOCTYPE><PROPERTIES/>", declaration, declaration },
        { "twice", "<!DOCTYPE PROPERTIES><!DOCTYPE PROPERTIES><PROPERTIES/>", declaration, declaration },
        { "after the root's start", "<PROPERTIES><!DOCTYPE PROPERTIES></PROPERTIES>", declaration, declaration },
        { "in lower case", "<!doctype PROPERTIES><PROPERTIES/>", declaration, declaration },
        { "8 hex digits", "<r v=\"&#x00000041;\"/>", "", "" },
        { "10 hex digits", "<r v=\"&#x0000000041;\"/>", refusedReference, "" },
        { "12 decimal digits", "<r v=\"&#000000000065;\"/>", "", "" },
        { "13 decimal digits", "<r v=\"&#0000000000065;\"/>", refusedReference, "" },
        { "a hundred zeros", "<r v=\"&#x" + repeated ("0", 100) + "41;\"/>", refusedReference, "" },
        { "zero however written", "<r v=\"&#x" + repeated ("0", 20) + ";\"/>", refusedReference, refusedReference },
        { "past U+10FFFF with zeros in front", "<r v=\"&#x000000110000;\"/>", refusedReference, refusedReference },
        { "a huge number", "<r v=\"&#" + repeated ("9", 40) + ";\"/>", refusedReference, refusedReference },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* utf8 = c.text.toRawUTF8();
        const auto numBytes = c.text.getNumBytesAsUTF8();
        EXPECT_EQ (boundedtext::problemWithXml (utf8, numBytes), c.byJuce);
        EXPECT_EQ (boundedtext::problemWithXml (utf8, numBytes, XmlReader::stateBlock), c.byStateBlock);

        // What the check lets through for JUCE's parser, the parser reads as meant.
        if (juce::String (c.byJuce).isEmpty())
        {
            juce::String problem;
            const auto xml = boundedtext::parseXml (c.text, problem);
            ASSERT_NE (xml, nullptr) << problem;
            if (xml->hasAttribute ("v"))
            {
                EXPECT_EQ (xml->getStringAttribute ("v"), "A");
            }
        }
    }
}
