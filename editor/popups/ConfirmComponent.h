#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <functional>

// Asks before something is deleted or overwritten. A child of the component it serves (the top bar, the
// cabinet card) that covers it while shown: the owner asks its question with ask(); the confirm button calls
// onConfirm and hides the box, BACK only hides it. Laid out as a strip across a bar, or, in a box less than
// three times as wide as tall, as a card: the question on two lines above the buttons.
// Message thread only.
class ConfirmComponent : public juce::Component
{
public:
    ConfirmComponent();
    ~ConfirmComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows the box in front of its siblings with the question about a name (QUESTION "NAME" ?), confirm text
    // and action. Lines break only between words; a name too long for the box is shortened in its middle, so
    // the question and its "?" always show.
    void ask (const juce::String& question, const juce::String& name, const juce::String& confirmText,
              std::function<void()> action);
    // The same box for something that went wrong with a name (STATEMENT "NAME"), offering what to do next;
    // with no confirm text only BACK shows. With no name the statement shows alone.
    void tell (const juce::String& statement, const juce::String& name, const juce::String& confirmText,
               std::function<void()> action);

    // What the box shows: the lines of the question, the font and the area they are drawn in.
    const juce::StringArray& getShownLines() const noexcept { return shownLines; }
    juce::Font getMessageFont() const;
    juce::Rectangle<int> getMessageArea() const;

    std::function<void()> onConfirm = [] {};
    ZkLookAndFeel lookAndFeel;
    juce::TextButton confirmButton { "DELETE" };
    juce::TextButton backButton { "BACK" };
    juce::String message;

private:
    bool isCardShaped() const noexcept { return getWidth() < 3 * getHeight(); }
    void show (const juce::String& text, const juce::String& name, const juce::String& ending,
               const juce::String& confirmText, std::function<void()> action);
    void layOutMessage();

    juce::String question, name, ending;
    juce::StringArray shownLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmComponent)
};
