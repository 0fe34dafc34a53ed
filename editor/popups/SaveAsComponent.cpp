/*
 * Asks for a name in a text field above SAVE and BACK. SAVE and Return both go through confirm,
 * which calls onSave only when the field has text and hides the box when onSave accepts.
 * showMessage records which text was refused, so onTextChange clears the message only once the
 * text differs from it. paint draws the field's background behind the editor and the message to
 * the left of the buttons.
 */
#include "editor/popups/SaveAsComponent.h"

#include "editor/popups/DialogBoxStyle.h"

using namespace gui;

SaveAsComponent::SaveAsComponent()
    : nameFont (vdsTypeface())
{
    dialogbox::setUpButton (*this, saveButton, lookAndFeel);
    dialogbox::setUpButton (*this, backButton, lookAndFeel);

    saveButton.onClick = [this] { confirm(); };
    backButton.onClick = [this] { setVisible (false); };

    nameEditor.setMultiLine (false);
    nameEditor.setLookAndFeel (&lookAndFeel);
    nameEditor.setJustification (juce::Justification::centred);
    // Return still triggers onReturnKey; both Return and Escape then pass on to the parent.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    nameEditor.applyColourToAllText (textColour);
    nameEditor.setColour (juce::CaretComponent::caretColourId, textColour);
    nameEditor.setTextToShowWhenEmpty ("Type preset name ...", textColour.withAlpha ((juce::uint8) 0xCC));
    nameEditor.onReturnKey = [this] { confirm(); };
    // Text changes arrive asynchronously, possibly after a refusal of the same text: only an edit clears it.
    nameEditor.onTextChange = [this]
    {
        if (nameEditor.getText() != refusedName)
            showMessage ({});
    };
    addAndMakeVisible (nameEditor);
}

SaveAsComponent::~SaveAsComponent()
{
    saveButton.setLookAndFeel (nullptr);
    backButton.setLookAndFeel (nullptr);
    nameEditor.setLookAndFeel (nullptr);
}

void SaveAsComponent::clear()
{
    nameEditor.clear();
    showMessage ({});
}

void SaveAsComponent::showMessage (const juce::String& text)
{
    // Owner refuses "Lead": refusedName becomes "Lead", and a late change notice still reading
    // "Lead" keeps the message; typing "Lead2" clears it.
    refusedName = text.isEmpty() ? juce::String() : nameEditor.getText();
    // Repaints only when the text changes.
    if (message != text)
    {
        message = text;
        repaint();
    }
}

void SaveAsComponent::confirm()
{
    // An empty field does nothing and onSave is not called.
    if (nameEditor.getTotalNumChars() > 0 && onSave())
        setVisible (false);
}

void SaveAsComponent::paint (juce::Graphics& g)
{
    g.fillAll (dialogbox::boxBackground);

    const auto field = nameEditor.getBounds().toFloat();
    g.setColour (dialogbox::fieldBackground);
    g.fillRoundedRectangle (field, field.getHeight() * 0.2f);

    if (message.isNotEmpty())
    {
        // Left of the buttons, where nothing else is drawn.
        const auto buttons = saveButton.getBounds();
        g.setColour (warningTextColour);
        g.setFont (juce::Font ((float) buttons.getHeight() * 0.5f));
        // One fitted, right-aligned line ending half a button height before SAVE, and never wider
        // than zero below.
        g.drawFittedText (message, 0, buttons.getY(), juce::jmax (0, buttons.getX() - buttons.getHeight() / 2),
                          buttons.getHeight(), juce::Justification::centredRight, 1);
    }
}

void SaveAsComponent::resized()
{
    dialogbox::layOutButtons (*this, saveButton, backButton);

    const auto save = saveButton.getBounds();
    const int bh = save.getHeight();
    const int by = save.getY();
    // Spans both buttons and is centred in the space above them: for h = 100, bh = 38 and by = 50,
    // giving y = 6.
    nameEditor.setBounds (save.getX(), (int) ((by - bh) * 0.5), backButton.getRight() - save.getX(), bh);
    nameFont.setHeight ((float) bh * 0.6f);
    // Also applied to text already in the field.
    nameEditor.applyFontToAllText (nameFont);
}
