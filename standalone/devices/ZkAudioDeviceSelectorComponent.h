#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class HeadphoneEq;
class ZkAudioDeviceSettingsPanel;

// The standalone program's audio and MIDI device page, shown in the editor's audio-settings pop-up. Two columns
// in proportion to the size its host gives it: the driver chooser and, through the settings panel of the current
// driver, devices, channels, rate, buffer size and headphone correction; the MIDI input list on the right.
// Message thread only.
class ZkAudioDeviceSelectorComponent : public juce::Component, public juce::ChangeListener
{
public:
    // The list of MIDI inputs with a tick per device that the device manager listens to.
    class ZkMidiInputSelectorComponentListBox : public juce::ListBox, public juce::ListBoxModel
    {
    public:
        ZkMidiInputSelectorComponentListBox (juce::AudioDeviceManager&, const juce::String& noItemsMessage);
        ~ZkMidiInputSelectorComponentListBox() override;

        // Re-reads the system's MIDI inputs (the list does not poll).
        void updateDevices();

        int getNumRows() override { return items.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;
        void paint (juce::Graphics&) override;

        const juce::String& getNoItemsMessage() const noexcept { return noItemsMessage; }

        // Where the devices come from and how they are switched; the device manager's by default. Tests and
        // systems without a MIDI service replace them.
        std::function<juce::Array<juce::MidiDeviceInfo>()> availableDevices;
        std::function<bool (const juce::String& identifier)> isDeviceEnabled;
        std::function<void (const juce::String& identifier, bool enabled)> setDeviceEnabled;

    private:
        void flipEnablement (int row);

        ZkLookAndFeel lookAndFeel;
        juce::AudioDeviceManager& deviceManager;
        juce::String noItemsMessage;
        juce::Array<juce::MidiDeviceInfo> items;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZkMidiInputSelectorComponentListBox)
    };

    ZkAudioDeviceSelectorComponent (juce::AudioDeviceManager&, int minInputChannels, int maxInputChannels,
                                    int minOutputChannels, int maxOutputChannels, bool showMidiInputOptions,
                                    bool showMidiOutputSelector, bool showChannelsAsStereoPairs,
                                    bool hideAdvancedOptionsWithButton, HeadphoneEq* headphoneEq);
    ~ZkAudioDeviceSelectorComponent() override;

    // Brings the driver chooser, the settings panel and the MIDI input list up to date.
    void updateAllControls();

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioDeviceManager& deviceManager;
    HeadphoneEq* const headphoneEq;

    ZkAudioDeviceSettingsPanel* getSettingsPanel() const noexcept { return audioDeviceSettingsComp.get(); }
    ZkMidiInputSelectorComponentListBox* getMidiInputList() const noexcept { return midiInputsList.get(); }
    juce::ComboBox* getDeviceTypeChooser() const noexcept { return deviceTypeDropDown.get(); }

private:
    void changeDriver();

    ZkLookAndFeel lookAndFeel;
    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    juce::Label driverLabel { "AUDIO DRIVER", "AUDIO DRIVER" };
    juce::Label driverNameLabel;
    juce::Label midiInputLabel { "MIDI INPUT", "MIDI INPUT" };
    std::array<juce::Label*, 3> labels { &driverLabel, &driverNameLabel, &midiInputLabel };
    std::unique_ptr<ZkAudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    bool showChannelsAsStereoPairs;
    std::unique_ptr<ZkMidiInputSelectorComponentListBox> midiInputsList;
    juce::Rectangle<float> midiArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZkAudioDeviceSelectorComponent)
};
