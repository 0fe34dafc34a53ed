/*
 * Supports the editor tests with four kinds of helper: a replaceable list of displays for JUCE,
 * left clicks delivered through a component's window peer, PNG pictures written under the
 * artefacts folder, and layout checks. The layout checks share forEachShown, which walks
 * depth-first and goes down only into visible children of non-empty size. expectLayoutRules runs
 * four of these walks in turn: containment, sibling overlap, hit-testing and text fit. Every
 * failure message names the component through describe, which joins class names and identifying
 * texts from the top-level component down.
 */
#include "EditorTestSupport.h"

#include "../support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace torva::test
{
// JUCE's display list is held as const, so the cast lets the list be edited in place. Clearing it
// first means each call replaces the screens set up earlier. A zero or negative side leaves the
// list empty. userArea is set equal to totalArea, so the usable height is the whole height: 1024 x
// 768 gives 768, and 86 % of that rounds down to 660.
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

// Without a peer the component is not on the desktop, so the click is dropped without any error.
void clickAt (juce::Component& component, juce::Point<int> localPoint, juce::ModifierKeys heldKeys)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    // The peer takes positions in the coordinates of its own top-level component, so the point is
    // converted from the target's space into that space.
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
    // Three events go out in order: one with no button (a move onto the point), a press, and a
    // release. Their timestamps rise by one millisecond each so they stay in sequence.
    send (heldKeys, time);
    send (heldKeys.withFlags (juce::ModifierKeys::leftButtonModifier), time + 1);
    send (heldKeys, time + 2);
    // The held keys are cleared afterwards so that code run later does not see them as still
    // pressed.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    runPendingMessages();
}

