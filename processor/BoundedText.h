#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Checks on JSON and XML text from outside (stage-mode file, states, presets, settings) before any parser
// sees it. JUCE's parsers and our own writers recurse once per level of nesting without a limit, so a file of
// a million '[' overflows the stack; JUCE's XML parser also reads the files a document type names (a pipe or
// /dev/zero hangs it) and expands entities that refer to themselves without end. Each check is one pass over
// the text without recursion. Any thread may call them.
namespace boundedtext
{
// The deepest text this program writes is the settings file (4 levels with the device setup inside); the
// stage-mode file has 3 and a state 2. The bound leaves room for hand-edited files and stays far below what
// the recursive parsers need from a thread's stack.
inline constexpr int maxNestingDepth = 32;

// JUCE's readers insert each member or entry with a linear search, and each new member name into a sorted
// pool of all names, so their time grows with the square of the count: a file of a few megabytes with a few
// hundred thousand members takes minutes. The program's own files hold far fewer (a stage-mode object at most
// a few hundred members and a hundred names, a settings file a dozen entries); the bounds leave room for
// hand-edited files (10,000 scenes) and keep any file under the size caps to well under a second.
inline constexpr int maxJsonMembersPerObject = 20000; // members of one object or elements of one array
inline constexpr int maxJsonNames = 50000;            // different member names in the whole text
inline constexpr int maxXmlItems = 20000;             // elements and attributes in the whole text

// Strict UTF-8: every sequence complete, no over-long forms, no surrogates, nothing above U+10FFFF. JUCE
// decodes what this refuses without a check (the bytes C1 9B read as '['), so every scan below sees the
// text only after it passed.
bool isValidUtf8 (const char* text, size_t numBytes);
bool isValidUtf8 (const juce::String& text);

// Text that starts with a UTF-16 byte-order mark (either byte order), as JUCE's readers take it.
bool startsWithUtf16ByteOrderMark (const void* data, size_t numBytes);

// Such text as UTF-8, without the mark: empty when decoded into `utf8`, otherwise why not, for a log line.
// JUCE's own decoding takes each 16-bit unit as a character of its own, so a character beyond U+FFFF (an
// emoji) comes out as two lone surrogates that no UTF-8 check passes again; here a pair is the one character
// it encodes. Refused: a surrogate without its partner, which has no character to stand for, and a zero
// character followed by more text, where JUCE's string would end and the rest be lost. Zeros at the very end
// and an odd last byte are left out, as JUCE leaves them. One pass; the result is at most half again as long.
juce::String decodeUtf16 (const void* data, size_t numBytes, juce::MemoryBlock& utf8);

// Empty when the text may go to juce::JSON::parse; otherwise what is wrong with it, for a log line. Counts
// what JUCE's parser counts: brackets, braces, commas and member names outside strings in either quote.
juce::String problemWithJson (const juce::String& text);

// JUCE's parser on text that passed problemWithJson: empty when `result` holds what the text says, otherwise
// why not, for a log line. JUCE decodes each \u escape on its own, so an escaped pair ("\ud83c\udfb8", as
// Python's json module writes an emoji) would come out as two lone surrogates that no UTF-8 check passes
// again, and it refuses "\u0000" (its strings end at a zero) and a member named "" (its names cannot be
// empty). Read here instead: a pair as its character, a lone surrogate or "\u0000" as U+FFFD, and a member
// named "" under the empty name, which the program never looks up and writes back as it was.
juce::String parseJson (const juce::String& text, juce::var& result);

// The reader an XML check stands in front of. JUCE's parser (juce::parseXML, settings files) takes at most 8
// hex or 12 decimal digits in a character number and misreads longer ones (it cuts the number and takes the
// rest for text), and its readers take time by the square of the elements, so their count is bounded. The
// state-block reader (processor/StateBlock.h) reads character numbers with any run of leading zeros, takes
// each element in constant time, and needs no such bound.
enum class XmlReader
{
    juce,
    stateBlock
};

// Empty when the text may go to the reader; otherwise what is wrong with it, for a log line. Refused:
// elements nested deeper than maxNestingDepth, more than maxXmlItems elements and attributes (for JUCE's
// parser), and any declaration ("<!" other than a comment or CDATA) except a document type that is a bare
// name before the first element (`<!DOCTYPE PROPERTIES>`), so no entity of the text's own is ever expanded
// nor any file it names read. A NUL byte is refused too: beyond it a parser would see text this scan did not
// (UTF-16, for one). Tags and references are read as JUCE's parser reads them, and whatever the scan cannot
// read the same way (a comment inside a tag, an attribute without a quoted value, an unknown reference) is
// refused rather than guessed at.
juce::String problemWithXml (const char* utf8, size_t numBytes, XmlReader reader = XmlReader::juce);
juce::String problemWithXml (const juce::String& text);

// JUCE's parser on text that passed problemWithXml, from the text alone (no file to resolve anything from);
// null when the text did not pass or is not well-formed XML, with the reason in `problem`.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String& problem);
} // namespace boundedtext
