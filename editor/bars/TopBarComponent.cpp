/*
 * Runs the top bar's preset browser and buttons. The box and its sub-menus come from a PresetMenu,
 * and choosing an item loads its file into the processor. Save, Save as, Delete and Import write
 * or remove files through the preset file rules, then rescan and reselect the active preset by id.
 * A one-second timer asks PresetModifiedCheck whether the live sound still matches the preset,
 * marks the box text when it does not, and refreshes the input-mode glyph. The confirmation and
 * name boxes are child overlays over the whole bar.
 */
#include "editor/bars/TopBarComponent.h"

#include "dsp/common/ParameterIds.h"
#include "dsp/common/RegularFile.h"
#include "editor/bars/PresetFileRules.h"
#include "editor/look/FontFit.h"
#include "editor/look/GuiConstants.h"
#include "processor/Log.h"
#include "processor/StateBlock.h"
#include "processor/UserGuideFile.h"

using namespace gui;

namespace
{
// The names of the files one statement is about, as the box shows them.
juce::String namesOf (const juce::StringArray& names)
{
    return names.joinIntoString (", ").toUpperCase();
}
} // namespace

TopBarComponent::TopBarComponent (ZkPluginAudioProcessor& p)
    : processor (p)
    , productFont (rivieraTypeface())
    , presets (p.presetFolder)
    , inputModeGlyphs (juce::StringArray (IconGlyphs::inputMono, IconGlyphs::inputMix, IconGlyphs::inputStereo))
    , inputModeTooltips (juce::StringArray ("Input Mono", "Input Mix", "Input Stereo"))
{
    productLabel.setText ("TORVA", juce::dontSendNotification);
    productLabel.setJustificationType (juce::Justification::horizontallyCentred);
    productLabel.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (productLabel);

    // One table sets each button's glyph, tooltip and action, and the loop below styles and shows
    // them; a new button needs a row here and bounds in resized.
    const struct
    {
        juce::TextButton& button;
        juce::String glyph, tooltip;
        std::function<void()> action;
    } buttons[] = {
        { saveAsButton, IconGlyphs::saveAs, "Save as", [this] { showSaveAs(); } },
        { saveButton, IconGlyphs::save, "Save", [this] { saveActivePreset(); } },
        { previousButton, IconGlyphs::prev, "Previous", [this] { stepPreset (-1); } },
        { nextButton, IconGlyphs::next, "Next", [this] { stepPreset (+1); } },
        { deleteButton, IconGlyphs::deleteIcon, "Delete", [this] { askToDeleteActivePreset(); } },
        { importButton, IconGlyphs::search, "Search", [this] { showImportDialog(); } },
        { exportButton, IconGlyphs::exportIcon, "Export", [] {} },
        { userManualButton, IconGlyphs::questionMark, "User Manual", [this] { openUserGuide(); } },
        { inputModeButton, {}, {}, [this] { cycleInputMode(); } },
        { dynamicControlButton, IconGlyphs::dynamicControl, "Dynamic Control", [this] { onShowDynamicControl(); } },
        { stageModeButton, stageModeButton.getButtonText(), {}, [this] { onShowStageMode(); } },
        { audioSettingsButton, IconGlyphs::audioSettings, "Audio Settings", [this] { onShowAudioSettings(); } },
    };

    for (const auto& entry : buttons)
    {
        entry.button.setButtonText (entry.glyph);
        entry.button.setTooltip (entry.tooltip);
        entry.button.onClick = entry.action;
        // Outside standalone the audio settings button gets its text and action but is neither
        // styled nor added, so it never shows.
        if (&entry.button == &audioSettingsButton && ! processor.isRunningStandalone())
            continue;

        entry.button.setLookAndFeel (&lookAndFeel);
        entry.button.setColour (juce::TextButton::textColourOnId, textColour.darker (0.05f));
        entry.button.setColour (juce::TextButton::textColourOffId, textColour);
        entry.button.setWantsKeyboardFocus (false);
        // The stage-mode button, whose row passes its existing text, gets "stxt"; every other
        // shown button gets "icn".
        entry.button.setComponentID (&entry.button == &stageModeButton ? "stxt" : "icn");
        addAndMakeVisible (entry.button);
    }
    exportButton.setVisible (false);

    factoryMenu.setLookAndFeel (&lookAndFeel);
    userMenu.setLookAndFeel (&lookAndFeel);
    // Filled and selected before the listener is added below, and with no notification, so
    // building the box never loads a preset.
    rebuildPresetMenu();
    selectActiveItem();

    presetBox.setLookAndFeel (&lookAndFeel);
    presetBox.setJustificationType (juce::Justification::centred);
    presetBox.setWantsKeyboardFocus (false);
    presetBox.addListener (this);
    presetBox.setTextWhenNothingSelected ("Select a preset...");
    addAndMakeVisible (presetBox);

    // Removed in the destructor; stageModeChanged reselects the active preset and the input mode.
    processor.addStageModeListener (this);

    lookAndFeel.setColour (juce::ComboBox::textColourId, textColour);
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, baseColour);
    lookAndFeel.setColour (juce::PopupMenu::textColourId, textColour);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, baseColour.brighter (0.1f));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, textColour.brighter (0.1f));

    addChildComponent (confirmBox);
    addChildComponent (saveAsBox);
    // Returns whether the name was saved; on an overwrite it returns false, and the question's
    // action hides the box itself.
    saveAsBox.onSave = [this] { return saveAsNamed(); };

    // The master dynamic-control switch and each analyser switch: the values
    // showDynamicControlState colours the button from.
    juce::StringArray dynamicControlIds (ParamId::isDynControlOn);
    for (const auto* id : ParamId::isDynOn)
        dynamicControlIds.add (id);
    dynamicControlWatch = std::make_unique<ParameterWatch> (processor.parameters, dynamicControlIds,
                                                            [this] { showDynamicControlState(); });
    showDynamicControlState();
    showInputMode();

    startTimer (1000);
}

