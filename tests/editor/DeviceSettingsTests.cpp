// The standalone program's device page: the settings panel driven by a fake driver, the headphone menu, the
// MIDI input list and the audio-settings pop-up that holds them.
#include "DevicePageFixture.h"
#include "dsp/headphones/HeadphoneEq.h"
#include "../support/MenuChoice.h"

#include <set>

using namespace torva::test;

namespace
{
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

using DevicePage = DevicePageFixture;
} // namespace

TEST_F (DevicePage, OffersOnlyTheSupportedRatesAndPowerOfTwoBufferSizes)
{
    FakeDeviceOffer offer;
    offer.rates = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    offer.sizes = { 16, 32, 48, 64, 96, 128, 480, 512, 1024, 2048 };

    openPage (offer, 48000.0, 512);
    ASSERT_NE (page->getSettingsPanel(), nullptr);
    ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);
    ASSERT_NE (panel().getSampleRateChooser(), nullptr);
    ASSERT_NE (panel().getBufferSizeChooser(), nullptr);
    auto& rates = *panel().getSampleRateChooser();
    EXPECT_EQ (itemTexts (rates), juce::StringArray ({ "44100 Hz", "48000 Hz", "96000 Hz" }));
    EXPECT_EQ (rates.getSelectedId(), 48000);
    auto& sizes = *panel().getBufferSizeChooser();
    EXPECT_EQ (itemTexts (sizes),
               juce::StringArray ({ "32 samples", "64 samples", "128 samples", "512 samples", "1024 samples" }));
    EXPECT_EQ (sizes.getSelectedId(), 512);

    // A device running at a rate the page does not offer shows it as text, with no item chosen.
    openPage (offer, 88200.0, 480);
    EXPECT_EQ (panel().getSampleRateChooser()->getText(), "88200 Hz");
    EXPECT_EQ (panel().getSampleRateChooser()->getSelectedId(), 0);
    EXPECT_EQ (panel().getBufferSizeChooser()->getSelectedId(), 0);

    // Choosing a rate and a size reopens the device with them.
    openPage (offer, 48000.0, 512);
    panel().getSampleRateChooser()->setSelectedId (96000, juce::sendNotificationSync);
    EXPECT_EQ (manager->getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    panel().getBufferSizeChooser()->setSelectedId (64, juce::sendNotificationSync);
    EXPECT_EQ (manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ (panel().getBufferSizeChooser()->getSelectedId(), 64);
}

TEST_F (DevicePage, ARefusedSetupIsReportedAndTheWorkingOneStays)
{
    FakeDeviceOffer offer;
    offer.rates = { 44100.0, 48000.0, 96000.0 };
    offer.refusedRate = 96000.0;
    openPage (offer, 48000.0, 256);

    panel().getSampleRateChooser()->setSelectedId (96000, juce::sendNotificationSync);
    auto* device = manager->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);

    juce::AlertWindow* alert = nullptr;
    const auto findAlert = [&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* found = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                alert = found;
        return alert != nullptr;
    };
    ASSERT_TRUE (waitUntil (findAlert));
    EXPECT_EQ (alert->getName(), "Error when trying to open audio device!");
    alert->exitModalState (0);
    runPendingMessages();
    EXPECT_EQ (panel().getSampleRateChooser()->getSelectedId(), 48000);
}

TEST_F (DevicePage, ChannelTogglesKeepTheProgramsLimits)
{
    // Channel bits before, clicked channel, limits, bits after.
    struct Case
    {
        int before, index, minimum, maximum, after;
    };
    for (const auto& c : { Case { 0b0011, 0, 2, 2, 0b0011 }, // an active output stays on at the minimum
                           Case { 0b0011, 3, 2, 2, 0b1010 }, // above the lowest: the lowest makes room
                           Case { 0b1100, 0, 2, 2, 0b0101 }, // below the lowest: the highest makes room
                           Case { 0b0001, 0, 1, 2, 0b0001 }, // the last input cannot go off
                           Case { 0b0011, 1, 1, 2, 0b0001 }, // above the minimum it can
                           Case { 0b0001, 1, 1, 2, 0b0011 }, // below the maximum nothing makes room
                           Case { 0b0000, 2, 1, 2, 0b0100 } })
    {
        juce::BigInteger bits (c.before);
        ZkAudioDeviceSettingsPanel::flipChannel (bits, c.index, c.minimum, c.maximum);
        EXPECT_EQ (bits.toInteger(), c.after) << "before " << c.before << " clicking " << c.index;
    }

    // A stereo device gets no output list; a device with four outputs does, and clicking an active output
    // changes nothing while an inactive one takes the place of output 1.
    openPage ({});
    EXPECT_EQ (panel().getOutputChannelList(), nullptr);
    ASSERT_NE (panel().getInputChannelList(), nullptr);

    FakeDeviceOffer four;
    four.outputs = 4;
    openPage (four);
    auto* outputs = panel().getOutputChannelList();
    ASSERT_NE (outputs, nullptr);
    EXPECT_EQ (outputs->getNumRows(), 4);
    showPageOnDesktop();
    const auto rowCentre = [&] (int row)
    {
        return page->getLocalPoint (outputs,
                                    juce::Point<int> (outputs->getRowHeight() / 2,
                                                      row * outputs->getRowHeight() + outputs->getRowHeight() / 2));
    };
    clickAt (*page, rowCentre (0));
    EXPECT_EQ (manager->getAudioDeviceSetup().outputChannels.toInteger(), 0b0011);
    clickAt (*page, rowCentre (3));
    EXPECT_EQ (manager->getAudioDeviceSetup().outputChannels.toInteger(), 0b1010);

    saveArtefact (page->createComponentSnapshot (page->getLocalBounds()), "device_page");
}

