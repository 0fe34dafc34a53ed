#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Reading and checking of the XML state block shared by the plug-in state and the preset files
// ("VC2!", little-endian byte count, single-line UTF-8 XML, zero byte).
namespace stateblock
{
// Version text written into states and saved presets (never compared when reading).
inline constexpr const char* versionText = "1.5.0";

// The attributes the root of a state or preset carries. Reading keeps only these on the root, and only
// "id" and "value" on its children; grandchildren and everything else are dropped.
inline constexpr const char* rootAttributes[] = { "windowWidth", "windowHeight", "cab_IRid",    "activePreset", "verId",
                                                  "headphone_EQid", "inputMode", "hostProgram", "bypass" };

// Parses a block, keeping only what a state holds (above); null for anything that is not one: fewer than
// 9 bytes, wrong magic, a byte count that is zero or negative as a signed number, text that is not valid
// UTF-8, text the shared bounded-text check refuses (processor/BoundedText.h), or XML beyond what JUCE's
// parser and this program's reader both read (a document type only as a bare name; text and CDATA are read
// but not kept).
// Of an attribute given twice, the first counts. The text ends at the block's zero byte, even past a byte
// count that falls short of it (a hand edit); without a zero byte, at the count or the end of the data.
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes);

// Presets are a few kilobytes; a file far larger is not one and is never read into memory.
inline constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;

// Reads a preset or state file's bytes whole; false (and no bytes) when it is not a regular file, is larger
// than maxPresetFileBytes or cannot be read. Reads at most maxPresetFileBytes + 1 bytes whatever the file
// claims, so a stored path naming a device or a growing file never hangs the caller.
bool readBytes (const juce::File& file, juce::MemoryBlock& data);

// Parses a preset file's bytes: a block as parse() takes it, after a UTF-8 byte-order mark a text editor
// may have put in front.
std::unique_ptr<juce::XmlElement> parseFile (const juce::MemoryBlock& data);

// readBytes, then parseFile: null for a file that is not a readable state block.
std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

// Makes the children of a state root safe to hand to the parameter tree: per known parameter only the first
// element is kept, a value that is not a finite number is dropped (the parameter then takes its default),
// a value outside the parameter's range is clamped. Elements whose id names no parameter are dropped.
// A parameter without any element gets one holding its current value, so that it keeps that value.
void sanitiseParameters (juce::XmlElement& root, juce::AudioProcessorValueTreeState& parameters);

// Returns the text of the first attribute of that name (empty when missing) and removes every attribute
// of that name.
juce::String takeAttribute (juce::XmlElement& element, const juce::String& name);

// takeAttribute for a small whole number: its value when the text is plain decimal digits from 0 to
// maximum, else 0 (also when missing).
int takeIndexAttribute (juce::XmlElement& element, const juce::String& name, int maximum);

// A file for a stored path, only when the text is an absolute path on this system; otherwise an empty file.
// (A path written on another system, such as "C:\Presets\A.xml", or a bare name gives an empty file.)
juce::File fileFromStoredPath (const juce::String& text);

// The impulse-response file a stored cab_IRid names: an existing absolute path; else the path relative to
// the IR folder (either separator, never leaving the folder); else the text after its last slash or
// backslash, inside the IR folder; else an empty file (the cabinet then takes its default).
juce::File resolveImpulseResponseId (const juce::String& cabIrId, const juce::File& irFolder);

// What a preset stores for an impulse response: its path relative to the IR folder with backslash
// separators, or just its file name when it lies outside the IR folder.
juce::String impulseResponseIdFor (const juce::File& impulseResponse, const juce::File& irFolder);
} // namespace stateblock
