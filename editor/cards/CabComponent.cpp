/*
 * Runs the cabinet card: a box listing the impulse-response files found under the processor's IR
 * folder, arrows that step through them, a menu that imports responses or deletes the current one
 * or its folder, and a cabinet glyph painted in the card. irList turns the folder scan into box
 * items and maps ids to files and back; choosing an item hands its file to processor.cabinet, and
 * the cabinet's change callback brings the box back to the response in use without sending it
 * again. Deletions wait for confirmBox, and imports run through importer, whose finished callback
 * reports the outcome and refreshes the list. Power changes recolour the box, buttons and glyph.
 */
#include "editor/cards/CabComponent.h"

#include "dsp/common/ParameterIds.h"
#include "editor/files/FileListing.h"
#include "editor/look/GuiConstants.h"
#include "processor/Log.h"
#include "processor/ZkPluginAudioProcessor.h"

using namespace gui;

CabComponent::CabComponent (ZkPluginAudioProcessor& p)
    : CardComponent (p)
    , irFolder (p.irFolder)
    , iconFont (iconTypeface())
    , cabGlyph (IconGlyphs::cab)
{
    setTitle ("CAB IR");
    setModuleColour (accentColour);

    manageButton.setButtonText (IconGlyphs::irMenu);
    previousButton.setButtonText (IconGlyphs::prev);
    nextButton.setButtonText (IconGlyphs::next);
    // Each button in buttons gets the shared look-and-feel, takes no keyboard focus and gets the
    // tooltip at its index in buttonTooltips.
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setLookAndFeel (&lookAndFeel);
        buttons[i]->setWantsKeyboardFocus (false);
        buttons[i]->setComponentID ("s_icn");
        buttons[i]->setTooltip (buttonTooltips[(int) i]);
        addAndMakeVisible (buttons[i]);
    }
    previousButton.onClick = [this] { stepIr (-1); };
    nextButton.onClick = [this] { stepIr (+1); };
    manageButton.onClick = [this] { showManageMenu(); };

    // The list is filled and the current response selected before the box gets its listener.
    rebuildIrList();
    selectCurrentIr();

    irBox.setLookAndFeel (&lookAndFeel);
    irBox.setJustificationType (juce::Justification::centred);
    irBox.setWantsKeyboardFocus (false);
    irBox.setComponentID ("cabcb");
    irBox.addListener (this);

    // The box follows responses chosen elsewhere (preset loads, state restores) without echoing them back.
    processor.cabinet.onImpulseResponseChanged = [safeThis = juce::Component::SafePointer<CabComponent> (this)]
    {
        // The SafePointer turns a call arriving after the card is gone into nothing; the
        // destructor also swaps in an empty callback.
        if (safeThis != nullptr)
            safeThis->selectCurrentIr();
    };
    addAndMakeVisible (irBox);

    // lookAndFeel colours the box's own drop-down, whose text colour showPowerState changes;
    // popupLookAndFeel gives the manage menu fixed text colours, so that menu reads the same
    // whether the card is on or off.
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, baseColour);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, baseColour.brighter (0.1f));
    popupLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, baseColour);
    popupLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, baseColour.brighter (0.1f));
    popupLookAndFeel.setColour (juce::PopupMenu::textColourId, textColour);
    popupLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, textColour.brighter (0.1f));

    manageMenu.addItem (importItem, "Import IRs");
    manageMenu.addItem (deleteIrItem, "Delete IR");
    manageMenu.addItem (deleteFolderItem, "Delete Folder");
    manageMenu.setLookAndFeel (&popupLookAndFeel);

    setPowerParameter (ParamId::isCabOn);

    // Hidden until ask or tell shows it; resized stretches it over the whole card.
    addChildComponent (confirmBox);
    importer.setOnFinished ([this] (const juce::File& chosen, const irfiles::ImportResult& result)
                            { importFinished (chosen, result); });
}