TopBarComponent::~TopBarComponent()
{
    // The timer and the listener stop first so that no callback reaches a bar being destroyed; the
    // children then let go of the look and feel before it goes away.
    stopTimer();
    processor.removeStageModeListener (this);
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
    factoryMenu.setLookAndFeel (nullptr);
    userMenu.setLookAndFeel (nullptr);
}

//==============================================================================
void TopBarComponent::rebuildPresetMenu()
{
    // Rescan first, since fill only lists what the last scan found.
    presets.rescan();
    presets.fill (presetBox, factoryMenu, userMenu);
}

int TopBarComponent::currentPresetIndex() const
{
    // Zero when the active path is none of the listed files, which leaves the box showing nothing
    // selected.
    return presets.findId (processor.getActivePresetPath());
}

void TopBarComponent::selectActiveItem()
{
    presetBox.setSelectedId (currentPresetIndex(), juce::dontSendNotification);
}

void TopBarComponent::stepPreset (int delta)
{
    // After an item that could not be loaded, the step goes on from that item, not back onto it.
    const int selected = presetBox.getSelectedId();
    // Marked text matches no item, so the box then reports id 0; lastPresetId, stored when the
    // mark was set, stands in for the selection.
    const int base = unloadableId != 0 ? unloadableId : (selected != 0 ? selected : lastPresetId);
    unloadableId = 0;
    // Async notification: the load runs from comboBoxChanged after this click has returned.
    presetBox.setSelectedId (presets.step (base, delta), juce::sendNotificationAsync);
}

void TopBarComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetBox)
        return;

    const int id = presetBox.getSelectedId();
    const auto file = presets.getFile (id);
    // Id 0, or a listed file that has vanished or become a folder, loads nothing and leaves the
    // box as it is.
    if (id <= 0 || ! isRegularFile (file))
        return;

    if (processor.loadPreset (file, true, true))
    {
        unloadableId = 0;
        return;
    }

    // Remembered so that Previous and Next step on from the failed item instead of back onto it.
    unloadableId = id;
    showActivePresetAgain();
    confirmBox.tell (couldNotLoadText, PresetMenu::presetName (file).toUpperCase(), {}, {});
}

void TopBarComponent::showActivePresetAgain()
{
    // The active preset and its sound stayed: the box shows its name again, with the mark if it had one.
    selectActiveItem();
    updateModifiedMark();
}

void TopBarComponent::stageModeChanged()
{
    selectActiveItem();
    showInputMode();
}

//==============================================================================
void TopBarComponent::timerCallback()
{
    updateModifiedMark();
    // A host may restore a state that changes nothing but the input mode, which nothing announces.
    showInputMode();
}

