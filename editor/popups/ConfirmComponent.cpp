#include "editor/popups/ConfirmComponent.h"

#include "editor/popups/DialogBoxStyle.h"

using namespace gui;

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

void ConfirmComponent::paint (juce::Graphics& g)
{
    g.fillAll (dialogbox::boxBackground);
    g.setColour (textColour);
    g.setFont (juce::Font ((float) getHeight() * 0.28f));
    g.drawFittedText (message, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, 1);
}

void ConfirmComponent::resized()
{
    dialogbox::layOutButtons (*this, confirmButton, backButton);
}
