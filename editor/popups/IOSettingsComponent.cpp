/*
 * Hosts a device page that its owner hands in. showSelector takes ownership of the page, adds it
 * as a child inside selectorArea and shows the pop-up. close removes the page from the children
 * but keeps owning it until the next showSelector or destruction. resized splits the box into a
 * title band and the page area below it and re-bounds any page it holds.
 */
#include "editor/popups/IOSettingsComponent.h"

#include "editor/look/GuiConstants.h"
#include "processor/ZkPluginAudioProcessor.h"

using namespace gui;

IOSettingsComponent::IOSettingsComponent (ZkPluginAudioProcessor& p)
    : processor (p)
{
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (titleLabel);

    // The icon glyph serves as both name and text.
    closeButton.setName (IconGlyphs::deleteIcon);
    closeButton.setButtonText (IconGlyphs::deleteIcon);
    closeButton.setLookAndFeel (&lookAndFeel);
    closeButton.setColour (juce::TextButton::textColourOnId, textColour.darker (0.05f));
    closeButton.setColour (juce::TextButton::textColourOffId, textColour);
    closeButton.setComponentID ("icn");
    closeButton.setTooltip ("Close");
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);
}

IOSettingsComponent::~IOSettingsComponent()
{
    closeButton.setLookAndFeel (nullptr);
    // Deletes the page explicitly here, while this component is still whole.
    selector.reset();
}

void IOSettingsComponent::showSelector (std::unique_ptr<juce::Component> newSelector)
{
    // Assigning deletes any previous page.
    selector = std::move (newSelector);
    if (selector != nullptr)
    {
        addAndMakeVisible (*selector);
        // Uses the area from the most recent resized.
        selector->setBounds (selectorArea.toNearestInt());
    }
    setVisible (true);
}

void IOSettingsComponent::close()
{
    // The page stays owned until the next opening replaces it, so it can never be deleted inside its own call.
    if (selector != nullptr)
        removeChildComponent (selector.get());
    // The pop-up is opaque over the editor, so the editor is repainted as it is uncovered.
    if (auto* editor = getParentComponent())
        editor->repaint();
    setVisible (false);
}

void IOSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

void IOSettingsComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    // For h = 500: a 70 px title band with 49 px text and a 35 px close button at (17, 17).
    const auto t = (int) (0.14f * (float) h);
    titleLabel.setBounds (0, 0, w, t);
    titleLabel.setFont (juce::Font (0.7f * (float) t));

    selectorArea = juce::Rectangle<int> (0, t, w, h - t).toFloat();
    if (selector != nullptr)
        selector->setBounds (selectorArea.toNearestInt());

    closeButton.setBounds ((int) (0.25f * (float) t), (int) (0.25f * (float) t), (int) (0.5f * (float) t),
                           (int) (0.5f * (float) t));
}
