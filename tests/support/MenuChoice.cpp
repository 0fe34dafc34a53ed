#include "MenuChoice.h"

#include "TestHelpers.h"

namespace torva::test
{
namespace
{
// The accessibility handler of a shown menu item with the given text (any item for an empty text), as a screen
// reader sees the items: in menu windows of their own on the desktop, topmost first, or inside the component a
// menu was shown in.
juce::AccessibilityHandler* findMenuItemIn (juce::Component& component, const juce::String& text)
{
    for (auto* child : component.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::menuItem && child->isShowing()
                && (text.isEmpty() || handler->getTitle() == text))
                return handler;
        if (auto* found = findMenuItemIn (*child, text))
            return found;
    }
    return nullptr;
}

juce::AccessibilityHandler* findShownMenuItem (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* found = findMenuItemIn (*desktop.getComponent (i), text))
            return found;
    return nullptr;
}
} // namespace

bool chooseFromShownMenu (const juce::StringArray& path)
{
    // A menu shown asynchronously appears from the message loop.
    waitUntil ([] { return findShownMenuItem ({}) != nullptr; });
    for (int i = 0; i < path.size(); ++i)
    {
        auto* item = findShownMenuItem (path[i]);
        const auto action = i + 1 < path.size() ? juce::AccessibilityActionType::showMenu
                                                : juce::AccessibilityActionType::press;
        if (item == nullptr || ! item->getActions().invoke (action))
        {
            juce::PopupMenu::dismissAllActiveMenus();
            runPendingMessages();
            return false;
        }
    }
    // The menu's owner gets the chosen item, and runs its action, from the message loop.
    runPendingMessages();
    return true;
}

bool openShownSubMenu (const juce::String& text)
{
    // The sub-menu opens in a window of its own, shown once the message loop gets to it.
    const auto numMenuWindows = []
    {
        juce::Array<juce::Component*> windows;
        for (auto* item : shownMenuItems())
            windows.addIfNotAlreadyThere (item->getParentComponent());
        return windows.size();
    };
    waitUntil ([] { return findShownMenuItem ({}) != nullptr; });
    const int windowsBefore = numMenuWindows();
    auto* item = findShownMenuItem (text);
    if (item == nullptr || ! item->getActions().invoke (juce::AccessibilityActionType::showMenu))
        return false;
    return waitUntil ([&] { return numMenuWindows() > windowsBefore; });
}

juce::Array<juce::Component*> shownMenuItems()
{
    juce::Array<juce::Component*> items;
    const std::function<void (juce::Component&)> collect = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem && child->isShowing())
                items.add (child);
            collect (*child);
        }
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        collect (*desktop.getComponent (i));
    return items;
}

bool chooseFromMenu (juce::ComboBox& box, const juce::StringArray& path)
{
    box.showPopup();
    return chooseFromShownMenu (path);
}
} // namespace torva::test
