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

// Empty when the text may go to juce::JSON::parse; otherwise what is wrong with it, for a log line. Counts
// what JUCE's parser counts: brackets and braces outside strings in either quote.
juce::String problemWithJson (const juce::String& text);

// Empty when the text may go to an XML parser; otherwise what is wrong with it, for a log line. Refused:
// elements nested deeper than maxNestingDepth, and any document type or other declaration ("<!" other than
// a comment or CDATA), so no entity of the text's own is ever expanded nor any file it names read. A NUL byte
// is refused too: beyond it a parser would see text this scan did not (UTF-16, for one).
juce::String problemWithXml (const char* utf8, size_t numBytes);
juce::String problemWithXml (const juce::String& text);

// JUCE's parser on text that passed problemWithXml, from the text alone (no file to resolve anything from);
// null when the text did not pass or is not well-formed XML, with the reason in `problem`.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String& problem);
} // namespace boundedtext
