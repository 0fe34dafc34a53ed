/*
 * Builds the live stage-mode screen: a scene name across the top with close, settings and
 * previous/next buttons, and six slot panels, each with an editable name, a power switch and a
 * preset box. Every text and switch state is read back from processor.stageModeData for
 * processor.currentScene by stageModeChanged, which runs after every edit and on each listener
 * notification, so the screen never holds scene state of its own. Edits go to the processor
 * (renameScene, renameSlot, assignSlotPreset, loadSceneSlot), and a failed one is shown by
 * showWarning until the next refresh. The boxes number their items 1 for "Default", then factory,
 * then user presets, so refreshPresetLists must run before stageModeChanged can select items.
 */
#include "editor/screens/StageModeComponent.h"

#include "editor/look/FontFit.h"
#include "editor/look/GuiConstants.h"

#include <algorithm>

namespace
{
// The stored preset name that maps to box item 1 and back; it matches no file.
const char* const defaultPresetName = "Default";

// Scene indices are zero-based in the processor but one-based in the stored keys: scene 0 gives
// "scene_1".
juce::String sceneKey (int scene)
{
    return "scene_" + juce::String (scene + 1);
}
// Slot 2 gives "slot_3_name"; slotPresetKey below gives "slot_3_preset" for the same slot.
juce::String slotNameKey (int slot)
{
    return "slot_" + juce::String (slot + 1) + "_name";
}
juce::String slotPresetKey (int slot)
{
    return "slot_" + juce::String (slot + 1) + "_preset";
}

// Edited by one click; the editor's text is centred like the label's, and leaving the field keeps the edit.
void setUpEditableLabel (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, gui::textColour);
    label.setColour (juce::Label::outlineWhenEditingColourId, gui::transparentColour);
    label.setEditable (true, false, false);
    // The lambda captures the label itself, so it stays valid for as long as the label does; every
    // label set up here is a member of the screen.
    label.onEditorShow = [&label]
    {
        if (auto* editor = label.getCurrentTextEditor())
            if (editor->getJustificationType() != juce::Justification::centred)
                editor->setJustification (juce::Justification::centred);
    };
}

// The component ID ("icn" for the corner buttons, "s_icn" for the scene arrows) is the only
// styling argument besides glyph and tooltip.
void setUpIconButton (juce::TextButton& button, ZkLookAndFeel& lookAndFeel, const juce::String& glyph,
                      const juce::String& tooltip, const juce::String& componentId)
{
    button.setButtonText (glyph);
    // The destructor clears this pointer again before the screen's lookAndFeel member goes away.
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::textColourOnId, gui::textColour.darker (0.05f));
    button.setColour (juce::TextButton::textColourOffId, gui::textColour);
    button.setWantsKeyboardFocus (false);
    button.setTooltip (tooltip);
    button.setComponentID (componentId);
}

// STATEMENT "NAME" as it fits the width at this font, the name shortened in its middle; the statement alone
// when not even two characters of the name would show.
juce::String warningText (const juce::String& statement, const juce::String& name, const juce::Font& font, float width)
{
    // showEditResult passes no name, so a save failure is the bare statement.
    if (name.isEmpty())
        return statement;

    const auto quoted = [&statement] (const juce::String& shown) { return statement + " \"" + shown + "\""; };
    // The room is what the width leaves after the statement, the space and the two quotes. For
    // example, a width of 200 with the empty quoted text measuring 120 leaves 80 for the name.
    const float room = width - font.getStringWidthFloat (quoted ({}));
    // If even the name's two ends will not fit, quoting a fragment would say nothing, so the
    // statement stands alone.
    if (font.getStringWidthFloat (gui::keepEnds (name, 2)) > room)
        return statement;
    return quoted (gui::shortenInTheMiddle (name, font, room));
}

// The width a label's text is drawn in.
float textWidthOf (const juce::Label& label)
{
    // A 100-pixel label with 5-pixel left and right borders gives 90.
    return (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth();
}
} // namespace