TEST_F (DevicePage, ChoosingAnotherDriverRebuildsThePanelWithThatDriversDevice)
{
    // Two drivers whose devices offer different rates, sizes and channels.
    FakeDeviceOffer other;
    other.rates = { 48000.0, 96000.0 };
    other.sizes = { 64, 512, 1024 };
    other.outputs = 4;
    other.inputs = 1;
    openPageOn (std::make_unique<FakeDeviceManager> (
        FakeDeviceManager::Drivers { { "Fake", {} }, { "Other", other } }, 48000.0, 256));
    showPageOnDesktop();

    auto* drivers = page->getDeviceTypeChooser();
    ASSERT_NE (drivers, nullptr);
    EXPECT_EQ (itemTexts (*drivers), juce::StringArray ({ "Fake", "Other" }));
    EXPECT_EQ (drivers->getText(), "Fake");
    EXPECT_EQ (drivers->getBounds(), juce::Rectangle<int> (258, 0, 225, 42));
    EXPECT_EQ (itemTexts (*panel().getSampleRateChooser()), juce::StringArray ({ "44100 Hz", "48000 Hz" }));
    EXPECT_EQ (panel().getOutputChannelList(), nullptr);

    // The user picks the other driver: a new panel shows what its device offers and has.
    juce::Component::SafePointer<ZkAudioDeviceSettingsPanel> first (page->getSettingsPanel());
    ASSERT_TRUE (chooseFromMenu (*drivers, { "Other" }));
    EXPECT_EQ (manager->getCurrentAudioDeviceType(), "Other");
    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (page->getSettingsPanel(), nullptr);
    auto& rebuilt = panel();
    EXPECT_EQ (rebuilt.getBounds(), page->getLocalBounds());
    auto* device = manager->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Other Device");
    EXPECT_EQ (rebuilt.getOutputDeviceChooser()->getText(), "Other Device");
    EXPECT_EQ (itemTexts (*rebuilt.getSampleRateChooser()), juce::StringArray ({ "48000 Hz", "96000 Hz" }));
    EXPECT_EQ (itemTexts (*rebuilt.getBufferSizeChooser()),
               juce::StringArray ({ "64 samples", "512 samples", "1024 samples" }));
    EXPECT_EQ (rebuilt.getBufferSizeChooser()->getSelectedId(), device->getCurrentBufferSizeSamples());
    ASSERT_NE (rebuilt.getOutputChannelList(), nullptr);
    EXPECT_EQ (rebuilt.getOutputChannelList()->getNumRows(), 4);
    EXPECT_EQ (rebuilt.getInputChannelList(), nullptr); // one input: nothing to choose

    // The new panel works, and a change that keeps the driver keeps it.
    ASSERT_TRUE (chooseFromMenu (*rebuilt.getBufferSizeChooser(), { "1024 samples" }));
    EXPECT_EQ (manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 1024);
    EXPECT_EQ (page->getSettingsPanel(), &rebuilt);
    EXPECT_EQ (rebuilt.getBufferSizeChooser()->getSelectedId(), 1024);

    // Back to the first driver, and a change of driver made elsewhere (the main window's dialog).
    ASSERT_TRUE (chooseFromMenu (*drivers, { "Fake" }));
    EXPECT_EQ (manager->getCurrentAudioDevice()->getName(), "Fake Device");
    EXPECT_EQ (itemTexts (*panel().getSampleRateChooser()), juce::StringArray ({ "44100 Hz", "48000 Hz" }));
    EXPECT_EQ (panel().getOutputChannelList(), nullptr);

    manager->setCurrentAudioDeviceType ("Other", true);
    runPendingMessages();
    EXPECT_EQ (drivers->getText(), "Other");
    EXPECT_EQ (itemTexts (*panel().getSampleRateChooser()), juce::StringArray ({ "48000 Hz", "96000 Hz" }));
}

