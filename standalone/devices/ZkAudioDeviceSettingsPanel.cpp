/*
 * Builds the driver-specific part of the device page: device choosers, input and output channel
 * lists, sample-rate and buffer-size choosers, the headphone-model chooser, and the control-panel
 * and reset buttons. All of them sit on the same grid as the page, so the two overlay. Choosers
 * write through updateConfig and applySetup, which go back to the previous setup when a new one
 * fails. The channel lists flip bits in the setup's channel masks, within the minimum and maximum
 * counts. The panel listens to the device manager, and each change notice runs updateAllControls,
 * which creates, refills or removes controls to match the current device.
 */
#include "standalone/devices/ZkAudioDeviceSettingsPanel.h"

#include "dsp/headphones/HeadphoneEq.h"
#include "editor/look/GuiConstants.h"
#include "standalone/devices/DeviceListLook.h"
#include "standalone/devices/ZkAudioDeviceSelectorComponent.h"

#include <cfloat>
#include <cmath>

using namespace gui;

namespace
{
// The text colour of a pressed button.
const juce::Colour pressedTextColour = textColour.darker (0.05f);

bool isPowerOfTwo (int x)
{
    // A power of two has a whole-number base-2 log, so floor and ceil agree. 256 gives 8 and 8;
    // 384 gives about 8.58, so 8 and 9.
    const auto l = std::log2 ((float) x);
    return juce::approximatelyEqual (std::floor (l), std::ceil (l));
}
} // namespace

//==============================================================================
ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const DeviceSetupDetails& details,
                                                                            BoxType t, const juce::String& message)
    : juce::ListBox ({}, nullptr)
    , setup (details)
    , boxType (t)
    , noItemsMessage (message)
{
    // Items exist before setModel, so the first row count is already right.
    refresh();
    setModel (this);
    devicelist::styleList (*this, lookAndFeel);
}

ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::~ChannelSelectorListBox()
{
    // The member look dies before the ListBox base, so the base must let go of it first.
    setLookAndFeel (nullptr);
}

void ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    // The list is cleared first, so with no open device it stays empty and shows its message.
    items.clear();
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        const auto names = boxType == audioInputType ? device->getInputChannelNames() : device->getOutputChannelNames();
        if (! setup.useStereoPairs)
            items = names;
        else
            for (int i = 0; i < names.size(); i += 2)
            {
                const auto first = names[i];
                // With an odd count, the last channel gets a row of its own.
                if (i + 1 >= names.size())
                {
                    items.add (first.trim());
                    break;
                }
                const auto second = names[i + 1];
                int length = 0;
                // Counts the characters that the two names share from the start, ignoring case.
                while (length < first.length() && length < second.length()
                       && juce::CharacterFunctions::toLowerCase (first[length])
                              == juce::CharacterFunctions::toLowerCase (second[length]))
                    ++length;
                // Cut the common start back to end at a space.
                while (length > 0 && first[length - 1] != ' ')
                    --length;
                // "Output 1" and "Output 2" share "Output " (7 characters), giving "Output 1 + 2".
                // "In 1L" and "In 1R" share "In 1", which is cut back to "In ", giving "In 1L +
                // 1R". "Left" and "Right" share nothing, giving "Left + Right".
                items.add (first.trim() + " + " + second.substring (length).trim());
            }
    }
    updateContent();
    repaint();
}

bool ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::isRowActive (int row) const
{
    juce::AudioDeviceManager::AudioDeviceSetup config;
    setup.manager->getAudioDeviceSetup (config);
    // Reads the live setup each time, so the ticks follow changes made elsewhere.
    const auto& channels = boxType == audioInputType ? config.inputChannels : config.outputChannels;
    if (setup.useStereoPairs)
        return channels[row * 2] || channels[row * 2 + 1];
    return channels[row];
}

bool ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::isActiveOutput (int row) const
{
    // Used by the mouse handlers: a click or double-click on an active output row does not toggle
    // it.
    return boxType == audioOutputType && isRowActive (row);
}

void ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width,
                                                                           int height, bool)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    g.fillAll (findColour (juce::ListBox::backgroundColourId, true));
    devicelist::paintRow (g, *this, items[row], width, height, isRowActive (row));
}

void ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    // Only a click in the tick column toggles the row.
    if (e.x < getRowHeight() && ! isActiveOutput (row))
        flipEnablement (row);
}

void ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (! isActiveOutput (row))
        flipEnablement (row);
}

void ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);
    if (items.isEmpty())
        devicelist::paintEmptyMessage (g, *this, noItemsMessage, 0.5f * (float) getRowHeight());
}

void ZkAudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    juce::AudioDeviceManager::AudioDeviceSetup config;
    setup.manager->getAudioDeviceSetup (config);
    const auto isInput = boxType == audioInputType;
    auto& channels = isInput ? config.inputChannels : config.outputChannels;
    (isInput ? config.useDefaultInputChannels : config.useDefaultOutputChannels) = false;
    const auto minimum = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const auto maximum = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;

    if (setup.useStereoPairs)
    {
        juce::BigInteger pairs;
        // Folds the 256-bit mask into one bit per pair, set when either channel is on. The limits
        // are halved to match, so a maximum of 4 channels allows 2 pairs.
        for (int i = 0; i < 256; i += 2)
            pairs.setBit (i / 2, channels[i] || channels[i + 1]);
        flipChannel (pairs, row, minimum / 2, maximum / 2);
        for (int i = 0; i < 256; i += 2)
        {
            // Writes each pair's bit back to both its channels, so a pair with only one channel on
            // becomes fully on or fully off.
            channels.setBit (i, pairs[i / 2]);
            channels.setBit (i + 1, pairs[i / 2]);
        }
    }
    else
    {
        flipChannel (channels, row, minimum, maximum);
    }

    // The second argument marks the setup as the user's choice. The resulting change notice
    // refreshes the lists.
    setup.manager->setAudioDeviceSetup (config, true);
}

void ZkAudioDeviceSettingsPanel::flipChannel (juce::BigInteger& channels, int index, int minimum, int maximum)
{
    // Switching a channel off is refused while the count is at the minimum. Switching one on at
    // the maximum first drops another channel: the lowest active one if the new channel is above
    // it, otherwise the highest.
    const auto active = channels.countNumberOfSetBits();
    if (channels[index])
    {
        if (active > minimum)
            channels.setBit (index, false);
        return;
    }

    // Example with maximum 2 and channels 1 and 3 on: turning on 5 drops 1, leaving 3 and 5.
    // Turning on 0 instead drops the highest, 3, leaving 0 and 1. With no bit set there is nothing
    // to drop.
    if (active >= maximum && active > 0)
    {
        const auto lowest = channels.findNextSetBit (0);
        channels.setBit (index > lowest ? lowest : channels.getHighestBit(), false);
    }
    channels.setBit (index, true);
}

//==============================================================================
ZkAudioDeviceSettingsPanel::ZkAudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const DeviceSetupDetails& details,
                                                        ZkAudioDeviceSelectorComponent& page)
    : type (t)
    , setup (details)
    , parent (page)
{
    for (auto* label : labels)
    {
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (label);
    }
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, baseColour);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, baseColour.brighter (0.1f));

    // The type scans for devices before the choosers are filled with its device names.
    type.scanForDevices();
    setup.manager->addChangeListener (this);
    updateAllControls();
    // The headphone chooser is built once here and is not rebuilt by later updates.
    buildHeadphoneChooser();
}

ZkAudioDeviceSettingsPanel::~ZkAudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);
    // Choosers and buttons borrow the panel's look, so each gives it back before the members are
    // destroyed.
    for (auto* box : { outputDeviceDropDown.get(), inputDeviceDropDown.get(), sampleRateDropDown.get(),
                       bufferSizeDropDown.get(), headphoneDropDown.get() })
        if (box != nullptr)
            box->setLookAndFeel (nullptr);
    for (auto* button : { showUIButton.get(), resetDeviceButton.get() })
        if (button != nullptr)
            button->setLookAndFeel (nullptr);
}

