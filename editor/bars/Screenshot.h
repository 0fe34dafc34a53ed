#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pictures of the editor for the user's Desktop, taken from the bottom bar (Ctrl+click on the maker's name).
namespace Screenshot
{
inline constexpr float scale = 2.5f;
inline constexpr float cornerSize = 70.0f;

// The component with its children at 2.5 times its size, with transparent rounded corners.
juce::Image render (juce::Component& editor);

// "TORVA_screenshot_" + milliseconds since 1970 + ".png".
juce::String fileNameFor (juce::int64 millisecondsSinceEpoch);

// Encodes the picture as PNG and writes it into the folder through a temporary file and a rename. Writes
// nothing when the folder does not exist (no folder is created) and returns the file written, or File() on
// any failure. One log line says why nothing was written.
juce::File save (const juce::Image& picture, const juce::File& folder, juce::int64 millisecondsSinceEpoch);

// The user's Desktop folder, which may not exist.
juce::File desktopFolder();
} // namespace Screenshot
