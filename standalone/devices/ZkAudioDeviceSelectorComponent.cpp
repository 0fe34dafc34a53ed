/*
 * Builds the device page: the driver chooser, or a label naming the only driver, then a
 * ZkAudioDeviceSettingsPanel for the current driver that covers the whole page, and the MIDI input
 * list in the right column. The page listens to the device manager, and every change notice runs
 * updateAllControls. That call rebuilds the settings panel only when the driver type differs from
 * the one the panel was made for, refreshes the MIDI list and lays everything out again. The
 * nested list reads and toggles MIDI inputs through three replaceable function objects, which by
 * default call the device manager.
 */
#include "standalone/devices/ZkAudioDeviceSelectorComponent.h"

#include "editor/look/GuiConstants.h"
#include "standalone/devices/DeviceListLook.h"
#include "standalone/devices/ZkAudioDeviceSettingsPanel.h"

using namespace gui;

//==============================================================================
ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::ZkMidiInputSelectorComponentListBox (
    juce::AudioDeviceManager& dm, const juce::String& message)
    : juce::ListBox ({}, nullptr)
    , deviceManager (dm)
    , noItemsMessage (message)
{
    availableDevices = [] { return juce::MidiInput::getAvailableDevices(); };
    // The defaults capture the device manager by reference, so it must outlive the list.
    isDeviceEnabled = [&dm] (const juce::String& id) { return dm.isMidiInputDeviceEnabled (id); };
    setDeviceEnabled = [&dm] (const juce::String& id, bool on) { dm.setMidiInputDeviceEnabled (id, on); };
    // Items are filled before setModel, so the first row count the list asks for is already right.
    updateDevices();
    setModel (this);
    devicelist::styleList (*this, lookAndFeel);
}

ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::~ZkMidiInputSelectorComponentListBox()
{
    // The member look is destroyed before the ListBox base, so the base must stop pointing at it
    // here.
    setLookAndFeel (nullptr);
}

void ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::updateDevices()
{
    // The whole list is replaced. Enablement is not stored; it is asked of isDeviceEnabled each
    // time a row is painted.
    items = availableDevices();
    updateContent();
    repaint();
}

void ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::paintListBoxItem (int row, juce::Graphics& g,
                                                                                            int width, int height, bool)
{
    // The list can ask for rows past the end when it is taller than its items; those rows stay
    // blank.
    if (juce::isPositiveAndBelow (row, items.size()))
        devicelist::paintRow (g, *this, items[row].name, width, height, isDeviceEnabled (items[row].identifier));
}

void ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::listBoxItemClicked (int row,
                                                                                              const juce::MouseEvent& e)
{
    selectRow (row);
    // Only a click inside the tick column, with x below one row height, toggles the device; a
    // click on the name just selects the row.
    if (e.x < getRowHeight())
        flipEnablement (row);
}

void ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::listBoxItemDoubleClicked (
    int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);
    // The row height serves as the font height, so the message scales with the panel.
    if (items.isEmpty())
        devicelist::paintEmptyMessage (g, *this, noItemsMessage, (float) getRowHeight());
}

void ZkAudioDeviceSelectorComponent::ZkMidiInputSelectorComponentListBox::flipEnablement (int row)
{
    // Out-of-range rows, such as -1, do nothing.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    const auto& id = items[row].identifier;
    // The state is read back from the source rather than cached, so the toggle is right even if
    // something else changed it.
    setDeviceEnabled (id, ! isDeviceEnabled (id));
    // Only this row's tick changed, so only this row is repainted.
    repaintRow (row);
}

//==============================================================================
ZkAudioDeviceSelectorComponent::ZkAudioDeviceSelectorComponent (juce::AudioDeviceManager& dm, int minInputs,
                                                                int maxInputs, int minOutputs, int maxOutputs, bool,
                                                                bool, bool stereoPairs, bool, HeadphoneEq* eq)
    : deviceManager (dm)
    , headphoneEq (eq)
    , minOutputChannels (minOutputs)
    , maxOutputChannels (maxOutputs)
    , minInputChannels (minInputs)
    , maxInputChannels (maxInputs)
    , showChannelsAsStereoPairs (stereoPairs)
{
    // The driver chooser's pop-up menus use the base colour, a little brighter for the highlighted
    // item.
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, baseColour);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, baseColour.brighter (0.1f));

    const auto& types = deviceManager.getAvailableDeviceTypes();
    // A chooser is made only when more than one driver type exists; otherwise driverNameLabel
    // shows the name.
    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();
        for (int i = 0; i < types.size(); ++i)
            if (types[i]->getTypeName().isNotEmpty())
                deviceTypeDropDown->addItem (types[i]->getTypeName(), i + 1);
        deviceTypeDropDown->setLookAndFeel (&lookAndFeel);
        deviceTypeDropDown->setJustificationType (juce::Justification::centred);
        deviceTypeDropDown->setWantsKeyboardFocus (false);
        deviceTypeDropDown->setComponentID ("setcb");
        deviceTypeDropDown->onChange = [this] { changeDriver(); };
    }

    // With a single driver its name stands where the chooser would be.
    driverNameLabel.setName ("driver name");
    driverNameLabel.setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);
    for (auto* label : labels)
    {
        // The driver name is centred where the chooser would sit; the headings are left-aligned.
        label->setJustificationType (label == &driverNameLabel ? juce::Justification::centred
                                                               : juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (label);
    }

    // The list must exist before updateAllControls runs, so that the call refreshes it.
    midiInputsList = std::make_unique<ZkMidiInputSelectorComponentListBox> (deviceManager,
                                                                            "(" + TRANS ("No MIDI inputs available")
                                                                                + ")");

    deviceManager.addChangeListener (this);
    updateAllControls();

    // The settings panel is inserted at z-order 0, behind everything else. The chooser and the
    // list added here therefore stay on top of it, although it covers the whole page.
    if (deviceTypeDropDown != nullptr)
        addAndMakeVisible (*deviceTypeDropDown);
    addAndMakeVisible (*midiInputsList);
}

