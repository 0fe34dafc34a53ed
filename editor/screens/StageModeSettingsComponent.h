#pragma once

#include "editor/look/ZkLookAndFeel.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The stage-mode bindings table: the 20 stage actions with the OSC address and the MIDI message that run
// each, and LEARN, which makes the processor bind the next incoming MIDI message to that action. It lies
// inside the stage-mode screen and covers it while shown; the screen fills in the address line. A learnt
// message that could not be saved reads NOT SAVED in its row until the next click on the table.
// Message thread only; the table keeps no data and reads the processor's bindings on every paint.
class StageModeSettingsComponent : public juce::Component, public juce::TableListBoxModel
{
public:
    enum ColumnIds
    {
        nameColumn = 1,
        oscColumn = 2,
        midiColumn = 3,
        learnColumn = 4
    };

    static constexpr int numRows = 20;

    explicit StageModeSettingsComponent (ZkPluginAudioProcessor& processor);
    ~StageModeSettingsComponent() override;

    // The text one cell shows: the action's name, its OSC message, its MIDI message, LEARN, LEARNING or
    // NOT SAVED.
    juce::String getCellText (int row, int columnId) const;

    // How paintCell draws a cell of the given size: its text, font, area, justification and colour.
    struct CellText
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<int> area;
        juce::Justification justification;
        juce::Colour colour;
    };
    CellText layoutCell (int row, int columnId, int width, int height) const;

    // The line under the table that tells a controller where to send: this machine's address (one of the
    // home network, containing "192", is preferred) and the stage-mode OSC port. A pure function of the
    // machine's IPv4 addresses; `juce::IPAddress::getAllAddresses` gives them.
    static juce::String makeOscAddressLine (const juce::Array<juce::IPAddress>& machineAddresses);
    // The line as it stands now: the address when this instance holds the OSC port, else that the port could
    // not be opened (another program or instance holds it), so no address is offered that nothing listens on.
    juce::String currentOscAddressLine() const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;

private:
    ZkPluginAudioProcessor& processor;
    ZkLookAndFeel lookAndFeel;
    float cornerSize = 10.0f;

public:
    // The stage-mode screen sets the address line; tests press the button and read the table.
    juce::Label oscAddressLabel;
    juce::TextButton closeButton;
    juce::TableListBox table;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModeSettingsComponent)
};
