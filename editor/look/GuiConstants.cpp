/*
 * Builds each of the three typefaces from font bytes linked into the program, once per run, and
 * hands every caller the same reference-counted pointer.
 */
#include "editor/look/GuiConstants.h"

#include "BinaryData.h"

namespace gui
{
juce::Typeface::Ptr rivieraTypeface()
{
    // A function-local static is built on the first call only, and C++ makes that first
    // construction thread-safe; each later call returns the stored pointer.
    static const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::Riviera_otf,
                                                                          (size_t) BinaryData::Riviera_otfSize);
    return typeface;
}

juce::Typeface::Ptr iconTypeface()
{
    static const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::fontaudio_ttf,
                                                                          (size_t) BinaryData::fontaudio_ttfSize);
    return typeface;
}

juce::Typeface::Ptr vdsTypeface()
{
    static const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::VDS_ttf,
                                                                          (size_t) BinaryData::VDS_ttfSize);
    return typeface;
}
} // namespace gui
