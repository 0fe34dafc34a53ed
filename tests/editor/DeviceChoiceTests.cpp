// The device page's input and output boxes as a user chooses from them: another device for each side, and
// "<< NONE >>" for either side or both, each reopening the driver's device with what was chosen.
#include "DevicePageFixture.h"
#include "../support/MenuChoice.h"

using namespace torva::test;

namespace
{
class DeviceChoice : public DevicePageFixture
{
protected:
    void SetUp() override
    {
        DevicePageFixture::SetUp();
        FakeDeviceOffer offer;
        offer.moreDevices = { "Second Device" };
        openPage (offer);
        showPageOnDesktop();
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
