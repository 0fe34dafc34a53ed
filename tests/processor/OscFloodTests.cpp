// Floods of OSC packets over real UDP on 127.0.0.1:9093 while the message thread runs: requests coalesce, the
// newest slot wins, hostile packets run nothing, and nothing is left to do once the sender stops.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Packet = std::vector<char>;

// OSC strings are NUL-terminated and padded to four bytes.
void appendString (Packet& packet, const std::string& text)
{
    packet.insert (packet.end(), text.begin(), text.end());
    packet.resize ((packet.size() / 4 + 1) * 4, '\0');
}

void appendInt (Packet& packet, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back ((char) ((value >> shift) & 0xff));
}

Packet message (const std::string& address, const std::string& typeTags = ",", const Packet& arguments = {})
{
    Packet packet;
    appendString (packet, address);
    appendString (packet, typeTags);
    packet.insert (packet.end(), arguments.begin(), arguments.end());
    return packet;
}

Packet floatArgument (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    Packet argument;
    appendInt (argument, bits);
    return argument;
}

// A bundle holding one element, nested depth times.
Packet nestedBundle (const Packet& innermost, int depth)
{
    Packet element = innermost;
    for (int level = 0; level < depth; ++level)
    {
        Packet bundle;
        appendString (bundle, "#bundle");
        appendInt (bundle, 0);
        appendInt (bundle, 1); // time tag "immediately"
        appendInt (bundle, (std::uint32_t) element.size());
        bundle.insert (bundle.end(), element.begin(), element.end());
        element = std::move (bundle);
    }
    return element;
}

// Sends prepared packets to the stage-mode port from a thread of its own, so the message thread keeps
// running meanwhile, the way a foot controller (or an attacker) sends to a running program.
class FloodSender
{
public:
    FloodSender()
    {
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) torva::test::stageModeOscPort);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    }

    ~FloodSender()
    {
        if (thread.joinable())
            thread.join();
        ::close (fd);
    }

    bool isOpen() const { return fd >= 0; }

    void send (const Packet& packet)
    {
        (void) ::sendto (fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*> (&address),
                         sizeof (address));
    }

    // Sends count packets, taking them from the list in turn.
    void start (std::vector<Packet> packets, int count)
    {
        thread = std::thread (
            [this, packets = std::move (packets), count]
            {
            for (int i = 0; i < count; ++i)
                send (packets[(size_t) i % packets.size()]);
            finished = true;
        });
    }

    std::atomic<bool> finished { false };

private:
    int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    std::thread thread;
};

struct ListenerCount : ZkPluginAudioProcessor::StageModeListener
{
    void stageModeChanged() override { ++calls; }
    int calls = 0;
};

class OscFlood : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (torva::test::isStageModePortHeldElsewhere())
            GTEST_SKIP() << torva::test::stageModePortHeldMessage;

        const auto stageFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                   .getChildFile ("TORVA/Presets/StageMode.json");
        stageFile.getParentDirectory().createDirectory();
        stageFile.replaceWithData (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize);

        processor = std::make_unique<ZkPluginAudioProcessor>();
        ASSERT_TRUE (processor->isOscConnected());
        ASSERT_TRUE (sender.isOpen());
        processor->addStageModeListener (&listener);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->removeStageModeListener (&listener);
    }

    // Runs the message loop until the sender is done; a flood under a sanitizer takes a while.
    void pumpWhileSending()
    {
        ASSERT_TRUE (torva::test::waitUntil ([this] { return sender.finished.load(); },
                                             3 * torva::test::faultTimeoutMs));
    }

    // Sends the packet and runs the message loop until the condition holds; sent again now and then, as UDP
    // may drop it while the receiver still works through the flood.
    bool sendUntil (const Packet& packet, const std::function<bool()>& done)
    {
        constexpr int resendAfterMs = 2000;
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            sender.send (packet);
            if (torva::test::waitUntil (done, resendAfterMs))
                return true;
        }
        return false;
    }

    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (auto* parameter : processor->getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    std::unique_ptr<ZkPluginAudioProcessor> processor;
    ListenerCount listener;
    FloodSender sender;
};
} // namespace