CabComponent::~CabComponent()
{
    // Replaced rather than left, so the cabinet keeps no callback that refers to this card.
    processor.cabinet.onImpulseResponseChanged = [] {};
    irBox.setLookAndFeel (nullptr);
    for (auto* button : buttons)
        button->setLookAndFeel (nullptr);
    manageMenu.setLookAndFeel (nullptr);
}

//==============================================================================
void CabComponent::rebuildIrList()
{
    irList.scan (irFolder);
    irList.fill (irBox);
}

int CabComponent::findCurrentIrId() const
{
    return irList.findId (processor.cabinet.getImpulseResponseFile());
}

void CabComponent::selectCurrentIr()
{
    const int id = findCurrentIrId();
    // Applies only a real change, and without notification, so comboBoxChanged does not hand the
    // same file back to the cabinet.
    if (id != irBox.getSelectedId())
        irBox.setSelectedId (id, juce::dontSendNotification);
}

void CabComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &irBox)
        return;

    // No selection (a response outside the list) never falls back to the default by itself.
    const auto file = irList.getFile (irBox.getSelectedId());
    if (file != juce::File())
        processor.cabinet.setImpulseResponseFile (file);
}

void CabComponent::stepIr (int delta)
{
    // A response the cabinet would refuse is passed over; handed to it, the cabinet would keep the one playing
    // and the box would jump back there, so nothing after it could be reached with the arrows.
    int id = irBox.getSelectedId();
    // At most one try per item: if every response is refused, the loop ends with the selection
    // unchanged, and an empty list does nothing.
    for (int tries = 0; tries < irList.getNumItems(); ++tries)
    {
        id = irList.step (id, delta);
        const auto file = irList.getFile (id);
        const auto fault = processor.cabinet.findFault (file);
        if (fault.isEmpty())
        {
            // Asynchronous, so the response loads later through comboBoxChanged.
            irBox.setSelectedId (id, juce::sendNotificationAsync);
            return;
        }

        // Each refused path is logged once for the card's lifetime, however often the arrows pass
        // it.
        if (! reportedUnusable.contains (file.getFullPathName()))
        {
            reportedUnusable.add (file.getFullPathName());
            logToConsole (1, "Impulse response %s skipped: %s", file.getFullPathName().toRawUTF8(), fault.toRawUTF8());
        }
    }
}

void CabComponent::deleteCurrentIr (bool wholeFolder)
{
    auto& cabinet = processor.cabinet;
    const auto current = cabinet.getImpulseResponseFile();
    // irfiles decides what may be deleted; an empty File means nothing is deletable, and no
    // question is asked.
    const auto target = wholeFolder
                            ? irfiles::deletableFolder (current, irFolder)
                            : irfiles::deletableFile (current, cabinet.getDefaultImpulseResponseFile(), irFolder);
    if (target == juce::File())
        return;

    // The question names the file or folder taken now; a response chosen meanwhile does not change it.
    const auto what = wholeFolder ? juce::String ("FOLDER") : juce::String ("IR");
    // The title reads "DELETE IR" or "DELETE FOLDER", and the line below gives the target's name
    // without extension, in capitals.
    confirmBox.ask ("DELETE " + what, target.getFileNameWithoutExtension().toUpperCase(), "DELETE",
                    [this, target] { deleteConfirmed (target); });
}

void CabComponent::deleteConfirmed (const juce::File& target)
{
    // Checked again: the folder may have changed while the question was shown.
    if (filelisting::liesInside (target, irFolder))
    {
        // Folders go with all their contents, without following symbolic links; a file is deleted
        // on its own.
        if (target.isDirectory())
            target.deleteRecursively (false);
        else
            target.deleteFile();
    }

    // The default takes over from a response that is gone.
    auto& cabinet = processor.cabinet;
    if (! cabinet.getImpulseResponseFile().existsAsFile())
        cabinet.setImpulseResponseFile (cabinet.getDefaultImpulseResponseFile());
    // Runs whether or not anything was deleted, so the box matches the folder afterwards.
    rebuildIrList();
    selectCurrentIr();
}