void TopBarComponent::updateModifiedMark()
{
    const auto text = presetBox.getText();
    // The marker prefix in the box text is the only record of the modified state, so it is read
    // back from there.
    const bool marked = text.startsWith (modifiedMarker);

    if (! modifiedCheck.differsFromActivePreset())
    {
        // Back to the stored sound: select the item again by its id, since a user preset may carry the
        // name of a factory preset.
        if (marked)
            selectActiveItem();
        return;
    }

    // Only on a real item, so the mark never lands on the placeholder text, and not during a load,
    // while the live values may still be moving to the new preset.
    if (! marked && presetBox.getSelectedId() > 0 && ! processor.isLoadingPreset.load())
    {
        // Saved because the marked text matches no item and the box then reports id 0; stepPreset
        // starts from here.
        lastPresetId = presetBox.getSelectedId();
        presetBox.setText (modifiedMarker + text, juce::dontSendNotification);
    }
}

//==============================================================================
void TopBarComponent::saveActivePreset()
{
    const auto file = stateblock::fileFromStoredPath (processor.getActivePresetPath());
    if (! presetfiles::isOwnPresetFile (file, presets))
    {
        // A restored state may name any file: only the program's own preset files are ever written.
        showSaveAs();
        return;
    }

    if (! processor.savePreset (file))
    {
        // The file keeps the old sound, so the name keeps its mark; Save as may still find room elsewhere.
        confirmBox.tell (couldNotSaveText, PresetMenu::presetName (file).toUpperCase(), "SAVE AS",
                         [this] { showSaveAs(); });
        return;
    }

    rebuildPresetMenu();
    selectActiveItem();
}

void TopBarComponent::showSaveAs()
{
    saveAsBox.clear();
    saveAsBox.setVisible (true);
}

bool TopBarComponent::saveAsNamed()
{
    const auto name = saveAsBox.nameEditor.getText();
    const auto problem = presetfiles::checkSaveAsName (name, presets);
    if (problem.isNotEmpty())
    {
        saveAsBox.showMessage (problem);
        return false;
    }

    const auto file = presetfiles::userPresetFile (name, presets);
    // An existing name is asked about first; a confirmed overwrite goes through the same saveAs.
    if (file.exists())
    {
        // The name box stays open under the question: BACK returns to it with nothing written.
        confirmBox.ask ("OVERWRITE PRESET", name.toUpperCase(), "SAVE",
                        [this, file]
                        {
            if (saveAs (file))
                saveAsBox.setVisible (false);
        });
        return false;
    }

    return saveAs (file);
}

bool TopBarComponent::saveAs (const juce::File& file)
{
    if (! processor.savePreset (file))
    {
        saveAsBox.showMessage (couldNotSaveText);
        return false;
    }

    // The new file becomes the active preset; the sound is already the one saved, so nothing is applied
    // and the stage slot stays.
    processor.loadPreset (file, false, false);
    rebuildPresetMenu();
    selectActiveItem();
    return true;
}

void TopBarComponent::askToDeleteActivePreset()
{
    const int selected = presetBox.getSelectedId();
    // Default (id 1) and no selection cannot be deleted; a marked box reports 0, so Delete does
    // nothing while the mark shows.
    if (selected <= PresetMenu::defaultPresetId)
        return;

    // Kept until the answer comes, since the selection may change while the question is shown.
    presetToDelete = presets.getFile (selected);
    confirmBox.ask ("DELETE PRESET", PresetMenu::presetName (presetToDelete).toUpperCase(), "DELETE",
                    [this] { deleteConfirmed(); });
}

void TopBarComponent::deleteConfirmed()
{
    presetToDelete.deleteFile();
    presetToDelete = juce::File();
    // The rescan drops the file from the menus; when it was the active preset, findId no longer
    // finds it and the box shows nothing selected.
    rebuildPresetMenu();
    selectActiveItem();
    // With the deleted item gone, Previous and Next start from Default.
    lastPresetId = PresetMenu::defaultPresetId;
}