TEST_F (OscFlood, SlotRequestsCoalesceTheNewestWinsAndNothingIsLeftAfterwards)
{
    // Slots 1 to 4 and 6 of scene 1 in turn, as fast as the socket takes them.
    std::vector<Packet> slots;
    for (const int slot : { 1, 2, 3, 4, 6 })
        slots.push_back (message ("/TORVA/slot_" + std::to_string (slot)));
    constexpr int numPackets = 200000;
    sender.start (slots, numPackets);
    pumpWhileSending();

    // The newest request wins: slot 5 after everything else (from the same socket, so it arrives last).
    ASSERT_TRUE (sendUntil (message ("/TORVA/slot_5"), [&] { return processor->currentSlot == 4; }));
    const int loads = listener.calls;

    // Each slot request loads a preset: they wait in one place, so the loads are a tiny part of the requests.
    EXPECT_GE (loads, 1);
    EXPECT_LT (loads, numPackets / 100);

    // Nothing else waits: the message thread has no work left from the flood.
    torva::test::runPendingMessages();
    EXPECT_EQ (listener.calls, loads);
    EXPECT_EQ (processor->currentSlot, 4);
}

TEST_F (OscFlood, HostileTrafficRunsNothingAndACommandStillWorksAfterwards)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Packet> hostile = {
        message ("/TORVA/unknown"),
        message ("/TORVA/slot_7", ",f", floatArgument (nan)),
        message ("/torva/slot_1"),                 // case differs
        message ("/TORVA/slot_*"),                 // wildcards equal no address
        message ("/TORVA/{slot_1,slot_2}"),
        message ("/TORVA/" + std::string (60, '*') + "x"), // costly for a pattern matcher, not for a comparison
        message ("/TORVA/" + std::string (65000, 'a')),    // the largest datagram
        message ("/TORVA/blob", ",b", [] { Packet p; appendInt (p, 60000); p.resize (60004, 'x'); return p; }()),
        nestedBundle (message ("/TORVA/slot_1"), 1),      // bundles are not unpacked
        nestedBundle (message ("/TORVA/compressor"), 3000),
        Packet (4000, '\xff'),                            // not OSC at all
        message ("/TORVA/slot_1", ",f"),                  // argument missing: a format error
    };
    for (const auto& packet : hostile)
        ASSERT_LE (packet.size(), 65507u);

    const auto before = parameterValues();
    sender.start (hostile, 24000);
    pumpWhileSending();

    // The receiver and the message thread are free: a real command arrives (after the whole flood, from the same
    // socket) and runs.
    auto* compressor = processor->parameters.getRawParameterValue (ParamId::isCompOn);
    const float compressorBefore = compressor->load();
    EXPECT_TRUE (sendUntil (message ("/TORVA/compressor", ",f", floatArgument (nan)),
                            [&] { return compressor->load() != compressorBefore; }));
    torva::test::runPendingMessages();

    // Nothing of the flood ran.
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (processor->currentSlot, -1);
    auto after = parameterValues();
    const auto compressorIndex = (size_t) processor->parameters.getParameter (ParamId::isCompOn)->getParameterIndex();
    after[compressorIndex] = before[compressorIndex];
    EXPECT_EQ (after, before);
}

// Requests that wait together run in the order they arrived, not in the order of the actions: a slot picked
// before a scene step is left behind with its scene.
TEST_F (OscFlood, RequestsWaitingTogetherRunInTheOrderTheyArrived)
{
    // Sent while the message thread is busy here, so both wait for the same turn.
    sender.send (message ("/TORVA/slot_2"));
    sender.send (message ("/TORVA/next_scene"));
    torva::test::waitUntil ([&] { return processor->currentScene == 1; });
    torva::test::runPendingMessages();

    EXPECT_EQ (processor->currentScene, 1);
    EXPECT_EQ (processor->currentSlot, -1);
    EXPECT_EQ (listener.calls, 2); // the slot, then the scene
}
