#pragma once

#include "EditorFixture.h"
#include "standalone/devices/ZkAudioDeviceSelectorComponent.h"
#include "standalone/devices/ZkAudioDeviceSettingsPanel.h"
#include "../support/FakeAudioDevice.h"

namespace torva::test
{
// The standalone program's device page on a fake driver, made as the audio-settings pop-up makes it.
class DevicePageFixture : public EditorFixture
{
protected:
    std::unique_ptr<ZkAudioDeviceSelectorComponent> makePage()
    {
        return std::make_unique<ZkAudioDeviceSelectorComponent> (*manager, 1, 2, 2, 2, true, false, false, false,
                                                                 &processor.headphoneEq);
    }

    ZkAudioDeviceSelectorComponent& openPageOn (std::unique_ptr<FakeDeviceManager> newManager)
    {
        page.reset(); // the page listens to the manager it was made for
        manager = std::move (newManager);
        EXPECT_TRUE (manager->error.isEmpty()) << manager->error;
        page = makePage();
        page->setBounds (0, 0, 1000, 600);
        return *page;
    }

    ZkAudioDeviceSelectorComponent& openPage (const FakeDeviceOffer& offer, double rate = 48000.0, int size = 256)
    {
        return openPageOn (std::make_unique<FakeDeviceManager> (offer, rate, size));
    }

    // The page as a window of its own, so clicks reach it as they reach a user's.
    void showPageOnDesktop()
    {
        page->addToDesktop (0);
        page->setVisible (true);
    }

    void TearDown() override
    {
        page.reset();
        manager.reset();
        EditorFixture::TearDown();
    }

    ZkAudioDeviceSettingsPanel& panel() { return *page->getSettingsPanel(); }

    std::unique_ptr<FakeDeviceManager> manager;
    std::unique_ptr<ZkAudioDeviceSelectorComponent> page;
};
} // namespace torva::test