//==============================================================================
void TopBarComponent::showImportDialog()
{
    const juce::File last (lastImportFolder);
    // A remembered folder is used only while it is an absolute path that still exists; otherwise
    // the chooser opens in the user folder.
    const auto start = lastImportFolder.isNotEmpty() && juce::File::isAbsolutePath (lastImportFolder) && last.exists()
                           ? last
                           : presets.getUserFolder();

    presetChooser = std::make_unique<juce::FileChooser> ("Search Preset ...", start, "*.xml");
    // The chooser is async and the bar may be gone when it returns, so the callback checks a
    // SafePointer; the member keeps the chooser alive while it is open.
    juce::Component::SafePointer<TopBarComponent> safeThis (this);
    presetChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::canSelectMultipleItems,
                                [safeThis] (const juce::FileChooser& chooser)
                                {
        if (safeThis != nullptr)
            safeThis->importPresets (chooser.getResults());
    });
}

void TopBarComponent::importPresets (const juce::Array<juce::File>& chosen)
{
    // Cancelling gives no files and forgets the last folder.
    lastImportFolder = chosen.isEmpty() ? juce::String() : chosen.getFirst().getParentDirectory().getFullPathName();

    // Seeded with the user preset names, so copies avoid these names and each other's.
    juce::StringArray takenNames;
    for (const auto& file : presets.getUserFiles())
        takenNames.add (PresetMenu::presetName (file));

    // What was left out, by reason; the box names the files of the most serious one.
    juce::StringArray notWritten, notPresets, notLoaded;
    for (const auto& file : chosen)
    {
        if (file.getFullPathName().isEmpty() || ! file.exists())
            continue;

        // Already one of ours: loaded where it lies, nothing copied.
        if (file.isAChildOf (presets.getFactoryFolder()) || file.isAChildOf (presets.getUserFolder()))
        {
            // Each such file is loaded in turn, so with several chosen, the last one that loads
            // stays active.
            if (! processor.loadPreset (file, true, true))
                notLoaded.add (PresetMenu::presetName (file));
            continue;
        }

        // Only a file that reads as a preset is copied, and the copy holds exactly the bytes that were read.
        juce::MemoryBlock bytes;
        // parsePreset checks the bytes already in memory, so what passes is exactly what
        // copyIntoUserFolder writes.
        if (! stateblock::readBytes (file, bytes) || processor.parsePreset (bytes) == nullptr)
        {
            logToConsole (1, "Preset not imported: %s is not a preset file", file.getFullPathName().toRawUTF8());
            notPresets.add (PresetMenu::presetName (file));
            continue;
        }

        const auto copy = presetfiles::copyIntoUserFolder (file, bytes, takenNames, presets);
        if (copy == juce::File())
        {
            logToConsole (1, "Preset not imported: could not write a copy of %s", file.getFullPathName().toRawUTF8());
            notWritten.add (PresetMenu::presetName (file));
        }
        else if (chosen.size() == 1 && ! processor.loadPreset (copy, true, true))
            notLoaded.add (PresetMenu::presetName (copy));
    }

    // The menu is rebuilt once, after all files, and the box then goes back to the active preset,
    // which a load above may have changed.
    rebuildPresetMenu();
    showActivePresetAgain();

    // Only one reason is reported: write failures first, then files that are not presets, then
    // failed loads.
    if (! notWritten.isEmpty())
        confirmBox.tell (couldNotImportText, namesOf (notWritten), {}, {});
    else if (! notPresets.isEmpty())
        confirmBox.tell (notPresets.size() == 1 ? "NOT A PRESET" : "NOT PRESETS", namesOf (notPresets), {}, {});
    else if (! notLoaded.isEmpty())
        confirmBox.tell (couldNotLoadText, namesOf (notLoaded), {}, {});
}

void TopBarComponent::openUserGuide()
{
    // Written beside the user's files on first use and opened from there: no network needed.
    const auto guide = userguide::install (processor.dataFolder);
    // An empty File from install gives an empty URL, which leads to the message box instead of the
    // browser.
    userGuideUrl = guide == juce::File() ? juce::URL() : juce::URL (guide);
    if (! userGuideUrl.isEmpty())
        launchInBrowser (userGuideUrl);
    else // a full disk, a read-only folder: said where it was asked, the log line says where
        confirmBox.tell ("COULD NOT WRITE THE USER GUIDE", {}, {}, [] {});
}

void TopBarComponent::cycleInputMode()
{
    // Clamped, then stepped 0, 1, 2, 0; a stored 7 is clamped to 2 and becomes 0.
    processor.inputMode = (juce::jlimit (0, 2, processor.inputMode.load()) + 1) % 3;
    showInputMode();
}

