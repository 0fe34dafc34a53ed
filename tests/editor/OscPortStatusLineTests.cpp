// The address line under the stage-mode bindings table tells the truth about the OSC port: the address to send
// to while this instance listens, and that the port could not be opened while something else holds it.
#include <gtest/gtest.h>

#include "editor/screens/StageModeComponent.h"
#include "PanelTestSupport.h"

#include <memory>

using namespace torva::test;

namespace
{
struct OscAddressLineCase
{
    const char* what;
    bool portTakenBeforehand;
};

void PrintTo (const OscAddressLineCase& c, std::ostream* out)
{
    *out << c.what;
}

class OscPortStatusLine : public ::testing::TestWithParam<OscAddressLineCase>
{
protected:
    static void SetUpTestSuite() { ignoreXErrors(); }
};
} // namespace

TEST_P (OscPortStatusLine, SaysWhetherThePortIsOpen)
{
    useScreen (1920, 1440);
    writeDefaultStageModeFile();

    // Another program holding the port: bound before the processor tries.
    juce::DatagramSocket otherProgram (false);
    if (GetParam().portTakenBeforehand)
    {
        ASSERT_TRUE (otherProgram.bindToPort (ZkPluginAudioProcessor::stageOscPort));
    }

    ZkPluginAudioProcessor processor;
    EXPECT_EQ (processor.isOscConnected(), ! GetParam().portTakenBeforehand);

    StageModeComponent screen (processor);
    screen.setBounds (0, 0, 1000, 600);
    OnScreen shown (screen);
    screen.showStageMode();
    clickAt (screen, screen.settingsButton.getBounds().getCentre());
    ASSERT_TRUE (screen.bindingsTable.isVisible());

    const auto line = screen.bindingsTable.oscAddressLabel.getText();
    if (GetParam().portTakenBeforehand)
    {
        EXPECT_EQ (line, "OSC port 9093 could not be opened");
    }
    else
    {
        EXPECT_TRUE (line.startsWith ("OSC Address: ")) << line;
        EXPECT_TRUE (line.endsWith ("::9093")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P (StageModeBindings, OscPortStatusLine,
                          ::testing::Values (OscAddressLineCase { "PortFree", false },
                                             OscAddressLineCase { "PortTaken", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.what); });
