// Stage-mode OSC over real UDP on 127.0.0.1:9093.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <juce_osc/juce_osc.h>

#include <csignal>
#include <functional>
#include <memory>

#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::File stageFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("TORVA")
        .getChildFile ("Presets")
        .getChildFile ("StageMode.json");
}

// Runs the message loop until the condition holds or a generous limit passes; the receiver thread leaves
// each request for the message thread.
bool pumpUntil (const std::function<bool()>& done)
{
    return torva::test::waitUntil (done);
}

float value (const ZkPluginAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

class StageModeOsc : public ::testing::Test
{
protected:
    StageModeOsc()
    {
        writeStageFile (juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize));
        EXPECT_TRUE (sender.connect ("127.0.0.1", 9093));
    }

    void SetUp() override
    {
        if (torva::test::isStageModePortHeldElsewhere())
            GTEST_SKIP() << torva::test::stageModePortHeldMessage;
    }

    ~StageModeOsc() override
    {
        // Only one processor at a time can own the port: every test leaves with none.
        second.reset();
        processor.reset();
        writeStageFile (juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize));
        if (createdPreset != juce::File())
            createdPreset.deleteFile();
    }

    static void writeStageFile (const juce::String& text)
    {
        stageFile().getParentDirectory().createDirectory();
        stageFile().replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    juce::OSCSender sender;
    std::unique_ptr<ZkPluginAudioProcessor> processor, second;
    juce::File createdPreset;
};
} // namespace

TEST_F (StageModeOsc, SlotMessageOverUdpLoadsTheSlotPreset)
{
    processor = std::make_unique<ZkPluginAudioProcessor>();
    ASSERT_TRUE (processor->isOscConnected()) << "is another process holding UDP port 9093?";

    // Scene 1, slot 3 holds the factory preset Jazz_Clean.
    const auto jazzClean = processor->presetFolder.getChildFile ("Factory").getChildFile ("Jazz_Clean.xml");
    if (! jazzClean.existsAsFile())
    {
        jazzClean.getParentDirectory().createDirectory();
        jazzClean.replaceWithData (BinaryData::Jazz_Clean_xml, (size_t) BinaryData::Jazz_Clean_xmlSize);
        createdPreset = jazzClean;
    }

    ASSERT_TRUE (sender.send ("/TORVA/slot_3"));
    EXPECT_TRUE (pumpUntil ([&] { return processor->currentSlot == 2; }));
    EXPECT_EQ (processor->getActivePresetPath(), jazzClean.getFullPathName());

    // Arguments are never read: a float 0 toggles as well.
    const float reverbBefore = value (*processor, ParamId::isReverbOn);
    ASSERT_TRUE (sender.send ("/TORVA/reverb", 0.0f));
    EXPECT_TRUE (pumpUntil ([&] { return value (*processor, ParamId::isReverbOn) != reverbBefore; }));
}

TEST_F (StageModeOsc, SecondInstanceCannotTakeTheFirstOnesMessages)
{
    processor = std::make_unique<ZkPluginAudioProcessor>();
    second = std::make_unique<ZkPluginAudioProcessor>();
    ASSERT_TRUE (processor->isOscConnected()) << "is another process holding UDP port 9093?";
    EXPECT_FALSE (second->isOscConnected());

    const float firstBefore = value (*processor, ParamId::isCompOn);
    const float secondBefore = value (*second, ParamId::isCompOn);
    ASSERT_TRUE (sender.send ("/TORVA/compressor"));
    EXPECT_TRUE (pumpUntil ([&] { return value (*processor, ParamId::isCompOn) != firstBefore; }));
    EXPECT_EQ (value (*second, ParamId::isCompOn), secondBefore);
}

TEST_F (StageModeOsc, InvalidAddressIsSkippedAndTheOthersStillWork)
{
    auto data = juce::JSON::parse (juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize));
    auto* osc = data.getProperty ("OSC", {}).getDynamicObject();
    osc->setProperty ("reverb", "/re verb");
    osc->setProperty ("delay", "/del#ay");
    osc->setProperty ("phaser", juce::String::fromUTF8 ("/phas\xc3\xa9r"));
    writeStageFile (juce::JSON::toString (data));

    const auto output = torva::test::captureLogOutput ([this]
                                                       { processor = std::make_unique<ZkPluginAudioProcessor>(); });

    EXPECT_NE (output.find ("\"/TORVA/re verb\" of reverb is not a valid OSC address"), std::string::npos);
    EXPECT_NE (output.find ("\"/TORVA/del#ay\" of delay is not a valid OSC address"), std::string::npos);
    ASSERT_EQ (processor->stageOscAddresses.size(), 20);
    EXPECT_EQ (processor->stageOscAddresses[15], "/TORVA/re verb"); // still listed for the bindings table
    ASSERT_TRUE (processor->isOscConnected()) << "is another process holding UDP port 9093?";

    const float before = value (*processor, ParamId::isCompOn);
    ASSERT_TRUE (sender.send ("/TORVA/compressor"));
    EXPECT_TRUE (pumpUntil ([&] { return value (*processor, ParamId::isCompOn) != before; }));
}

// Another process holding the port: the check the OSC tests skip on sees it, a processor still starts (without
// OSC), and the port counts as free again once that process is gone.
TEST (StageModePort, HeldByAnotherProcessIsReportedAndTheProcessorRunsWithoutIt)
{
    if (torva::test::isStageModePortHeldElsewhere())
        GTEST_SKIP() << torva::test::stageModePortHeldMessage;

    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const pid_t parent = ::getpid();
    const pid_t holder = ::fork();
    ASSERT_GE (holder, 0);
    if (holder == 0)
    {
        // The child only makes system calls: it binds the port, says so and waits to be killed, by this test or
        // (should the test die first) by the kernel.
        if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit (1);
        const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) torva::test::stageModeOscPort);
        address.sin_addr.s_addr = htonl (INADDR_ANY);
        const char status = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 ? 'y' : 'n';
        (void) ! ::write (ready[1], &status, 1);
        for (;;)
            ::pause();
    }

    // Ended by its id however the test ends.
    struct Holder
    {
        pid_t id;
        void end()
        {
            if (id <= 0)
                return;
            ::kill (id, SIGKILL);
            ::waitpid (id, nullptr, 0);
            id = -1;
        }
        ~Holder() { end(); }
    } holding { holder };

    ::close (ready[1]);
    pollfd said { ready[0], POLLIN, 0 };
    char status = 0;
    const bool heard = ::poll (&said, 1, torva::test::faultTimeoutMs) == 1 && ::read (ready[0], &status, 1) == 1;
    ::close (ready[0]);
    ASSERT_TRUE (heard) << "the process binding the port (" << holder << ") never said whether it could";
    EXPECT_EQ (status, 'y');

    EXPECT_TRUE (torva::test::isStageModePortHeldElsewhere());
    {
        ZkPluginAudioProcessor processor;
        EXPECT_FALSE (processor.isOscConnected());
    }

    holding.end();
    EXPECT_FALSE (torva::test::isStageModePortHeldElsewhere());
}
