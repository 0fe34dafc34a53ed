/*
 * Shows a question or statement over its owner until one of its buttons is pressed. ask and tell
 * both go through show, which stores the message parts, breaks them into lines for the current
 * size, sets the confirm button and action, and brings the box to the front. layOutMessage keeps
 * shownLines, which paint draws centred in getMessageArea. resized lays the lines out again
 * because font height and area width both follow the size. isCardShaped is re-read from the
 * current bounds each time, so one instance switches between strip and card as it is resized.
 */
#include "editor/popups/ConfirmComponent.h"

#include "editor/look/FontFit.h"
#include "editor/popups/DialogBoxStyle.h"

using namespace gui;

namespace
{
// The card layout: corners as round as the card's background (the editor's panel margin over a card width).
constexpr float cardCornerPerWidth = 0.05f;
// The buttons' top edge as a share of the card's height; the message area stops one margin above
// it.
constexpr float cardButtonTopPerHeight = 0.62f;
} // namespace

ConfirmComponent::ConfirmComponent()
{
    dialogbox::setUpButton (*this, confirmButton, lookAndFeel);
    dialogbox::setUpButton (*this, backButton, lookAndFeel);

    // The action runs before the box hides; the default onConfirm does nothing.
    confirmButton.onClick = [this]
    {
        onConfirm();
        setVisible (false);
    };
    // BACK leaves onConfirm stored; the next show replaces it.
    backButton.onClick = [this] { setVisible (false); };
}

ConfirmComponent::~ConfirmComponent()
{
    confirmButton.setLookAndFeel (nullptr);
    backButton.setLookAndFeel (nullptr);
}

void ConfirmComponent::ask (const juce::String& questionText, const juce::String& nameText,
                            const juce::String& confirmText, std::function<void()> action)
{
    // The " ?" ending is placed after the quoted name, so it survives any shortening of the name.
    show (questionText, nameText, " ?", confirmText, std::move (action));
}

void ConfirmComponent::tell (const juce::String& statement, const juce::String& nameText,
                             const juce::String& confirmText, std::function<void()> action)
{
    show (statement, nameText, {}, confirmText, std::move (action));
}

void ConfirmComponent::show (const juce::String& text, const juce::String& nameText, const juce::String& endingText,
                             const juce::String& confirmText, std::function<void()> action)
{
    question = text;
    name = nameText;
    ending = endingText;
    // Needs question, name and ending set first, since it reads all three.
    layOutMessage();
    confirmButton.setButtonText (confirmText);
    // Empty confirm text leaves only BACK on screen.
    confirmButton.setVisible (confirmText.isNotEmpty());
    onConfirm = std::move (action);
    repaint();
    // Raises the box above its siblings without taking keyboard focus.
    toFront (false);
    setVisible (true);
}

juce::Font ConfirmComponent::getMessageFont() const
{
    // For example, a 300 x 200 card gets 26 px text, a 600 x 100 strip 28 px.
    return juce::Font ((float) getHeight() * (isCardShaped() ? 0.13f : 0.28f));
}

juce::Rectangle<int> ConfirmComponent::getMessageArea() const
{
    // A 300 x 200 card has a margin of 15 and gives the area (15, 15, 270, 109); a strip uses the
    // top half at full width.
    const int w = getWidth(), h = getHeight();
    if (! isCardShaped())
        return { 0, 0, w, h / 2 };
    const int margin = (int) ((float) w * cardCornerPerWidth);
    return { margin, margin, w - 2 * margin, (int) ((float) h * cardButtonTopPerHeight) - margin };
}

void ConfirmComponent::layOutMessage()
{
    const auto font = getMessageFont();
    const auto width = (float) getMessageArea().getWidth();
    const int maxLines = isCardShaped() ? 2 : 1;
    // A statement about no one file (a count, the guide) has no name part.
    const auto quoted = [this] (const juce::String& shownName)
    { return name.isEmpty() ? question + ending : question + " \"" + shownName + "\"" + ending; };

    message = quoted (name);
    // An empty result means the text does not fit in maxLines lines of this width, which the loop
    // tests.
    shownLines = gui::breakBetweenWords (message, font, width, maxLines);
    // Too long: the name gives way, shortened in its middle, until the whole question fits.
    for (int kept = name.length(); shownLines.isEmpty() && kept > 0;)
    {
        // Shrinks by at least one character and at least 5% a step: 100 kept goes to 95, 90, 85; 5
        // goes to 4.
        kept = juce::jmin (kept - 1, (int) ((float) kept * 0.95f));
        // message keeps the full name; only shownLines carries the shortened one.
        shownLines = gui::breakBetweenWords (quoted (gui::keepEnds (name, kept)), font, width, maxLines);
    }
    // Nothing fits even with the name gone: the full message goes out as one line, drawn as it is.
    if (shownLines.isEmpty())
        shownLines.add (message);
}

void ConfirmComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour (dialogbox::boxBackground);
    // The card's corner radius equals its margin; a strip fills its whole bounds.
    if (isCardShaped())
        g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) w * cardCornerPerWidth);
    else
        g.fillAll();

    g.setColour (textColour);
    g.setFont (getMessageFont());
    const auto area = getMessageArea();
    const int lineHeight = (int) std::ceil (getMessageFont().getHeight());
    // Centres the block of lines: area (15, 15, 270, 109) with two 26 px lines puts the first at
    // 15 + (109 - 52) / 2 = 43.
    const int top = area.getY() + (area.getHeight() - lineHeight * shownLines.size()) / 2;
    for (int i = 0; i < shownLines.size(); ++i)
        g.drawText (shownLines[i], area.getX(), top + i * lineHeight, area.getWidth(), lineHeight,
                    juce::Justification::centred, false);
}

void ConfirmComponent::resized()
{
    layOutMessage();
    if (! isCardShaped())
    {
        dialogbox::layOutButtons (*this, confirmButton, backButton);
        return;
    }

    const int w = getWidth(), h = getHeight();
    // For w = 300, h = 200: each button is 120 wide and 44 high at y = 124, confirm at x = 21 and
    // back at x = 159, 18 px apart.
    const int bw = (int) (w * 0.4), gap = (int) (w * 0.03);
    const int by = (int) (h * cardButtonTopPerHeight), bh = (int) (h * 0.22);
    confirmButton.setBounds (w / 2 - gap - bw, by, bw, bh);
    backButton.setBounds (w / 2 + gap, by, bw, bh);
}
