#pragma once

// State blocks made from text, for tests and benchmarks that feed the plug-in states it never wrote.
#include <juce_core/juce_core.h>

#include <cmath>
#include <string>

namespace torva::test
{
// A state block around any XML text, in the plug-in's own form: "VC2!", byte count, the text, a zero byte.
inline juce::MemoryBlock stateBlockAround (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // "VC2!"
    const auto utf8 = xmlText.toStdString();
    out.writeInt ((int) utf8.size() + 1);
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// At least this many bytes of well-formed elements the plug-in does not know: foreign elements and
// parameter elements with an unknown id.
inline juce::String unknownElements (size_t numBytes)
{
    std::string text;
    text.reserve (numBytes + 256);
    while (text.size() < numBytes)
        text += "<Junk number=\"12345\" text=\"something the plug-in never wrote\"/>"
                "<PARAM id=\"noSuchParameter\" value=\"1\"/>";
    return juce::String (text);
}

// The PARAM values of a saved state that are not plain finite numbers ("nan", "inf", ...), as "id = text".
inline juce::StringArray nonFiniteParameterValues (const juce::XmlElement& state)
{
    juce::StringArray found;
    for (auto* child : state.getChildIterator())
    {
        const auto text = child->getStringAttribute ("value");
        if (! std::isfinite (text.getDoubleValue()) || text.containsIgnoreCase ("nan")
            || text.containsIgnoreCase ("inf"))
            found.add (child->getStringAttribute ("id") + " = " + text);
    }
    return found;
}
} // namespace torva::test