//==============================================================================
void CabComponent::showManageMenu()
{
    // Opens downwards from a 1 by 1 area at the mouse pointer, inside this card, with items 18% of
    // the card's height: 18 pixels on a 100-pixel card.
    const auto options = juce::PopupMenu::Options()
                             .withTargetScreenArea (juce::Rectangle<int> (1, 1) + juce::Desktop::getMousePosition())
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                             .withParentComponent (this)
                             .withStandardItemHeight ((int) (0.18 * getHeight()));

    // The SafePointer drops the result if the card is deleted while the menu is open; a dismissed
    // menu gives 0, which menuItemChosen ignores.
    manageMenu.showMenuAsync (options,
                              [safeThis = juce::Component::SafePointer<CabComponent> (this)] (int result)
                              {
        if (safeThis != nullptr)
            safeThis->menuItemChosen (result);
    });
}

void CabComponent::menuItemChosen (int itemId)
{
    switch (itemId)
    {
        case importItem:
            showImportDialog();
            break;
        case deleteIrItem:
            deleteCurrentIr (false);
            break;
        case deleteFolderItem:
            deleteCurrentIr (true);
            break;
        default:
            break;
    }
}

void CabComponent::showImportDialog()
{
    const auto start = irfiles::importStartFolder (lastImportFolder);

#if JUCE_LINUX || JUCE_BSD
    // The native dialogs here cannot offer files and folders at once.
    constexpr bool useNativeDialog = false;
#else
    constexpr bool useNativeDialog = true;
#endif

    // Kept in a member because launchAsync needs the chooser alive until its callback runs; a new
    // dialog replaces the previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> ("Import IRs ...", start, "*.wav", useNativeDialog);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectDirectories,
                              [safeThis = juce::Component::SafePointer<CabComponent> (this)] (
                                  const juce::FileChooser& chooser)
                              {
        if (safeThis != nullptr)
            safeThis->importIr (chooser.getResult());
    });
}

void CabComponent::importIr (const juce::File& chosen)
{
    // A cancelled dialog's result reaches this check like any other choice; only what canImport
    // accepts goes on.
    if (! irfiles::canImport (chosen, irFolder))
        return;

    // Remembered so that importStartFolder can start the next dialog there: the chosen folder
    // itself, or the chosen file's folder.
    lastImportFolder = chosen.isDirectory() ? chosen.getFullPathName() : chosen.getParentDirectory().getFullPathName();
    // The copy runs in importer; importFinished receives its outcome through the callback set in
    // the constructor.
    importer.start (chosen);
}

void CabComponent::importFinished (const juce::File& chosen, const irfiles::ImportResult& result)
{
    const auto from = chosen.getFullPathName();
    // A failure keeps nothing; the refusals are still logged below before the method returns.
    if (result.failure.isNotEmpty())
    {
        logToConsole (2, "Import from %s stopped: %s; nothing of it was kept", from.toRawUTF8(),
                      result.failure.toRawUTF8());
        // Asked for on this card, so it says here that nothing came in.
        confirmBox.tell (gui::couldNotImportText, chosen.getFileName().toUpperCase(), {}, [] {});
    }

    // One line per refused file, up to a screenful; a folder of thousands ends with a count.
    constexpr int maxRefusalLines = 20;
    // Capped at 20 lines: 25 refusals give 20 lines and then "5 more files".
    for (int i = 0; i < juce::jmin (maxRefusalLines, result.refused.size()); ++i)
        logToConsole (1, "Not imported from %s: %s", from.toRawUTF8(), result.refused[i].toRawUTF8());
    if (result.refused.size() > maxRefusalLines)
        logToConsole (1, "Not imported from %s: %d more files", from.toRawUTF8(),
                      result.refused.size() - maxRefusalLines);

    if (result.failure.isNotEmpty())
        return;

    const auto others = result.numOtherEntries > 0
                            ? "; " + juce::String (result.numOtherEntries) + " other entries are no .wav files"
                            : juce::String();
    // Asked for on this card, so it also says here when anything was left out; the log says why.
    if (result.imported == juce::File())
    {
        // With nothing copied, the box reads "NO WAV FILE IN" when nothing was refused and
        // "REFUSED" when .wav files were there but none was accepted.
        logToConsole (1, "Nothing imported from %s: %s%s", from.toRawUTF8(),
                      result.refused.isEmpty() ? "no .wav file in it" : "no file in it is a response the cabinet can use",
                      others.toRawUTF8());
        confirmBox.tell (result.refused.isEmpty() ? "NO WAV FILE IN" : "REFUSED", chosen.getFileName().toUpperCase(),
                         {}, [] {});
        return;
    }
    // Entries that are not .wav files are only logged; the box speaks up here only when responses
    // were refused, giving the counts copied and refused.
    if (result.refused.size() > 0 || result.numOtherEntries > 0)
        logToConsole (1, "Imported %d impulse responses from %s; %d refused%s", result.numCopied, from.toRawUTF8(),
                      result.refused.size(), others.toRawUTF8());
    if (result.refused.size() > 0)
        confirmBox.tell ("IMPORTED " + juce::String (result.numCopied) + ", REFUSED "
                             + juce::String (result.refused.size()),
                         {}, {}, [] {});

    // The box is rebuilt to list the new files, so the response in use is selected again in the
    // new list.
    rebuildIrList();
    selectCurrentIr();
}

