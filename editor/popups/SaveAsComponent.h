#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <functional>

// Asks for the name under which the current sound is saved. A child of the top bar that covers it while
// shown. SAVE (or Return) with a non-empty field calls onSave; the box hides itself when onSave accepts
// the name, and otherwise stays open showing the message the owner gave with showMessage. BACK hides it.
// Message thread only.
class SaveAsComponent : public juce::Component
{
public:
    SaveAsComponent();
    ~SaveAsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Empties the field (text and undo history) and the message; the owner calls it before showing the box.
    void clear();
    // Shows why a name was refused, left of the buttons, until the name is edited.
    void showMessage (const juce::String& text);

    // Reads nameEditor's text; returns false to keep the box open (a refused name, or a name the owner asks
    // about first; the owner then hides the box itself).
    std::function<bool()> onSave = [] { return true; };
    ZkLookAndFeel lookAndFeel;
    juce::Font nameFont;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton backButton { "BACK" };
    juce::TextEditor nameEditor;
    juce::String message;

private:
    void confirm();

    juce::String refusedName; // the text the message is about

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveAsComponent)
};