std::unique_ptr<juce::ComboBox> ZkAudioDeviceSettingsPanel::makeChooser()
{
    auto box = std::make_unique<juce::ComboBox>();
    box->setLookAndFeel (&lookAndFeel);
    box->setJustificationType (juce::Justification::centred);
    box->setWantsKeyboardFocus (false);
    box->setComponentID ("setcb");
    addAndMakeVisible (*box);
    return box;
}

std::unique_ptr<juce::TextButton> ZkAudioDeviceSettingsPanel::makeButton (const juce::String& text,
                                                                          const juce::String& tooltip)
{
    auto button = std::make_unique<juce::TextButton> (TRANS (text), TRANS (tooltip));
    button->setLookAndFeel (&lookAndFeel);
    button->setColour (juce::TextButton::textColourOnId, pressedTextColour);
    button->setColour (juce::TextButton::textColourOffId, textColour);
    button->setWantsKeyboardFocus (false);
    button->setComponentID ("stxt");
    addAndMakeVisible (*button);
    return button;
}

void ZkAudioDeviceSettingsPanel::fillDeviceBox (juce::ComboBox& box, bool isInput)
{
    // Device i gets id i + 1. An empty name gets no item, which leaves a gap in the ids.
    const auto names = type.getDeviceNames (isInput);
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            box.addItem (names[i], i + 1);
    // The NONE entry has id -1. That is also what a missing or closed device shows.
    box.addItem ("<< NONE >>", -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

void ZkAudioDeviceSettingsPanel::showCurrentDevice (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;
    const auto index = type.getIndexOfDevice (setup.manager->getCurrentAudioDevice(), isInput);
    // getIndexOfDevice returning -1 selects the NONE entry.
    box->setSelectedId (index < 0 ? -1 : index + 1, juce::dontSendNotification);
}

void ZkAudioDeviceSettingsPanel::updateAllControls()
{
    // An output chooser is made when outputs are allowed, or when one device serves both
    // directions; in that case it also picks the input.
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = makeChooser();
            outputDeviceDropDown->onChange = [this] { updateConfig (true, false, false, false); };
        }
        fillDeviceBox (*outputDeviceDropDown, false);
    }
    showCurrentDevice (outputDeviceDropDown.get(), false);

    // An input chooser exists only when the type opens inputs separately.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = makeChooser();
            inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
        }
        fillDeviceBox (*inputDeviceDropDown, true);
    }
    showCurrentDevice (inputDeviceDropDown.get(), true);

    updateControlPanelButton();

    auto* device = setup.manager->getCurrentAudioDevice();
    // The reset button is shown only for devices that have their own control panel.
    if (device != nullptr && device->hasControlPanel())
    {
        if (resetDeviceButton == nullptr)
        {
            resetDeviceButton = makeButton ("RESET DEVICE", "Resets the audio interface - sometimes needed after "
                                                            "changing a device's properties in its custom control "
                                                            "panel");
            resetDeviceButton->onClick = [this] { resetDevice(); };
            // Lays out the button that was just made.
            resized();
        }
    }
    else
    {
        resetDeviceButton.reset();
    }

    if (device != nullptr)
    {
        updateChannelList (outputChanList, ChannelSelectorListBox::audioOutputType);
        updateChannelList (inputChanList, ChannelSelectorListBox::audioInputType);
        updateSampleRates (*device);
        updateBufferSizes (*device);
    }
    else
    {
        // With no device open, every control tied to a device is removed and the device choosers
        // show NONE.
        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();
        for (auto* box : { outputDeviceDropDown.get(), inputDeviceDropDown.get() })
            if (box != nullptr)
                box->setSelectedId (-1, juce::dontSendNotification);
    }

    // Tells this panel and its children that the look changed, so they refresh their colours.
    sendLookAndFeelChange();
    resized();
}

