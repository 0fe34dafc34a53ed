#include "EditorTestSupport.h"

#include "../support/TestHelpers.h"

namespace torva::test
{
void useScreen (int width, int height)
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    displays.displays.clear();
    if (width <= 0 || height <= 0)
        return;

    juce::Displays::Display display;
    display.totalArea = display.userArea = { 0, 0, width, height };
    display.isMain = true;
    display.scale = 1.0;
    display.dpi = 96.0;
    displays.displays.add (display);
}

void clickAt (juce::Component& component, juce::Point<int> localPoint, juce::ModifierKeys heldKeys)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    const auto position = peer->getComponent().getLocalPoint (&component, localPoint).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::ModifierKeys modifiers, juce::int64 when)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                when);
    };
    // The windowing system reports the keys held with each button event; JUCE keeps them as its current
    // modifiers, and the mouse events it makes carry them.
    juce::ModifierKeys::currentModifiers = heldKeys;
    send (heldKeys, time);
    send (heldKeys.withFlags (juce::ModifierKeys::leftButtonModifier), time + 1);
    send (heldKeys, time + 2);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    pumpMessages (20);
}

void saveArtefact (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (TORVA_ARTEFACTS_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace torva::test
