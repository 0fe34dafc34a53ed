#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::test
{
// Where no platform dialog (zenity, kdialog) exists, JUCE shows its own file dialog: a window of components a
// test reaches like any other. These find it and use it as a user does.

// The file browser of the file dialog shown now, or null.
juce::FileBrowserComponent* shownFileBrowser();

// Waits for the file dialog, goes into the folder, types the name (without one it types nothing, and with no
// file picked the folder itself is the choice) and presses the dialog's action button ("Open", "Save"). False, with the dialog left open, when no dialog
// shows or its action button is disabled.
bool chooseInFileDialog (const juce::File& folder, const juce::String& name, const juce::String& actionButton);

// Closes a file dialog that is still shown, as its Cancel button would.
void cancelFileDialog();
} // namespace torva::test