ZkAudioDeviceSelectorComponent::~ZkAudioDeviceSelectorComponent()
{
    // Change notices are stopped first, so none reaches the page while its children are torn down.
    deviceManager.removeChangeListener (this);
    midiInputsList.reset();
    audioDeviceSettingsComp.reset();
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setLookAndFeel (nullptr);
}

void ZkAudioDeviceSelectorComponent::updateAllControls()
{
    const auto currentType = deviceManager.getCurrentAudioDeviceType();
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (currentType, juce::dontSendNotification);
    driverNameLabel.setText (currentType, juce::dontSendNotification);

    // A settings panel belongs to one driver type. It is rebuilt when the type changes and kept
    // otherwise, because it refreshes itself from its own change notices.
    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != currentType)
    {
        audioDeviceSettingsCompType = currentType;
        audioDeviceSettingsComp.reset();

        const auto& types = deviceManager.getAvailableDeviceTypes();
        // Without a chooser, the only driver is at index 0. With one, the selected id minus one is
        // the table index. No selection gives -1, for which types[] yields nullptr, so no panel is
        // made.
        const auto index = deviceTypeDropDown != nullptr ? deviceTypeDropDown->getSelectedId() - 1 : 0;
        if (auto* type = types[index])
        {
            const ZkAudioDeviceSettingsPanel::DeviceSetupDetails setup { &deviceManager,    minInputChannels,
                                                                         maxInputChannels,  minOutputChannels,
                                                                         maxOutputChannels, showChannelsAsStereoPairs };
            // The panel gets this page as its parent, and through it reads headphoneEq.
            audioDeviceSettingsComp = std::make_unique<ZkAudioDeviceSettingsPanel> (*type, setup, *this);
            addAndMakeVisible (*audioDeviceSettingsComp, 0);
        }
    }

    if (midiInputsList != nullptr)
        midiInputsList->updateDevices();

    // Lays out a panel that may have just been made.
    resized();
}

void ZkAudioDeviceSelectorComponent::changeDriver()
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    // An id that maps to no type changes nothing.
    if (auto* type = types[deviceTypeDropDown->getSelectedId() - 1])
    {
        // The old panel is dropped before the switch, so no panel built for the old type remains
        // once the new type is current.
        audioDeviceSettingsComp.reset();
        // The second argument marks the switch as the user's chosen device. The change notice that
        // follows runs updateAllControls again.
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        updateAllControls();
    }
}

void ZkAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void ZkAudioDeviceSelectorComponent::resized()
{
    const devicelist::Grid grid (getLocalBounds());
    // The chooser and the name label take the right half of the left column, beside the driver
    // heading.
    const auto half = (int) (0.5f * (float) grid.column);

    driverLabel.setBounds (grid.margin, 0, grid.column, grid.row);
    driverNameLabel.setBounds (grid.margin + grid.column - half, 0, half, grid.row);
    // The MIDI heading starts halfway down the page in the right column.
    midiInputLabel.setBounds (grid.rightColumnX(), (int) (0.5f * (float) grid.height), grid.column, grid.row);
    for (auto* label : labels)
        devicelist::setLabelFont (*label, grid.labelFont());

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (driverNameLabel.getBounds());
        // The chooser takes the label's place, so the label is hidden.
        driverNameLabel.setVisible (false);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        audioDeviceSettingsComp->resized();
        // The panel covers the whole page and uses the same grid, so its columns line up with this
        // page's.
        audioDeviceSettingsComp->setBounds (getLocalBounds());
    }

    // For a 1000 by 600 page: column 450, margin 33, gap 19, row 42. The MIDI heading is at x 517,
    // y 300, with its bottom at 342. The list panel then starts at y 361 and is 300 - 84 - 57 =
    // 159 pixels tall.
    midiArea = { (float) midiInputLabel.getX(), (float) (midiInputLabel.getBottom() + grid.gap), (float) grid.column,
                 0.5f * (float) grid.height - 2.0f * (float) grid.row - 3.0f * (float) grid.gap };
    // paint draws from midiArea, which may have just moved.
    repaint();

    if (midiInputsList != nullptr)
        devicelist::placeList (*midiInputsList, midiArea);
}

void ZkAudioDeviceSelectorComponent::paint (juce::Graphics& g)
{
    // Only the rounded panel is painted here; the list inside it is inset by 5 pixels.
    devicelist::paintListArea (g, midiArea, getHeight());
}
