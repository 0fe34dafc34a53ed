#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::test
{
// Keeps Xlib from ending the test process on a harmless X error (see the definition).
void ignoreXErrors();

// Makes JUCE see one display of the given size (the virtual X screen is whatever xvfb-run made it), so
// tests say which screen the editor opens on. Passing an empty size removes every display (headless).
void useScreen (int width, int height);

// A left click at a point of a component that is on the desktop, delivered through its window the way the
// windowing system delivers a user's click, with any keys held (Ctrl, Shift) in the modifiers.
void clickAt (juce::Component& component, juce::Point<int> localPoint, juce::ModifierKeys heldKeys = {});

// The first child of the given type, or null.
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;
    return nullptr;
}

// Keeps a picture of a screen as a test artefact under the build tree (artefacts/<name>.png).
void saveArtefact (const juce::Image&, const juce::String& name);
} // namespace torva::test