StageModeComponent::StageModeComponent (ZkPluginAudioProcessor& p)
    : processor (p)
    , presetListCheck ([&p] (const juce::File& file) { return p.readPresetFile (file) != nullptr; })
    , bindingsTable (p)
{
    // All slots share one colour; paint tells the current slot apart only by fading the others.
    slotColours.fill (gui::compColour);
    slotHeaderColours.fill (gui::baseColour);

    // The scene name spans the whole top strip: it lies beneath the four buttons placed over it, so a click
    // on a button never starts editing the name.
    setUpEditableLabel (sceneLabel);
    // renameScene upper-cases and saves the text once an edit ends.
    sceneLabel.onTextChange = [this] { renameScene(); };
    addAndMakeVisible (sceneLabel);

    setUpIconButton (closeButton, lookAndFeel, gui::IconGlyphs::deleteIcon, "Close", "icn");
    setUpIconButton (settingsButton, lookAndFeel, gui::IconGlyphs::audioSettings, "Settings", "icn");
    setUpIconButton (previousSceneButton, lookAndFeel, gui::IconGlyphs::prev, "Previous", "s_icn");
    setUpIconButton (nextSceneButton, lookAndFeel, gui::IconGlyphs::next, "Next", "s_icn");
    // The screen listens to all four buttons; buttonClicked tells them apart by address.
    for (auto* button : { &closeButton, &settingsButton, &previousSceneButton, &nextSceneButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto& label = slotLabels[(size_t) slot];
        setUpEditableLabel (label);
        label.setText ("SLOT " + juce::String (slot + 1), juce::dontSendNotification);
        // The slot is captured by value, so each label renames its own slot.
        label.onTextChange = [this, slot] { renameSlot (slot); };
        addAndMakeVisible (label);

        auto& button = slotButtons[(size_t) slot];
        button.setLookAndFeel (&lookAndFeel);
        button.setWantsKeyboardFocus (false);
        button.setColour (juce::ToggleButton::tickColourId, gui::textColour);
        button.setColour (juce::ToggleButton::tickDisabledColourId, gui::inactiveColour);
        button.addListener (this);
        // The power glyph is the toggle's text; the two tick colours set above draw it on and off.
        button.setButtonText (gui::IconGlyphs::power);
        button.setComponentID ("s_icn");
        addAndMakeVisible (button);

        auto& box = slotBoxes[(size_t) slot];
        box.setLookAndFeel (&lookAndFeel);
        box.setJustificationType (juce::Justification::centred);
        box.setWantsKeyboardFocus (false);
        // Choices reach comboBoxChanged, which stores them. Changes this screen makes itself are
        // sent without notification so they do not loop back.
        box.addListener (this);
        box.setComponentID ("bigcb");
        box.setTextWhenNothingSelected ("Select a preset...");
        addAndMakeVisible (box);
    }

    // These colours are set on the screen's own lookAndFeel, which the preset boxes use for their
    // pop-up menus.
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, gui::baseColour);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, gui::baseColour.brighter (0.1f));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, gui::textColour);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, gui::textColour.brighter (0.1f));

    // The bindings table starts hidden; the settings button shows it over the whole screen.
    addChildComponent (bindingsTable);
    showSlotStates();
    // The screen registers last, after every child exists, because each notification runs
    // stageModeChanged, which touches all of them.
    processor.addStageModeListener (this);
}

StageModeComponent::~StageModeComponent()
{
    // The screen unregisters first, so no notification reaches a screen whose children are being
    // torn down.
    processor.removeStageModeListener (this);

    for (auto* button : { &closeButton, &settingsButton, &previousSceneButton, &nextSceneButton })
        button->setLookAndFeel (nullptr);
    for (auto& button : slotButtons)
        button.setLookAndFeel (nullptr);
    for (auto& box : slotBoxes)
        box.setLookAndFeel (nullptr);
}

