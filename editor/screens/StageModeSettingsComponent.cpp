/*
 * Runs the stage-mode bindings overlay: a table whose rows are the stage commands, showing name,
 * OSC message, MIDI message and a learn cell, with this component as the table's own model. Learn
 * state lives in the processor (midiLearnIndex, unsavedLearnAction); clicks only set those values
 * and repaint, and each paint reads them back through getCellText. Under the table, a line shows
 * the OSC port and the address to reach this machine at; StageModeComponent refreshes it each time
 * it opens the overlay. The close button only hides the overlay.
 */
#include "editor/screens/StageModeSettingsComponent.h"

#include "editor/look/GuiConstants.h"

namespace
{
// In the learn column, which is too narrow for the longer text the other places use.
const char* const notSavedText = "NOT SAVED";
} // namespace

StageModeSettingsComponent::StageModeSettingsComponent (ZkPluginAudioProcessor& p)
    : processor (p)
    , table ({}, this)
{
    oscAddressLabel.setJustificationType (juce::Justification::centred);
    oscAddressLabel.setColour (juce::Label::textColourId, gui::textColour);
    oscAddressLabel.setEditable (false, false, false);
    addAndMakeVisible (oscAddressLabel);

    closeButton.setButtonText (gui::IconGlyphs::deleteIcon);
    closeButton.setLookAndFeel (&lookAndFeel);
    closeButton.setColour (juce::TextButton::textColourOnId, gui::textColour.darker (0.05f));
    closeButton.setColour (juce::TextButton::textColourOffId, gui::textColour);
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setTooltip ("Close");
    closeButton.setComponentID ("icn");
    // Closing repaints the parent first so the screen beneath is redrawn.
    closeButton.onClick = [this]
    {
        if (auto* parent = getParentComponent())
            parent->repaint();
        setVisible (false);
    };
    addAndMakeVisible (closeButton);

    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, gui::textColour);
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, gui::transparentColour);
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, gui::transparentColour);
    lookAndFeel.setColour (juce::ListBox::backgroundColourId, gui::transparentColour);
    // Set on the component itself, the look-and-feel reaches its children that have none of their
    // own.
    setLookAndFeel (&lookAndFeel);

    table.setLookAndFeel (&lookAndFeel);
    auto& header = table.getHeader();
    // Each column gets a placeholder width of 100, which resized replaces. With only the visible
    // flag, columns cannot be resized, dragged or sorted.
    for (auto [id, title] : { std::pair { nameColumn, "Command Name" }, std::pair { oscColumn, "OSC" },
                              std::pair { midiColumn, "MIDI MSG" }, std::pair { learnColumn, "" } })
        header.addColumn (title, id, 100, 0, -1, juce::TableHeaderComponent::visible);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, gui::transparentColour);
    header.setColour (juce::TableHeaderComponent::highlightColourId, gui::transparentColour);
    header.setColour (juce::TableHeaderComponent::outlineColourId, gui::textColour);
    header.setColour (juce::TableHeaderComponent::textColourId, gui::textColour);
    addAndMakeVisible (table);
}

