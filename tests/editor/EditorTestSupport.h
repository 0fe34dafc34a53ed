#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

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

// The sizes a user can give the editor: the smallest, the default and the largest.
struct EditorSize
{
    int width, height;
};
inline constexpr EditorSize editorSizes[] = { { 806, 620 }, { 910, 700 }, { 1560, 1200 } };

// The layout rules a user relies on, checked on everything visible under the root (each failure names the
// component by its path from the root):
// - every child lies inside its parent (a viewport's scrolled content excepted);
// - the controls a user clicks (buttons, sliders, combo boxes, text fields) that share a parent do not overlap;
// - a click on the middle of each such control, found from the top-level window as the windowing system finds
//   it, reaches that control (or a part of it), unless the control is out of sight in a viewport;
// - every text fits its box on one line, in the font it is drawn with, neither squeezed sideways nor cut.
// Known overflows are children let off the first rule, each one a layout fault reported, not a rule.
void expectLayoutRules (juce::Component& root, const std::vector<const juce::Component*>& knownOverflows = {});

void expectChildrenInsideParents (juce::Component& root,
                                  const std::vector<const juce::Component*>& knownOverflows = {});
void expectControlsApart (juce::Component& root);
void expectClicksReachTheirControls (juce::Component& root);
void expectTextsFit (juce::Component& root);

// The components, or areas in the top-level component's coordinates, that must not overlap, each given with a
// name for the failure message.
void expectNoOverlap (const std::vector<std::pair<std::string, const juce::Component*>>& components);
void expectNoOverlap (const std::vector<std::pair<std::string, juce::Rectangle<int>>>& areas);

// Where a label draws its text (one line, in its font and justification), in the label's coordinates.
juce::Rectangle<int> textAreaOf (const juce::Label&);

// The component's bounds in the coordinates of another one (usually the editor).
juce::Rectangle<int> boundsIn (const juce::Component& reference, const juce::Component& component);

// The visible controls a user clicks among the direct children of the parent.
std::vector<juce::Component*> visibleControlsOf (juce::Component& parent);

// A component's path from the top-level component: class names, names and texts that say which one it is.
std::string describe (const juce::Component&);
} // namespace torva::test