//==============================================================================
void CabComponent::showPowerState (bool on)
{
    // The base class goes first; the code after it recolours the box, its drop-down text, the
    // buttons and the glyph.
    CardComponent::showPowerState (on);

    irBox.setColour (juce::ComboBox::textColourId, on ? textColour : inactiveColour);
    // While off, plain drop-down items are grey, but the highlighted one keeps the text colour.
    lookAndFeel.setColour (juce::PopupMenu::textColourId, on ? textColour : inactiveColour);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, on ? textColour.brighter (0.1f) : textColour);

    const auto buttonColour = on ? textColour : baseColour;
    for (auto* button : buttons)
    {
        button->setColour (juce::TextButton::textColourOffId, buttonColour);
        button->setColour (juce::TextButton::textColourOnId, buttonColour.darker (0.05f));
    }
    // Stored for paint, which draws the glyph in this colour.
    cabGlyphColour = on ? moduleColour : baseColour;
}

void CabComponent::paint (juce::Graphics& g)
{
    g.setColour (cabGlyphColour);
    // The glyph's font height is 90% of its area's height, and the glyph is drawn on one line.
    g.setFont (iconFont.withHeight ((float) cabGlyphArea.getHeight() * 0.9f));
    g.drawFittedText (cabGlyph, cabGlyphArea, juce::Justification::centred, 1);
}

void CabComponent::resized()
{
    // The base lays out first; the manage button takes a square as high as the title in the
    // top-left corner.
    CardComponent::resized();

    const float w = (float) getWidth(), h = (float) getHeight();
    const int t = titleLabel.getHeight();
    manageButton.setBounds (0, 0, t, t);

    // The box is 95% of the width, centred, and 20% of the height, with its bottom at 98%: on a
    // 200 by 100 card it sits at x 5, y 78, 190 by 20.
    irBox.setBounds ((int) ((w - 0.95f * w) * 0.5f), (int) (0.98f * h - 0.2f * h), (int) (0.95f * w), (int) (0.2f * h));

    const float s = 0.5f * h;
    // The glyph square's side is half the card's height, and the square is centred across: on 200
    // by 100 it is 50 by 50 at x 75, y 27.
    cabGlyphArea = { (int) ((w - s) * 0.5f), (int) ((0.78f * h - s) * 0.98f), (int) s, (int) s };

    // Each arrow is as tall as the glyph and 80% as wide as the space beside it: on 200 by 100, b
    // = 60, so Previous spans x 0 to 60 and Next 140 to 200, leaving 15 pixels on either side of
    // the glyph.
    const float b = (w - s) * 0.5f * 0.8f;
    previousButton.setBounds (0, cabGlyphArea.getY(), (int) b, (int) s);
    nextButton.setBounds ((int) (w - b), cabGlyphArea.getY(), (int) b, (int) s);

    confirmBox.setBounds (getLocalBounds());
}