StageModeSettingsComponent::~StageModeSettingsComponent()
{
    table.setLookAndFeel (nullptr);
    closeButton.setLookAndFeel (nullptr);
    // The look-and-feel set on the table, the button and the component is cleared here before the
    // member that owns it goes away.
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::String StageModeSettingsComponent::getCellText (int row, int columnId) const
{
    switch (columnId)
    {
        case nameColumn:
            return processor.stageActionNames[row]; // empty beyond the list
        case oscColumn:
            return processor.stageOscMessages[row];
        case midiColumn:
            // The MIDI map is indexed only within its actions, so other rows show nothing.
            return juce::isPositiveAndBelow (row, StageMidiMap::numActions)
                       ? processor.stageMidiMap.getMessageText (row, false)
                       : juce::String();
        case learnColumn:
            // Learning takes precedence: a row that is learning shows "LEARNING" even if it also
            // carries the unsaved mark.
            if (row == processor.midiLearnIndex)
                return "LEARNING";
            return row == processor.unsavedLearnAction ? notSavedText : "LEARN";
        default:
            return {};
    }
}

juce::String StageModeSettingsComponent::makeOscAddressLine (const juce::Array<juce::IPAddress>& machineAddresses)
{
    const auto loopback = juce::IPAddress::local();
    juce::String firstOther;
    // The first IPv4 address that is not the loopback becomes the fallback.
    for (const auto& address : machineAddresses)
        if (address != loopback && ! address.isIPv6)
        {
            firstOther = address.toString();
            break;
        }

    // A home network's address is the one a controller on the same network reaches; without one, any
    // other address of this machine beats showing none.
    auto shown = firstOther;
    // A later IPv4 address containing "192" replaces a first one without it. With no usable
    // address at all, the line shows an empty address before the port.
    if (! shown.contains ("192"))
        for (const auto& address : machineAddresses)
            if (! address.isIPv6 && address.toString().contains ("192"))
            {
                shown = address.toString();
                break;
            }

    return "OSC Address: " + shown + "::" + juce::String (ZkPluginAudioProcessor::stageOscPort);
}

juce::String StageModeSettingsComponent::currentOscAddressLine() const
{
    // Without an open port, no address is worth showing.
    if (! processor.isOscConnected())
        return "OSC port " + juce::String (ZkPluginAudioProcessor::stageOscPort) + " could not be opened";
    return makeOscAddressLine (juce::IPAddress::getAllAddresses (false));
}

//==============================================================================
int StageModeSettingsComponent::getNumRows()
{
    return numRows;
}

void StageModeSettingsComponent::paintRowBackground (juce::Graphics& g, int, int width, int height, bool)
{
    // The rows stay transparent, so paint's base-colour rectangle shows through behind the table.
    g.setColour (gui::transparentColour);
    g.fillRect (0, 0, width, height);
}

StageModeSettingsComponent::CellText StageModeSettingsComponent::layoutCell (int row, int columnId, int width,
                                                                             int height) const
{
    const auto text = getCellText (row, columnId);
    // The text height is 70% of the row height, and only the "NOT SAVED" mark is drawn in the
    // warning colour.
    CellText cell { text,
                    juce::Font ((float) (height * 0.7)),
                    { 0, 0, width, height },
                    juce::Justification::centred,
                    text == notSavedText ? gui::warningTextColour : gui::textColour };
    if (columnId == oscColumn || columnId == midiColumn)
    {
        // The MIDI column's widest text names its kind, "NOTE OFF 127": its indent leaves room for that.
        const int indent = (int) (width * (columnId == oscColumn ? 0.15 : 0.3));
        cell.area = { indent, 0, width - indent, height };
        cell.justification = juce::Justification::centredLeft;
    }
    return cell;
}

void StageModeSettingsComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto cell = layoutCell (row, columnId, width, height);
    g.setFont (cell.font);
    g.setColour (cell.colour);
    // The text is held to one line, shrunk or cut off rather than wrapped.
    g.drawFittedText (cell.text, cell.area, cell.justification, 1);
}

void StageModeSettingsComponent::cellClicked (int row, int columnId, const juce::MouseEvent&)
{
    // Any click clears the unsaved mark, so "NOT SAVED" lasts only until the next click in the
    // table.
    if (processor.unsavedLearnAction >= 0)
    {
        processor.unsavedLearnAction = -1;
        table.repaint();
    }

    if (columnId != learnColumn)
        return;

    // A second click on the learning row cancels learning; a click on another row moves it there.
    processor.midiLearnIndex = processor.midiLearnIndex == row ? -1 : row;
    table.repaint();
}

//==============================================================================
void StageModeSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour (gui::panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    g.setColour (gui::baseColour);
    g.fillRoundedRectangle (table.getBounds().toFloat(), cornerSize);
}

// With w = 1000 and h = 600, the close button is 30 pixels square at 15, and the table is 800 ×
// 480 at (100, 49). Its columns are 304, 224, 160 and 102 wide, the header is 57 high and rows are
// 38.
void StageModeSettingsComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    cornerSize = (float) (w * 0.01181);

    const int d = (int) (w * 0.03);
    const int e = (int) (d * 0.5);
    closeButton.setBounds (e, e, d, d);

    const int top = (int) ((e + d) * 1.1);
    const int tw = (int) (w * 0.8);
    const int th = (int) (h * 0.8);
    const int tx = (int) ((w - tw) * 0.5);
    table.setBounds (tx, top, tw, th);

    auto& header = table.getHeader();
    const int nameWidth = (int) (tw * 0.38);
    const int oscWidth = (int) (tw * 0.28);
    const int midiWidth = (int) (tw * 0.2);
    header.setColumnWidth (nameColumn, nameWidth);
    header.setColumnWidth (oscColumn, oscWidth);
    header.setColumnWidth (midiColumn, midiWidth);
    header.setColumnWidth (learnColumn, tw - midiWidth - oscWidth - nameWidth - 10);
    table.setHeaderHeight ((int) (th * 0.12));
    // jmax keeps the row height at least 1 even when the overlay is tiny.
    table.setRowHeight (juce::jmax (1, (int) (th * 0.08)));

    const int b = top + th;
    // The address line fills what lies below the table: 71 pixels in the example above, with a
    // 35.5-point font.
    oscAddressLabel.setBounds (0, b, w, h - b);
    oscAddressLabel.setFont (juce::Font ((float) ((h - b) * 0.5)));
}
