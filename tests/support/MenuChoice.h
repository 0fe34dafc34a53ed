#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::test
{
// Chooses an item of a combo box through its pop-up menu as a user does: opens the menu, opens the sub-menu
// named by each entry of the path but the last, presses the item named by the last, and lets the box's change
// action run. False (with every menu closed) when an entry is not in the menu shown.
bool chooseFromMenu (juce::ComboBox& box, const juce::StringArray& path);

// The same in a menu already shown (or about to show) by a button or a component's own call.
bool chooseFromShownMenu (const juce::StringArray& path);

// Opens the sub-menu of that name in a menu shown (or about to show), as hovering over it does.
bool openShownSubMenu (const juce::String& text);

// The item components of every menu shown, as a screen reader finds them.
juce::Array<juce::Component*> shownMenuItems();
} // namespace torva::test
