#include "FileDialogChoice.h"

#include "TestHelpers.h"

namespace torva::test
{
namespace
{
template <typename ComponentType>
ComponentType* findDescendant (juce::Component& parent, const std::function<bool (ComponentType&)>& matches)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && matches (*found))
            return found;
        if (auto* found = findDescendant<ComponentType> (*child, matches))
            return found;
    }
    return nullptr;
}

juce::FileChooserDialogBox* shownFileDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i));
            dialog != nullptr && dialog->isShowing())
            return dialog;
    return nullptr;
}
} // namespace

juce::FileBrowserComponent* shownFileBrowser()
{
    auto* dialog = shownFileDialog();
    return dialog != nullptr ? findDescendant<juce::FileBrowserComponent> (*dialog, [] (auto&) { return true; })
                             : nullptr;
}

bool chooseInFileDialog (const juce::File& folder, const juce::String& name, const juce::String& actionButton)
{
    if (! waitUntil ([] { return shownFileDialog() != nullptr; }))
        return false;
    auto* dialog = shownFileDialog();

    shownFileBrowser()->setRoot (folder);
    if (name.isNotEmpty())
        shownFileBrowser()->setFileName (name);
    // The dialog weighs the choice when the browser tells it of a change.
    runPendingMessages();
    auto* button = findDescendant<juce::TextButton> (*dialog, [&] (juce::TextButton& b)
                                                     { return b.getButtonText() == actionButton; });
    if (button == nullptr)
        return false;
    // The browser lists the folder on a thread of its own, and when that list arrives it clears the choice
    // (nothing is selected in it yet), so on a busy machine the name is given again until the choice holds.
    if (! waitUntil ([&]
                     {
                         if (! button->isEnabled() && name.isNotEmpty())
                             if (auto* browser = shownFileBrowser())
                                 browser->setFileName (name);
                         return button->isEnabled();
                     }))
        return false;

    // Pressed as a screen reader presses it.
    button->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    // The dialog's owner hears of the choice from the message loop.
    waitUntil ([] { return shownFileDialog() == nullptr; });
    runPendingMessages();
    return true;
}

void cancelFileDialog()
{
    if (auto* dialog = shownFileDialog())
        dialog->exitModalState (0);
    waitUntil ([] { return shownFileDialog() == nullptr; });
    runPendingMessages();
}
} // namespace torva::test
