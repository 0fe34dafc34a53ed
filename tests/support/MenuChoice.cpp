#include "MenuChoice.h"

#include "TestHelpers.h"

namespace torva::test
{
namespace
{
// The accessibility handler of the shown menu item with the given text: the items of the topmost menu window
// that holds it, as a screen reader sees them.
juce::AccessibilityHandler* findShownMenuItem (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        for (auto* item : desktop.getComponent (i)->getChildren())
            if (auto* handler = item->getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
                    return handler;
    return nullptr;
}
} // namespace

bool chooseFromMenu (juce::ComboBox& box, const juce::StringArray& path)
{
    box.showPopup();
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
    // The box takes the chosen id, and runs its change action, from the message loop.
    runPendingMessages();
    return true;
}
} // namespace torva::test
