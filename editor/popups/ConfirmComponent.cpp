#include "editor/popups/ConfirmComponent.h"

#include "editor/popups/DialogBoxStyle.h"

using namespace gui;

namespace
{
// The card layout: corners as round as the card's background (the editor's panel margin over a card width).
constexpr float cardCornerPerWidth = 0.05f;
constexpr float cardButtonTopPerHeight = 0.62f;
} // namespace

ConfirmComponent::ConfirmComponent()
{
    dialogbox::setUpButton (*this, confirmButton, lookAndFeel);
    dialogbox::setUpButton (*this, backButton, lookAndFeel);

    confirmButton.onClick = [this]
    {
        onConfirm();
        setVisible (false);
    };
    backButton.onClick = [this] { setVisible (false); };
}

ConfirmComponent::~ConfirmComponent()
{
    confirmButton.setLookAndFeel (nullptr);
    backButton.setLookAndFeel (nullptr);
}

void ConfirmComponent::ask (const juce::String& question, const juce::String& confirmText, std::function<void()> action)
{
    message = question;
    confirmButton.setButtonText (confirmText);
    onConfirm = std::move (action);
    repaint();
    toFront (false);
    setVisible (true);
}

void ConfirmComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (dialogbox::boxBackground);
    if (! isCardShaped())
    {
        g.fillAll();
        g.setColour (textColour);
        g.setFont (juce::Font ((float) h * 0.28f));
        g.drawFittedText (message, 0, 0, w, h / 2, juce::Justification::centred, 1);
        return;
    }

    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) w * cardCornerPerWidth);
    g.setColour (textColour);
    g.setFont (juce::Font ((float) h * 0.13f));
    const int margin = (int) ((float) w * cardCornerPerWidth);
    g.drawFittedText (message, margin, margin, w - 2 * margin, (int) ((float) h * cardButtonTopPerHeight) - margin,
                      juce::Justification::centred, 2);
}

void ConfirmComponent::resized()
{
    if (! isCardShaped())
    {
        dialogbox::layOutButtons (*this, confirmButton, backButton);
        return;
    }

    const int w = getWidth(), h = getHeight();
    const int bw = (int) (w * 0.4), gap = (int) (w * 0.03);
    const int by = (int) (h * cardButtonTopPerHeight), bh = (int) (h * 0.22);
    confirmButton.setBounds (w / 2 - gap - bw, by, bw, bh);
    backButton.setBounds (w / 2 + gap, by, bw, bh);
}