//==============================================================================
void StageModeComponent::showStageMode()
{
    // Lists come first so that stageModeChanged can map each stored preset name to an item of the
    // new lists.
    refreshPresetLists();
    stageModeChanged();
    setVisible (true);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void StageModeComponent::refreshPresetLists()
{
    // A slot never offers what it could not load.
    factoryPresetFiles = presetListCheck.list (processor.presetFolder.getChildFile ("Factory"));
    userPresetFiles = presetListCheck.list (processor.presetFolder.getChildFile ("User"));
    const int numFactoryPresets = factoryPresetFiles.size();

    // Each item ID is its index plus 2, with user items counted after all factory ones. For
    // example, with 3 factory presets the second user preset (i = 1) gets 3 + 1 + 2 = 6.
    juce::PopupMenu factoryMenu, userMenu;
    for (int i = 0; i < numFactoryPresets; ++i)
        factoryMenu.addItem (i + 2, factoryPresetFiles[i].getFileNameWithoutExtension());
    for (int i = 0; i < userPresetFiles.size(); ++i)
        userMenu.addItem (numFactoryPresets + i + 2, userPresetFiles[i].getFileNameWithoutExtension());

    // Cleared without a change message: stageModeChanged selects each box's item again right after, and a
    // late change message would store the same preset again and rewrite the file.
    for (auto& box : slotBoxes)
    {
        box.clear (juce::dontSendNotification);
        box.addItem (defaultPresetName, 1);
        // The same two menus go into every box, so all six offer identical items with identical
        // IDs.
        box.getRootMenu()->addSubMenu ("Factory", factoryMenu);
        box.getRootMenu()->addSubMenu ("User", userMenu);
    }
}

// The search runs factory first, so a name found in both folders maps to the factory item. An
// unknown name returns 0, which leaves the box with nothing selected, showing "Select a
// preset...".
int StageModeComponent::getPresetItemId (const juce::String& presetName) const
{
    if (presetName == defaultPresetName)
        return 1;

    const auto indexIn = [&presetName] (const juce::Array<juce::File>& files)
    {
        for (int i = 0; i < files.size(); ++i)
            if (files[i].getFileNameWithoutExtension() == presetName)
                return i;
        return -1;
    };

    if (const int i = indexIn (factoryPresetFiles); i >= 0)
        return i + 2;
    if (const int j = indexIn (userPresetFiles); j >= 0)
        return factoryPresetFiles.size() + j + 2;
    return 0;
}

juce::String StageModeComponent::getPresetName (int itemId) const
{
    if (itemId == 1)
        return defaultPresetName;

    // This is the inverse of getPresetItemId. With 3 factory presets, item 6 gives i = 4: that is
    // not below 3, and 4 − 3 = 1 selects user preset 1. Item 0 or an ID past both lists gives an
    // empty name.
    const int i = itemId - 2;
    if (juce::isPositiveAndBelow (i, factoryPresetFiles.size()))
        return factoryPresetFiles[i].getFileNameWithoutExtension();
    if (juce::isPositiveAndBelow (i - factoryPresetFiles.size(), userPresetFiles.size()))
        return userPresetFiles[i - factoryPresetFiles.size()].getFileNameWithoutExtension();
    return {};
}

//==============================================================================
juce::var StageModeComponent::getCurrentScene() const
{
    // A missing "scenes" object or scene gives a void var, whose properties read back as empty, so
    // the texts become blank rather than failing.
    return processor.stageModeData.getProperty ("scenes", {}).getProperty (sceneKey (processor.currentScene), {});
}

void StageModeComponent::stageModeChanged()
{
    const auto scene = getCurrentScene();
    sceneLabel.setText (scene.getProperty ("name", {}).toString(), juce::dontSendNotification);
    // Colour and font are reset because showWarning may have changed both.
    sceneLabel.setColour (juce::Label::textColourId, gui::textColour);
    sceneLabel.setFont (sceneNameFont);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        slotLabels[(size_t) slot].setText (scene.getProperty (slotNameKey (slot), {}).toString(),
                                           juce::dontSendNotification);
        slotLabels[(size_t) slot].setFont (slotNameFont);
        const auto preset = scene.getProperty (slotPresetKey (slot), {}).toString();
        // The selection is made without notification, so comboBoxChanged does not store the same
        // preset again.
        slotBoxes[(size_t) slot].setSelectedId (getPresetItemId (preset), juce::dontSendNotification);
        // Only processor.currentSlot is lit; a current slot of −1 leaves all six switches off.
        slotButtons[(size_t) slot].setToggleState (slot == processor.currentSlot, juce::dontSendNotification);
    }

    showSlotStates();
    repaint();
}