void saveArtefact (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (TORVA_ARTEFACTS_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // JUCE's FileOutputStream writes at the end of a file that already exists, so an old picture
    // is deleted first. If the stream fails to open, nothing is written and no error is reported.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

//==============================================================================
namespace
{
// __cxa_demangle allocates the readable name with malloc, so the pointer is released with free. A
// non-zero status falls back to the mangled typeid name.
std::string className (const juce::Component& component)
{
    int status = 0;
    std::unique_ptr<char, decltype (&std::free)> name (abi::__cxa_demangle (typeid (component).name(), nullptr, nullptr,
                                                                            &status),
                                                       &std::free);
    return status == 0 && name != nullptr ? name.get() : typeid (component).name();
}

// What tells a component from its siblings: its name, identifier, text or tooltip.
juce::String nameOf (const juce::Component& component)
{
    // The order is: a label's text in quotes, then a button's tooltip or else its text, then the
    // component's name or else its ID. The result may be empty.
    if (auto* label = dynamic_cast<const juce::Label*> (&component))
        return "\"" + label->getText() + "\"";
    if (auto* button = dynamic_cast<juce::Button*> (const_cast<juce::Component*> (&component)))
        return button->getTooltip().isNotEmpty() ? button->getTooltip() : button->getButtonText();
    return component.getName().isNotEmpty() ? component.getName() : component.getComponentID();
}

// Only these four kinds count as clickable controls. Labels and plain components are left out of
// the overlap and click checks.
bool isControl (const juce::Component& component)
{
    return dynamic_cast<const juce::Button*> (&component) != nullptr
           || dynamic_cast<const juce::Slider*> (&component) != nullptr
           || dynamic_cast<const juce::ComboBox*> (&component) != nullptr
           || dynamic_cast<const juce::TextEditor*> (&component) != nullptr;
}

// Shown to the user: visible and of some size. A control of no size is a value holder that nobody sees.
bool isShown (const juce::Component& component)
{
    return component.isVisible() && ! component.getBounds().isEmpty();
}

// An invisible click target laid over something drawn (the maker's name, the page glyphs).
bool isClickTarget (const juce::Component& component)
{
    // Only an alpha of exactly zero counts. Such components are left out of the sibling overlap
    // check, but they are still hit-tested like any other control.
    return component.getAlpha() == 0.0f;
}

// Visits every shown component under the root, the root included.
void forEachShown (juce::Component& root, const std::function<void (juce::Component&)>& visit)
{
    // The root is visited whether or not it is shown itself. Only its children are filtered, and a
    // hidden child hides its whole subtree from the walk.
    visit (root);
    for (auto* child : root.getChildren())
        if (isShown (*child))
            forEachShown (*child, visit);
}

bool isScrolledContent (const juce::Component& child)
{
    // The search stops at the nearest viewport ancestor. It is true only for the viewed component
    // itself; anything inside that component is still checked against its own parent.
    for (auto* c = child.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (c))
            return viewport->getViewedComponent() == &child;
    return false;
}

// False when an ancestor cuts the point away: a control scrolled out of a viewport's sight.
bool isInSight (const juce::Component& component, juce::Point<int> localPoint)
{
    // The point is tested against every ancestor up to the top. For example, a control scrolled to
    // y = -40 falls outside its viewport's content holder, and the check returns false there.
    for (auto* c = component.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (! c->getLocalBounds().contains (c->getLocalPoint (&component, localPoint)))
            return false;
    return true;
}

// A label draws its text on one line at its font, never squeezed sideways, and the text is never taller than
// the label.
void expectLabelFits (const juce::Label& label)
{
    const auto text = label.getText();
    // An empty label has nothing to measure. While the label is being edited, its text is drawn by
    // an editor in its place, so it is skipped too.
    if (text.isEmpty() || label.isBeingEdited())
        return;
    auto& look = label.getLookAndFeel();
    const auto font = look.getLabelFont (const_cast<juce::Label&> (label));
    const auto area =
        look.getLabelBorderSize (const_cast<juce::Label&> (label)).subtractedFrom (label.getLocalBounds());
    // Width is compared with the box left after the border is removed, and height with the label's
    // full height. The 0.5 allows for rounding of the float measures.
    EXPECT_LE (font.getStringWidthFloat (text), (float) area.getWidth() + 0.5f)
        << describe (label) << ": the text \"" << text << "\" is wider than its box " << area.toString();
    EXPECT_LE (font.getHeight(), (float) label.getHeight() + 0.5f) << describe (label) << ": the text is taller";
}

// Outlined text buttons draw their text in the default typeface at a share of their height, on one line.
void expectButtonTextFits (const juce::TextButton& button)
{
    const auto id = button.getComponentID();
    // Only the component IDs "txt" and "stxt" are checked, at 0.7 and 0.64 of the height. For
    // example, a 30-pixel "txt" button is measured with a 21-pixel font against its full width.
    // Any other ID gives a share of 0 and returns early.
    const float share = id == "txt" ? 0.7f : id == "stxt" ? 0.64f : 0.0f;
    if (share == 0.0f || button.getButtonText().isEmpty())
        return;
    const juce::Font font (share * (float) button.getHeight());
    EXPECT_LE (font.getStringWidthFloat (button.getButtonText()), (float) button.getWidth())
        << describe (button) << ": the text is wider than the button";
}
} // namespace

// Each ancestor is put in front of the path, so the string reads from the top-level component
// down, with levels joined by " > ". The bounds added at the end are the component's own, in its
// parent's coordinates.
std::string describe (const juce::Component& component)
{
    std::string path;
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        path = className (*c) + (nameOf (*c).isNotEmpty() ? " " + nameOf (*c).toStdString() : "")
               + (path.empty() ? "" : " > " + path);
    return path + " at " + component.getBounds().toString().toStdString();
}

juce::Rectangle<int> boundsIn (const juce::Component& reference, const juce::Component& component)
{
    return reference.getLocalArea (&component, component.getLocalBounds());
}

// Only direct children are looked at; controls further down belong to their own parents.
std::vector<juce::Component*> visibleControlsOf (juce::Component& parent)
{
    std::vector<juce::Component*> controls;
    for (auto* child : parent.getChildren())
        if (isShown (*child) && isControl (*child))
            controls.push_back (child);
    return controls;
}

// Rectangle containment lets a child touch or equal its parent's edges. Excused children are
// matched by pointer, so each known overflow must be the exact component.
void expectChildrenInsideParents (juce::Component& root, const std::vector<const juce::Component*>& knownOverflows)
{
    forEachShown (root,
                  [&] (juce::Component& parent)
                  {
        for (auto* child : parent.getChildren())
        {
            if (! isShown (*child) || isScrolledContent (*child)
                || std::find (knownOverflows.begin(), knownOverflows.end(), child) != knownOverflows.end())
                continue;
            EXPECT_TRUE (parent.getLocalBounds().contains (child->getBounds()))
                << describe (*child) << " is not inside its parent, " << parent.getWidth() << " x "
                << parent.getHeight();
        }
    });
}

// Each pair is compared once, so n areas make n(n-1)/2 checks. JUCE's intersects is false for
// rectangles that only share an edge, so buttons spanning 0–50 and 50–100 pass, and an empty
// rectangle never overlaps anything.
void expectNoOverlap (const std::vector<std::pair<std::string, juce::Rectangle<int>>>& areas)
{
    for (size_t i = 0; i < areas.size(); ++i)
        for (size_t j = i + 1; j < areas.size(); ++j)
            EXPECT_FALSE (areas[i].second.intersects (areas[j].second))
                << areas[i].first << " " << areas[i].second.toString() << " overlaps " << areas[j].first << " "
                << areas[j].second.toString();
}

// The components are converted to top-level coordinates so that ones under different parents can
// be compared.
void expectNoOverlap (const std::vector<std::pair<std::string, const juce::Component*>>& components)
{
    std::vector<std::pair<std::string, juce::Rectangle<int>>> areas;
    for (const auto& [name, component] : components)
        areas.emplace_back (name, boundsIn (*component->getTopLevelComponent(), *component));
    expectNoOverlap (areas);
}

// The text is taken as one line, as wide as the string and as tall as the font, then placed by the
// label's justification inside the box left after the border. For example, a 40-wide centred text
// in a 100-wide box starts at 30. The result is rounded outwards.
juce::Rectangle<int> textAreaOf (const juce::Label& label)
{
    auto& look = label.getLookAndFeel();
    const auto font = look.getLabelFont (const_cast<juce::Label&> (label));
    const auto box = look.getLabelBorderSize (const_cast<juce::Label&> (label)).subtractedFrom (label.getLocalBounds());
    const auto text = juce::Rectangle<float> (font.getStringWidthFloat (label.getText()), font.getHeight());
    return label.getJustificationType().appliedToRectangle (text, box.toFloat()).getSmallestIntegerContainer();
}

// Only siblings under the same parent are compared with each other; controls under different
// parents may overlap here.
void expectControlsApart (juce::Component& root)
{
    forEachShown (root,
                  [] (juce::Component& parent)
                  {
        std::vector<std::pair<std::string, const juce::Component*>> named;
        for (auto* control : visibleControlsOf (parent))
            if (! isClickTarget (*control))
                named.emplace_back (describe (*control), control);
        expectNoOverlap (named);
    });
}

void expectClicksReachTheirControls (juce::Component& root)
{
    // Hit-testing starts from the top-level component, as it would for a real click. Reaching a
    // child of the control, such as a slider's text box, counts as reaching the control.
    auto* top = root.getTopLevelComponent();
    forEachShown (root,
                  [top] (juce::Component& control)
                  {
        const auto centre = control.getLocalBounds().getCentre();
        if (! isControl (control) || ! isInSight (control, centre))
            return;
        auto* reached = top->getComponentAt (top->getLocalPoint (&control, centre));
        EXPECT_TRUE (reached == &control || control.isParentOf (reached))
            << "a click on the middle of " << describe (control) << " reaches "
            << (reached != nullptr ? describe (*reached) : std::string ("nothing"));
    });
}

void expectTextsFit (juce::Component& root)
{
    forEachShown (root,
                  [] (juce::Component& component)
                  {
        // A Label is checked as a label; the TextButton branch is reached only by components that
        // are not labels.
        if (auto* label = dynamic_cast<juce::Label*> (&component))
            expectLabelFits (*label);
        else if (auto* button = dynamic_cast<juce::TextButton*> (&component))
            expectButtonTextFits (*button);
    });
}

// All four checks use EXPECT, so one rule failing does not stop the ones after it from reporting.
void expectLayoutRules (juce::Component& root, const std::vector<const juce::Component*>& knownOverflows)
{
    expectChildrenInsideParents (root, knownOverflows);
    expectControlsApart (root);
    expectClicksReachTheirControls (root);
    expectTextsFit (root);
}
} // namespace torva::test