void ZkAudioDeviceSettingsPanel::updateChannelList (std::unique_ptr<ChannelSelectorListBox>& list,
                                                    ChannelSelectorListBox::BoxType boxType)
{
    auto* device = setup.manager->getCurrentAudioDevice();
    const auto isInput = boxType == ChannelSelectorListBox::audioInputType;
    const auto maximum = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    const auto minimum = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const auto available = isInput ? device->getInputChannelNames().size() : device->getOutputChannelNames().size();

    // A list appears only when channels may be chosen and the device has more channels than the
    // minimum. With a minimum of 2 on a 2-channel device, every channel is required, so no list is
    // shown.
    if (maximum > 0 && minimum < available)
    {
        if (list == nullptr)
        {
            list = std::make_unique<ChannelSelectorListBox> (setup, boxType,
                                                             isInput ? TRANS ("(no audio input channels found)")
                                                                     : TRANS ("(no audio output channels found)"));
            addAndMakeVisible (*list);
        }
        // An existing list is refreshed rather than rebuilt.
        list->refresh();
    }
    else
    {
        list.reset();
    }
}

void ZkAudioDeviceSettingsPanel::resetChooser (std::unique_ptr<juce::ComboBox>& box)
{
    if (box == nullptr)
        box = makeChooser();
    else
        box->clear();
    // The handler is unset while the chooser is refilled. The callers attach it again once the new
    // items and selection are in.
    box->onChange = nullptr;
}

void ZkAudioDeviceSettingsPanel::updateSampleRates (juce::AudioIODevice& device)
{
    resetChooser (sampleRateDropDown);

    for (auto rate : device.getAvailableSampleRates())
    {
        const auto r = juce::roundToInt (rate);
        // Only 44.1, 48 and 96 kHz are offered, and only if the device lists them. Rates are
        // rounded, so 44100.0 becomes id 44100.
        if (r == 44100 || r == 48000 || r == 96000)
            sampleRateDropDown->addItem (juce::String (r) + " Hz", r);
    }
    // A current rate that is not offered stays as text, with no item selected.
    sampleRateDropDown->setText (juce::String (juce::roundToInt (device.getCurrentSampleRate())) + " Hz",
                                 juce::dontSendNotification);
    sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

void ZkAudioDeviceSettingsPanel::updateBufferSizes (juce::AudioIODevice& device)
{
    resetChooser (bufferSizeDropDown);

    for (auto size : device.getAvailableBufferSizes())
        if (size >= 17 && size <= 1024 && isPowerOfTwo (size))
            bufferSizeDropDown->addItem (juce::String (size) + " samples", size);
    // The current size is used as the id. A size that is not offered leaves no item selected.
    bufferSizeDropDown->setSelectedId (device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

void ZkAudioDeviceSettingsPanel::updateControlPanelButton()
{
    // Rebuilt on every call, because the current device may have changed.
    showUIButton.reset();
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        showUIButton = makeButton ("CONTROL PANEL", "Opens the device's own control panel");
        showUIButton->onClick = [this] { showDeviceUIPanel(); };
    }
    resized();
}

void ZkAudioDeviceSettingsPanel::resetDevice()
{
    // Closing and reopening the last device picks up changes made in its own control panel.
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

void ZkAudioDeviceSettingsPanel::showDeviceUIPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    // An opaque window on the desktop is held modal while showControlPanel runs. Its modal state
    // ends when it is destroyed on return.
    juce::Component modalWindow;
    modalWindow.setOpaque (true);
    modalWindow.addToDesktop (0);
    modalWindow.enterModalState();

    // A true result means the settings changed, so the device is reopened and the window brought
    // back to the front.
    if (device->showControlPanel())
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        if (auto* top = getTopLevelComponent())
            top->toFront (true);
    }
}

void ZkAudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate,
                                               bool updateBufferSize)
{
    auto config = setup.manager->getAudioDeviceSetup();

    if (updateOutputDevice || updateInputDevice)
    {
        // A missing chooser keeps the current name. The NONE entry, id -1, gives an empty name.
        const auto chosenName = [] (juce::ComboBox* box, const juce::String& current)
        {
            if (box == nullptr)
                return current;
            return box->getSelectedId() < 0 ? juce::String() : box->getText();
        };
        config.outputDeviceName = chosenName (outputDeviceDropDown.get(), config.outputDeviceName);
        config.inputDeviceName = chosenName (inputDeviceDropDown.get(), config.inputDeviceName);
        // With one device for both directions, the input follows the output choice.
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // The side being switched starts with the device's default channels.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        applySetup (config);
        // The choosers then show the device that is actually open, which after a failure is the
        // previous one.
        showCurrentDevice (inputDeviceDropDown.get(), true);
        showCurrentDevice (outputDeviceDropDown.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate && sampleRateDropDown != nullptr && sampleRateDropDown->getSelectedId() > 0)
    {
        // Ids are the rates and sizes themselves, so they go straight into the setup. Id 0,
        // meaning nothing is selected (as after a rate that is not offered), changes nothing.
        config.sampleRate = sampleRateDropDown->getSelectedId();
        applySetup (config);
    }
    else if (updateBufferSize && bufferSizeDropDown != nullptr && bufferSizeDropDown->getSelectedId() > 0)
    {
        config.bufferSize = bufferSizeDropDown->getSelectedId();
        applySetup (config);
    }
}

void ZkAudioDeviceSettingsPanel::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& config)
{
    // The device manager closes the device when the new setup fails to open: go back to the one that worked,
    // so a refused choice never leaves the guitarist without sound.
    const auto previous = setup.manager->getAudioDeviceSetup();
    // If no device was open before, there is no working setup to go back to.
    const auto hadDevice = setup.manager->getCurrentAudioDevice() != nullptr;
    const auto error = setup.manager->setAudioDeviceSetup (config, true);
    if (error.isEmpty())
        return;

    if (hadDevice)
        setup.manager->setAudioDeviceSetup (previous, true);

    // The error appears in an alert that does not block and has no callback.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (TRANS ("Error when trying to open audio device!"))
                                      .withMessage (error)
                                      .withButton (TRANS ("OK")),
                                  nullptr);
}

