/*
 * Captures the editor as an enlarged image with transparent rounded corners and saves it as a PNG
 * named by a timestamp. render and save are separate, so the caller picks the folder and the time.
 * Each failure in save logs one line and returns an empty File.
 */
#include "editor/bars/Screenshot.h"

#include "processor/Log.h"
#include "processor/SafeFileWriter.h"

namespace Screenshot
{
juce::Image render (juce::Component& editor)
{
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

    // Cleared to transparent, so the corners that the clip below leaves out stay see-through.
    juce::Image picture (juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true);
    juce::Graphics g (picture);
    juce::Path corners;
    // The rectangle follows the snapshot's size, already scaled by 2.5, so the 70 px radius is in
    // output pixels.
    corners.addRoundedRectangle (0.0f, 0.0f, (float) picture.getWidth(), (float) picture.getHeight(), cornerSize);
    g.reduceClipRegion (corners);
    g.drawImageAt (snapshot, 0, 0);
    return picture;
}

juce::String fileNameFor (juce::int64 millisecondsSinceEpoch)
{
    return "TORVA_screenshot_" + juce::String (millisecondsSinceEpoch) + ".png";
}

juce::File save (const juce::Image& picture, const juce::File& folder, juce::int64 millisecondsSinceEpoch)
{
    if (! folder.isDirectory())
    {
        logToConsole (1, "Screenshot not saved: no Desktop folder at %s", folder.getFullPathName().toRawUTF8());
        return {};
    }

    juce::MemoryOutputStream png;
    if (! picture.isValid() || ! juce::PNGImageFormat().writeImageToStream (picture, png))
    {
        logToConsole (2, "Screenshot not saved: the picture could not be encoded");
        return {};
    }

    const auto file = folder.getChildFile (fileNameFor (millisecondsSinceEpoch));
    if (const auto written = writeFileSafely (file, png.getData(), png.getDataSize()); ! written)
    {
        logToConsole (2, "Screenshot not saved: %s", written.getErrorMessage().toRawUTF8());
        return {};
    }
    return file;
}

juce::File desktopFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}
} // namespace Screenshot