// The states are read from the switches, so this must run after they have been set.
void StageModeComponent::showSlotStates()
{
    // The current slot's texts in full colour, the others faded (paint fades their panels alike).
    for (size_t i = 0; i < (size_t) numSlots; ++i)
    {
        const bool on = slotButtons[i].getToggleState();
        const auto text = on ? gui::textColour : gui::textColour.withAlpha ((juce::uint8) 0xA6);
        slotLabels[i].setColour (juce::Label::textColourId, text);
        slotBoxes[i].setColour (juce::ComboBox::textColourId, text);
    }
}

void StageModeComponent::renameScene()
{
    // The text is written back without notification, so setting it does not trigger onTextChange
    // and this rename again.
    const auto name = sceneLabel.getText().toUpperCase();
    sceneLabel.setText (name, juce::dontSendNotification);
    showEditResult (processor.renameScene (name), sceneLabel);
}

void StageModeComponent::renameSlot (int slot)
{
    auto& label = slotLabels[(size_t) slot];
    const auto name = label.getText().toUpperCase();
    label.setText (name, juce::dontSendNotification);
    showEditResult (processor.renameSlot (slot, name), label);
}

void StageModeComponent::stageSlotNotLoaded (int scene, int slot, const juce::String& presetName)
{
    // A click may have switched the slot on: the switches show the current slot again, and the slot says why
    // it did not become current.
    stageModeChanged();
    const auto name = presetName.toUpperCase();
    // The warning goes into the slot's own box only when the slot lies in the scene on screen and
    // its index is in range; otherwise the scene name carries it.
    if (scene == processor.currentScene && juce::isPositiveAndBelow (slot, numSlots))
        showWarning (slotBoxes[(size_t) slot], gui::couldNotLoadText, name);
    else
        showWarning (sceneLabel, gui::couldNotLoadText, name);
}

void StageModeComponent::showEditResult (bool saved, juce::Component& edited)
{
    // The screen shows what the file holds, another instance's changes included; an edit the file could
    // not take is said in place of the edited text, until the next refresh puts the stored text back.
    stageModeChanged();
    if (! saved)
        showWarning (edited, gui::couldNotSaveText);
}

void StageModeComponent::showWarning (juce::Component& place, const juce::String& statement, const juce::String& name)
{
    if (auto* label = dynamic_cast<juce::Label*> (&place))
    {
        // The buttons over the scene name's ends and the switch over a slot name's left end stay clear of it
        // (the text is centred, so the same room is kept on both sides).
        const int covered = label == &sceneLabel ? previousSceneButton.getRight() : slotButtons[0].getWidth();
        const auto width = (float) (label->getWidth() - 2 * covered);
        const auto text = warningText (statement, name, label->getFont(), width);
        // The font may shrink to fit the text into the width, and it stays small until
        // stageModeChanged restores the layout font.
        label->setFont (gui::fitFont (label->getFont(), { text }, width));
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, gui::warningTextColour);
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&place))
    {
        // The box's inner label, when it has one, gives the width the text is actually drawn in;
        // the whole box width is only the fallback.
        float width = (float) box->getWidth();
        for (auto* child : box->getChildren())
            if (auto* shown = dynamic_cast<juce::Label*> (child))
                width = textWidthOf (*shown);
        box->setText (warningText (statement, name, lookAndFeel.getComboBoxFont (*box), width),
                      juce::dontSendNotification);
        box->setColour (juce::ComboBox::textColourId, gui::warningTextColour);
    }
}

//==============================================================================
void StageModeComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        // The parent repaints so that whatever the screen covered is redrawn.
        if (auto* parent = getParentComponent())
            parent->repaint();
        setVisible (false);
    }
    else if (button == &settingsButton)
    {
        // The OSC address line is rebuilt each time the table opens, so it reflects the current
        // connection and addresses.
        bindingsTable.oscAddressLabel.setText (bindingsTable.currentOscAddressLine(), juce::dontSendNotification);
        bindingsTable.table.repaint();
        bindingsTable.setVisible (true);
    }
    else if (button == &previousSceneButton)
    {
        processor.previousScene();
    }
    else if (button == &nextSceneButton)
    {
        processor.nextScene();
    }
    else
    {
        // A slot switch, already toggled by the click: on selects its slot, off selects none.
        for (int slot = 0; slot < numSlots; ++slot)
            if (button == &slotButtons[(size_t) slot])
                processor.loadSceneSlot (button->getToggleState() ? slot : -1);
    }
}