void ZkAudioDeviceSettingsPanel::buildHeadphoneChooser()
{
    headphoneDropDown = makeChooser();
    // Without a headphone EQ, the chooser stays empty.
    if (parent.headphoneEq == nullptr)
        return;

    // The table lists each brand's models together and starts with the model "NONE" of brand "NONE": that one
    // is a plain item, every further brand a sub-menu. Ids are table index + 1.
    const auto& models = parent.headphoneEq->getModels();
    auto* menu = headphoneDropDown->getRootMenu();
    // i advances inside the body, once for the first entry or once per model of a brand, so each
    // pass handles one brand.
    for (size_t i = 0; i < models.size();)
    {
        const auto brand = juce::String::fromUTF8 (models[i].brand.c_str());
        if (i == 0)
        {
            menu->addItem (1, brand);
            ++i;
            continue;
        }
        juce::PopupMenu brandMenu;
        // brandName refers to the brand of the first model of the run. A brand whose models are
        // not adjacent would appear as two sub-menus.
        for (const auto& brandName = models[i].brand; i < models.size() && models[i].brand == brandName; ++i)
            brandMenu.addItem ((int) i + 1, juce::String::fromUTF8 (models[i].model.c_str()));
        menu->addSubMenu (brand, brandMenu);
    }

    // The selected table index plus one is the item id.
    headphoneDropDown->setSelectedId (parent.headphoneEq->getSelectedModel() + 1, juce::dontSendNotification);
    headphoneDropDown->onChange = [this]
    {
        // Id 0 means nothing is selected and is ignored.
        if (const auto id = headphoneDropDown->getSelectedId(); id > 0)
            parent.headphoneEq->selectModel (id - 1);
    };
}

void ZkAudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void ZkAudioDeviceSettingsPanel::resized()
{
    const devicelist::Grid grid (getLocalBounds());
    const auto c = grid.column, m = grid.margin, g = grid.gap, r = grid.row;

    // For a 1000 by 600 page (c 450, m 33, g 19, r 42): the input and output headings sit at y 61.
    // The sample rate is at y 300, the buffer size at 361 and the headphones at 422.
    inputLabel.setBounds (m, r + g, c, r);
    outputLabel.setBounds (grid.rightColumnX(), inputLabel.getY(), c, r);
    deviceLabel.setBounds (outputLabel.getX(), 0, c, r);
    sampleRateLabel.setBounds (m, (int) (0.5f * (float) grid.height), c, r);
    bufferSizeLabel.setBounds (m, sampleRateLabel.getBottom() + g, c, r);
    headphonesLabel.setBounds (m, bufferSizeLabel.getBottom() + g, c, r);
    // The correction label sits at 98% of the headphones label's bottom: 0.98 × 464 gives y 454.
    correctionLabel.setBounds (m, (int) (0.98f * (float) headphonesLabel.getBottom()), c, r);
    for (auto* label : labels)
        devicelist::setLabelFont (*label, grid.labelFont());

    const auto top = outputLabel.getBottom() + g;
    // In the example, top is 103 + 19 = 122 and the height is (300 - 19) - 122 = 159, the same as
    // the MIDI list's panel on the page.
    const auto areaHeight = (sampleRateLabel.getY() - g) - top;
    inputArea = juce::Rectangle<int> (inputLabel.getX(), top, c, areaHeight).toFloat();
    outputArea = juce::Rectangle<int> (outputLabel.getX(), top, c, areaHeight).toFloat();
    repaint();

    // Choosers are half a column wide and right-aligned in their column.
    const auto k = (int) (0.5f * (float) c);
    const auto left = (int) inputArea.getRight();
    const auto right = (int) outputArea.getRight();

    if (inputDeviceDropDown != nullptr)
        inputDeviceDropDown->setBounds (left - k, inputLabel.getY(), k, r);
    const auto separate = type.hasSeparateInputsAndOutputs();
    deviceLabel.setVisible (! separate);
    if (outputDeviceDropDown != nullptr)
        outputDeviceDropDown->setBounds (right - k, separate ? outputLabel.getY() : 0, k, r);

    if (sampleRateDropDown != nullptr)
        sampleRateDropDown->setBounds (left - k, sampleRateLabel.getY(), k, r);
    if (bufferSizeDropDown != nullptr)
        bufferSizeDropDown->setBounds (left - k, bufferSizeLabel.getY(), k, r);
    if (headphoneDropDown != nullptr)
        headphoneDropDown->setBounds (left - k,
                                      (int) ((float) (headphonesLabel.getY() - r + correctionLabel.getBottom()) * 0.5f),
                                      k, r);

    if (outputChanList != nullptr)
        devicelist::placeList (*outputChanList, outputArea);
    if (inputChanList != nullptr)
        devicelist::placeList (*inputChanList, inputArea);

    // In the example the buttons sit at y 496 + 19 = 515.
    const auto buttonY = correctionLabel.getBottom() + g;
    const auto b = (int) (0.45f * (float) c);
    // Buttons are 45% of a column wide, inset by a quarter of what is left over. With c 450, b is
    // 202 and the inset 11, so the buttons start at x 44 and x 270.
    const auto inset = (int) ((float) c * (1.0f - 2.0f * 0.45f) * 0.25f);
    const auto buttonHeight = (int) (0.86f * (float) r);
    if (showUIButton != nullptr)
        showUIButton->setBounds (m + inset, buttonY, b, buttonHeight);
    if (resetDeviceButton != nullptr)
        resetDeviceButton->setBounds (m + c - inset - b, buttonY, b, buttonHeight);
}

void ZkAudioDeviceSettingsPanel::paint (juce::Graphics& g)
{
    // Panels only; the channel lists drawn over them are inset by 5 pixels.
    devicelist::paintListArea (g, inputArea, getHeight());
    devicelist::paintListArea (g, outputArea, getHeight());
}
