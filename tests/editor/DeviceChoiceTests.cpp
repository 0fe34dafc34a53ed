// The device page's input and output boxes as a user chooses from them: another device for each side, and
// "<< NONE >>" for either side or both, each reopening the driver's device with what was chosen.
#include "EditorFixture.h"
#include "standalone/devices/ZkAudioDeviceSelectorComponent.h"
#include "standalone/devices/ZkAudioDeviceSettingsPanel.h"
#include "../support/FakeAudioDevice.h"
#include "../support/MenuChoice.h"

using namespace torva::test;

namespace
{
class DeviceChoice : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        FakeDeviceOffer offer;
        offer.moreDevices = { "Second Device" };
        manager = std::make_unique<FakeDeviceManager> (offer, 48000.0, 256);
        ASSERT_TRUE (manager->error.isEmpty()) << manager->error;
        page = std::make_unique<ZkAudioDeviceSelectorComponent> (*manager, 1, 2, 2, 2, true, false, false, false,
                                                                 &processor.headphoneEq);
        page->setBounds (0, 0, 1000, 600);
        page->addToDesktop (0);
        page->setVisible (true);
    }

    void TearDown() override
    {
        page.reset();
        manager.reset();
        EditorFixture::TearDown();
    }

    juce::ComboBox& box (bool input)
    {
        auto* chooser = input ? page->getSettingsPanel()->getInputDeviceChooser()
                              : page->getSettingsPanel()->getOutputDeviceChooser();
        EXPECT_NE (chooser, nullptr);
        return *chooser;
    }

    FakeAudioDevice* device() { return dynamic_cast<FakeAudioDevice*> (manager->getCurrentAudioDevice()); }

    // What the manager opened and what the two boxes show, after choosing item from the box of one side.
    void choose (bool input, const juce::String& item, const juce::String& expectedInput,
                 const juce::String& expectedOutput)
    {
        SCOPED_TRACE ((input ? "input " : "output ") + item);
        ASSERT_TRUE (chooseFromMenu (box (input), { item }));

        const auto setup = manager->getAudioDeviceSetup();
        EXPECT_EQ (setup.inputDeviceName, expectedInput);
        EXPECT_EQ (setup.outputDeviceName, expectedOutput);
        const auto shown = [] (const juce::String& name) { return name.isEmpty() ? "<< NONE >>" : name; };
        EXPECT_EQ (box (true).getText(), shown (expectedInput));
        EXPECT_EQ (box (false).getText(), shown (expectedOutput));

        if (expectedInput.isEmpty() && expectedOutput.isEmpty())
        {
            EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
            return;
        }
        ASSERT_NE (device(), nullptr);
        EXPECT_TRUE (device()->isOpen());
        EXPECT_EQ (device()->inputDeviceName, expectedInput);
        EXPECT_EQ (device()->outputDeviceName, expectedOutput);
        // A side without a device has no active channel; a side with one has its default channels.
        EXPECT_EQ (device()->getActiveInputChannels().isZero(), expectedInput.isEmpty());
        EXPECT_EQ (device()->getActiveOutputChannels().isZero(), expectedOutput.isEmpty());
    }

    std::unique_ptr<FakeDeviceManager> manager;
    std::unique_ptr<ZkAudioDeviceSelectorComponent> page;
};
} // namespace

TEST_F (DeviceChoice, EachSideTakesAnotherDeviceOrNone)
{
    for (const bool input : { true, false })
    {
        juce::StringArray items;
        for (int i = 0; i < box (input).getNumItems(); ++i)
            items.add (box (input).getItemText (i));
        EXPECT_EQ (items, juce::StringArray ({ "Fake Device", "Second Device", "<< NONE >>" }));
    }

    choose (true, "Second Device", "Second Device", "Fake Device");
    choose (false, "Second Device", "Second Device", "Second Device");
    choose (true, "<< NONE >>", "", "Second Device");
    choose (false, "<< NONE >>", "", "");
    choose (false, "Fake Device", "", "Fake Device");
    choose (true, "Fake Device", "Fake Device", "Fake Device");
}