TEST_F (DevicePage, HeadphoneMenuListsBrandsInTableOrderAndStoresTheChoice)
{
    openPage ({});
    auto& box = *panel().getHeadphoneChooser();
    const auto& models = processor.headphoneEq.getModels();

    // "NONE" first, then one sub-menu per brand holding its models; ids are table index + 1.
    juce::StringArray brands;
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        auto& item = it.getItem();
        if (item.subMenu == nullptr)
        {
            items.emplace_back (item.itemID, item.text);
            continue;
        }
        brands.add (item.text);
        for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
            items.emplace_back (sub.getItem().itemID, sub.getItem().text);
    }
    EXPECT_EQ (brands, juce::StringArray ({ "SENNHEISER", "BEYERDYNAMIC", "SONY", "SUPERLUX", "AUDIO-TECHNICA", "AKG",
                                            "SHURE", "MONOPRICE", "PHILIPS" }));
    ASSERT_EQ (items.size(), models.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].first, (int) i + 1);
        EXPECT_EQ (items[i].second, juce::String::fromUTF8 (models[i].model.c_str()));
    }
    EXPECT_EQ (items[0].second, "NONE");
    EXPECT_EQ (box.getText(), "NONE");

    // Choosing a model selects it and the plug-in state carries it.
    int hd600 = 0;
    for (const auto& [id, text] : items)
        if (text == "HD600")
            hd600 = id;
    ASSERT_GT (hd600, 1);
    box.setSelectedId (hd600, juce::sendNotificationSync);
    EXPECT_EQ (processor.headphoneEq.getSelectedModelName(), "HD600");
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("headphone_EQid"), "HD600");

    // A new page shows the stored choice; "NONE" switches the correction off.
    openPage ({});
    EXPECT_EQ (panel().getHeadphoneChooser()->getText(), "HD600");
    panel().getHeadphoneChooser()->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.headphoneEq.getSelectedModelName(), "NONE");
}

TEST_F (DevicePage, MidiInputListShowsItsEmptyTextAndSwitchesInjectedDevices)
{
    openPage ({});
    auto& list = *page->getMidiInputList();
    EXPECT_EQ (list.getNoItemsMessage(), "(No MIDI inputs available)");
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (522, 366, 440, 149));
    EXPECT_EQ (list.getRowHeight(), 28);

    // The machines running the tests have no MIDI service: the devices and their switches are stand-ins.
    std::set<juce::String> enabled;
    list.availableDevices = []
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        devices.add (juce::MidiDeviceInfo ("Pedal board", "pedal-id"));
        devices.add (juce::MidiDeviceInfo ("Keys", "keys-id"));
        return devices;
    };
    list.isDeviceEnabled = [&] (const juce::String& id) { return enabled.count (id) > 0; };
    list.setDeviceEnabled = [&] (const juce::String& id, bool on)
    {
        if (on)
            enabled.insert (id);
        else
            enabled.erase (id);
    };
    list.updateDevices();
    ASSERT_EQ (list.getNumRows(), 2);

    showPageOnDesktop();
    const auto row = [&] (int index, int x) {
        return page->getLocalPoint (&list, juce::Point<int> (x, index * list.getRowHeight() + list.getRowHeight() / 2));
    };
    clickAt (*page, row (1, list.getRowHeight() / 2)); // on the tick
    EXPECT_EQ (enabled, std::set<juce::String> { "keys-id" });
    clickAt (*page, row (0, list.getWidth() - 10)); // right of the tick: only selects
    EXPECT_EQ (enabled, std::set<juce::String> { "keys-id" });
    EXPECT_EQ (list.getSelectedRow(), 0);
    list.returnKeyPressed (1);
    EXPECT_TRUE (enabled.empty());
}

TEST_F (DevicePage, PageLaysOutTwoColumnsInProportion)
{
    openPage ({});
    EXPECT_EQ (page->getSettingsPanel()->getBounds(), page->getLocalBounds());
    EXPECT_EQ (panel().getSampleRateChooser()->getBounds(), juce::Rectangle<int> (258, 300, 225, 42));
    EXPECT_EQ (panel().getOutputDeviceChooser()->getBounds(), juce::Rectangle<int> (742, 61, 225, 42));
    EXPECT_EQ (panel().getHeadphoneChooser()->getY(), 438);
    // One driver: its own name stands beside "AUDIO DRIVER", with no chooser.
    EXPECT_EQ (page->getDeviceTypeChooser(), nullptr);
    juce::Label* driverName = nullptr;
    for (auto* child : page->getChildren())
        if (child->getName() == "driver name")
            driverName = dynamic_cast<juce::Label*> (child);
    ASSERT_NE (driverName, nullptr);
    EXPECT_TRUE (driverName->isVisible());
    EXPECT_EQ (driverName->getText(), "Fake");
}

TEST_F (DevicePage, PopUpFramesThePageAndReplacesItAtEachOpening)
{
    IOSettingsComponent popup (processor);
    popup.setBounds (0, 0, 910, 700);
    EXPECT_EQ (popup.getSelectorArea(), juce::Rectangle<float> (0, 98, 910, 602));

    FakeDeviceOffer offer;
    manager = std::make_unique<FakeDeviceManager> (offer, 48000.0, 256);
    popup.showSelector (makePage());
    juce::Component::SafePointer<juce::Component> first (popup.getSelector());
    EXPECT_TRUE (popup.isVisible());
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 98, 910, 602));

    popup.showSelector (makePage());
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (popup.getNumChildComponents(), 3);
}
