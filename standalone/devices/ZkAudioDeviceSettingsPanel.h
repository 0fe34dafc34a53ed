#pragma once

#include "editor/look/ZkLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class ZkAudioDeviceSelectorComponent;

// The controls of one audio driver on the device page: output and input device, the active channels, sample
// rate (44100, 48000, 96000 Hz only), buffer size (32 to 1024 samples in powers of two), the headphone
// correction and the device's own buttons. It covers the whole page and lays out its controls in the page's
// two columns. A setup the device refuses is reported in a warning box; the device manager keeps what it had.
// Message thread only.
class ZkAudioDeviceSettingsPanel : public juce::Component, public juce::ChangeListener
{
public:
    struct DeviceSetupDetails
    {
        juce::AudioDeviceManager* manager = nullptr;
        int minNumInputChannels = 0, maxNumInputChannels = 0, minNumOutputChannels = 0, maxNumOutputChannels = 0;
        bool useStereoPairs = false;
    };

    // A list of the device's input or output channels, each with a tick that switches it within the limits.
    class ChannelSelectorListBox : public juce::ListBox, public juce::ListBoxModel
    {
    public:
        enum BoxType
        {
            audioInputType,
            audioOutputType
        };

        ChannelSelectorListBox (const DeviceSetupDetails&, BoxType, const juce::String& noItemsMessage);
        ~ChannelSelectorListBox() override;

        void refresh();

        int getNumRows() override { return items.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;
        void paint (juce::Graphics&) override;

        // Switches the row's channel (or pair) within the limits and applies the result to the device.
        void flipEnablement (int row);

    private:
        bool isRowActive (int row) const;
        bool isActiveOutput (int row) const;

        ZkLookAndFeel lookAndFeel;
        const DeviceSetupDetails setup;
        const BoxType boxType;
        juce::String noItemsMessage;
        juce::StringArray items;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

    ZkAudioDeviceSettingsPanel (juce::AudioIODeviceType&, const DeviceSetupDetails&, ZkAudioDeviceSelectorComponent&);
    ~ZkAudioDeviceSettingsPanel() override;

    void updateAllControls();
    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Switches a channel set on or off within [minimum, maximum] active channels: an active one goes off only
    // above the minimum; at the maximum, turning one on first turns off the lowest active channel when the
    // clicked one lies above it, else the highest.
    static void flipChannel (juce::BigInteger& channels, int index, int minimum, int maximum);

    // Reachable for the pop-up's tests and screenshots.
    juce::ComboBox* getOutputDeviceChooser() const noexcept { return outputDeviceDropDown.get(); }
    juce::ComboBox* getInputDeviceChooser() const noexcept { return inputDeviceDropDown.get(); }
    juce::ComboBox* getSampleRateChooser() const noexcept { return sampleRateDropDown.get(); }
    juce::ComboBox* getBufferSizeChooser() const noexcept { return bufferSizeDropDown.get(); }
    juce::ComboBox* getHeadphoneChooser() const noexcept { return headphoneDropDown.get(); }
    ChannelSelectorListBox* getInputChannelList() const noexcept { return inputChanList.get(); }
    ChannelSelectorListBox* getOutputChannelList() const noexcept { return outputChanList.get(); }

private:
    std::unique_ptr<juce::ComboBox> makeChooser();
    // Creates the chooser, or empties it and takes its change action away while it is refilled.
    void resetChooser (std::unique_ptr<juce::ComboBox>&);
    std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, const juce::String& tooltip);
    void fillDeviceBox (juce::ComboBox&, bool isInput);
    void showCurrentDevice (juce::ComboBox*, bool isInput);
    void updateChannelList (std::unique_ptr<ChannelSelectorListBox>&, ChannelSelectorListBox::BoxType);
    void updateSampleRates (juce::AudioIODevice&);
    void updateBufferSizes (juce::AudioIODevice&);
    void updateControlPanelButton();
    void buildHeadphoneChooser();
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup&);
    void resetDevice();
    void showDeviceUIPanel();

    ZkLookAndFeel lookAndFeel;
    juce::AudioIODeviceType& type;
    const DeviceSetupDetails setup;
    ZkAudioDeviceSelectorComponent& parent;
    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown,
        headphoneDropDown;
    juce::Label inputLabel { "AUDIO INPUT", "AUDIO INPUT" }, outputLabel { "AUDIO OUTPUT", "AUDIO OUTPUT" },
        sampleRateLabel { "SAMPLE RATE", "SAMPLE RATE" }, bufferSizeLabel { "BUFFER SIZE", "BUFFER SIZE" },
        deviceLabel { "AUDIO DEVICE", "AUDIO DEVICE" }, headphonesLabel { "HEADPHONES", "HEADPHONES" },
        correctionLabel { "CORRECTION", "CORRECTION" };
    std::array<juce::Label*, 7> labels { &inputLabel,  &outputLabel,     &sampleRateLabel, &bufferSizeLabel,
                                         &deviceLabel, &headphonesLabel, &correctionLabel };
    std::unique_ptr<juce::TextButton> showUIButton, resetDeviceButton;
    juce::Rectangle<float> inputArea, outputArea;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZkAudioDeviceSettingsPanel)
};