void StageModeComponent::comboBoxChanged (juce::ComboBox* box)
{
    const int itemId = box->getSelectedId();
    const auto name = getPresetName (itemId);
    // Item 0 (nothing selected) or an ID past the lists gives no name, and nothing is stored.
    if (itemId <= 0 || name.isEmpty())
        return;

    // The preset is stored for the slot, not loaded: the slot's switch loads it.
    for (int slot = 0; slot < numSlots; ++slot)
        if (box == &slotBoxes[(size_t) slot])
            showEditResult (processor.assignSlotPreset (name, slot), *box);
}

//==============================================================================
void StageModeComponent::paint (juce::Graphics& g)
{
    g.setColour (gui::panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    for (size_t i = 0; i < (size_t) numSlots; ++i)
    {
        // The current slot's panel is drawn in full colour, the others faded.
        const bool on = slotButtons[i].getToggleState();
        g.setColour (on ? slotColours[i] : slotColours[i].withAlpha ((juce::uint8) 0x59));
        g.fillRoundedRectangle (slotAreas[i], slotCornerSize);
        g.setColour (slotHeaderColours[i]);
        g.fillRoundedRectangle (slotHeaderAreas[i], slotCornerSize);
    }
}

// Every size is a fraction of the screen's. For example, with w = 1000 and h = 600: c = 30 and d =
// 15, the scene strip f is 180 with a 99-point font, and the arrows sit at x = 180 and x = 640.
void StageModeComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The bindings table covers the whole screen when it is shown.
    bindingsTable.setBounds (0, 0, w, h);
    cornerSize = (float) (w * 0.01181);

    const int c = (int) (w * 0.03);
    const int d = (int) (c * 0.5);
    closeButton.setBounds (d, d, c, c);
    settingsButton.setBounds (w - d - c, d, c, c);

    const int f = (int) (h * 0.3);
    sceneLabel.setBounds (0, 0, w, f);
    sceneNameFont = juce::Font ((float) (f * 0.55));
    sceneLabel.setFont (sceneNameFont);

    // previousSceneButton's right edge also sets how much of the scene label showWarning keeps
    // clear.
    previousSceneButton.setBounds ((int) (w * 0.18), 0, f, f);
    nextSceneButton.setBounds (w - (int) (w * 0.18) - f, 0, f, f);

    // Two rows of three panels under the scene name.
    const double v = w * 0.3;
    const double gap = (w - 3.0 * v) * 0.25;
    // The panels start one fifth of the way up the arrow buttons. With h = 600 that is 180 − 36 =
    // 144, the panels are 162 high, the row gap is 43.56, so y1 = 187.56 and y2 = 393.12.
    const double top = previousSceneButton.getBottom() - 0.2 * previousSceneButton.getHeight();
    const double panelHeight = h * 0.27;
    const double rowGap = (h - top - 2.0 * panelHeight) * 0.33;
    const double y1 = top + rowGap;
    const double y2 = y1 + panelHeight + rowGap;
    // These are the left edges of the three columns. With w = 1000, v = 300 and gap = 25, they are
    // 24.25, 350 and 675.75.
    const double xs[] = { 0.97 * gap, 2.0 * gap + v, 2.0 * v + 3.03 * gap };

    const int e = (int) (panelHeight * 0.55);
    slotNameFont = juce::Font ((float) (e * 0.45));

    // Slots 0–2 fill the top row and 3–5 the bottom row, left to right.
    for (size_t i = 0; i < (size_t) numSlots; ++i)
    {
        const double x = xs[i % 3];
        const double y = i < 3 ? y1 : y2;
        slotAreas[i] = { (float) x, (float) y, (float) v, (float) panelHeight };
        slotHeaderAreas[i] = { (float) x, (float) y, (float) v, (float) e };

        // The name label spans the header strip of height e; the switch is an e-sided square over
        // its left end, and the box fills the panel below the header.
        slotLabels[i].setBounds (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (v), e);
        slotLabels[i].setFont (slotNameFont);
        slotButtons[i].setBounds ((int) x, (int) y, e, e);
        slotBoxes[i].setBounds ((int) x, (int) (y + e), (int) v, (int) (panelHeight - e));
    }

    // The corner radius follows the header height: with e = 89 it is 35.6.
    slotCornerSize = (float) (e * 0.4);
}