//==============================================================================
void TopBarComponent::showDynamicControlState()
{
    auto& parameters = processor.parameters;
    bool analyserActive = false;
    // Any one analyser switch that is on makes the analyser count as active.
    for (const auto* id : ParamId::isDynOn)
        if (auto* value = parameters.getRawParameterValue (id))
            analyserActive = analyserActive || value->load() != 0.0f;

    auto dynamicColour = textColour;
    if (analyserActive)
    {
        const auto* on = parameters.getRawParameterValue (ParamId::isDynControlOn);
        // Analysers on with the master switch on show the accent colour, with it off the overdrive
        // colour; with no analyser on the button keeps the text colour.
        dynamicColour = on != nullptr && on->load() != 0.0f ? accentColour : overdriveColour;
    }
    dynamicControlButton.setColour (juce::TextButton::textColourOffId, dynamicColour);
    dynamicControlButton.setColour (juce::TextButton::textColourOnId, dynamicColour.darker (0.05f));
}

void TopBarComponent::showInputMode()
{
    // Clamped so that an out-of-range shared value never indexes past the three glyphs and
    // tooltips.
    const int mode = juce::jlimit (0, 2, processor.inputMode.load());
    inputModeButton.setButtonText (inputModeGlyphs[mode]);
    inputModeButton.setTooltip (inputModeTooltips[mode]);
}

void TopBarComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    // Every bound is a fraction of the bar's size, so the layout scales with the editor.
    productLabel.setBounds (0, 0, (int) (w * 0.1904), h);
    // The name keeps clear of the editor's margin, where it would show beside the pop-up panels.
    const int margin = (int) (w * 0.011538);
    productLabel.setBorderSize ({ 1, margin, 1, margin });
    productFont.setHeight ((float) h * 0.6f);
    // The font starts at 60% of the height, and fitFont gets the label width inside both margins.
    productFont = fitFont (productFont, { productLabel.getText() }, (float) (productLabel.getWidth() - 2 * margin));
    productLabel.setFont (productFont);

    const int s = (int) (h * 0.3061);
    const int bw = (int) (w * 0.16);
    // The preset box is centred and the buttons are laid out outward from its edges; with w 1000
    // and h 98, s is 29, the box is 160 wide at x 420, and Previous sits at 420 - 6 - 29 = 385.
    const int x0 = (int) ((w - bw) * 0.5);
    const int y = (int) ((h - s) * 0.5);
    presetBox.setBounds (x0, y, bw, s);

    const int bigGap = (int) (w * 0.012), smallGap = (int) (bigGap * 0.5);
    previousButton.setBounds (x0 - smallGap - s, y, s, s);
    saveButton.setBounds (previousButton.getX() - bigGap - s, y, s, s);
    saveAsButton.setBounds (saveButton.getX() - bigGap - s, y, s, s);

    nextButton.setBounds (x0 + bw + smallGap, y, s, s);
    deleteButton.setBounds (nextButton.getX() + s + bigGap, y, s, s);
    importButton.setBounds (deleteButton.getX() + s + bigGap, y, s, s);
    exportButton.setBounds (importButton.getBounds());

    // m is a third of the height left after two button heights, and the top row sits m from the
    // top and right edges; with h 98 and s 29, m is 13.
    const int m = (h - 2 * s) / 3;
    userManualButton.setBounds (w - m - s, m, s, s);
    int x = userManualButton.getX();
    // Laid out right to left from the manual button; the settings button takes a slot only in
    // standalone, shifting the rest to the left.
    if (processor.isRunningStandalone())
    {
        audioSettingsButton.setBounds (x - m - s, m, s, s);
        x = audioSettingsButton.getX();
    }
    inputModeButton.setBounds (x - m - s, m, s, s);
    dynamicControlButton.setBounds (inputModeButton.getX() - m - s, m, s, s);

    const int u = dynamicControlButton.getBottom();
    // The stage button runs from the dynamic-control button to the manual button's right edge, in
    // the middle 60% of the space below the top row.
    stageModeButton.setBounds (dynamicControlButton.getX(), (int) ((h - u) * 0.2 + u),
                               userManualButton.getRight() - dynamicControlButton.getX(), (int) ((h - u) * 0.6));

    // The overlays cover the whole bar.
    confirmBox.setBounds (getLocalBounds());
    saveAsBox.setBounds (getLocalBounds());
}
