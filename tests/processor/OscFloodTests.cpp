// Floods of OSC packets over real UDP on 127.0.0.1:9093 while the message thread runs: requests coalesce, the
// newest slot wins, hostile packets run nothing, only messages reach the parser, nothing is left to do once the
// sender stops, and a processor destroyed mid-flood is never reached afterwards.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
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

// Counts the changes of one parameter: a switch toggled twice still shows that it was switched.
struct ChangeCount : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float) override { ++changes; }
    std::atomic<int> changes { 0 };
};

// What JUCE's receiver hands its listeners, counted on the receiver's thread; the marker message says where
// the packets sent before it have all been through. The receiver's thread walks its listener list whenever it
// hands a packet over, so this one is added before anything is sent, and the receiver is stopped before it is
// removed.
struct ParsedCount : juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
    explicit ParsedCount (juce::OSCReceiver& receiverToWatch)
        : receiver (receiverToWatch)
    {
        receiver.addListener (this);
    }

    ~ParsedCount() override
    {
        receiver.disconnect();
        receiver.removeListener (this);
    }

    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        const auto address = message.getAddressPattern().toString();
        if (address == "/TORVA/marker")
            ++markers;
        else if (address == "/TORVA/blob")
            ++largeMessages;
    }
    void oscBundleReceived (const juce::OSCBundle&) override { ++bundles; }

    juce::OSCReceiver& receiver;
    std::atomic<int> markers { 0 }, largeMessages { 0 }, bundles { 0 };
};

// Bytes waiting in the receive queue of the socket bound to the stage-mode port, in this test's network
// namespace (the kernel's own count): 0 once the receiver has read everything that reached it.
long queuedBytesOnStagePort()
{
    std::ifstream table ("/proc/net/udp");
    std::string line;
    std::getline (table, line); // the column names
    while (std::getline (table, line))
    {
        // "  sl  local_address rem_address   st tx_queue:rx_queue ...", addresses and queues in hex.
        char local[64] = {}, remote[64] = {};
        unsigned int slot = 0, state = 0;
        unsigned long txQueue = 0, rxQueue = 0;
        if (std::sscanf (line.c_str(), " %u: %63s %63s %x %lx:%lx", &slot, local, remote, &state, &txQueue, &rxQueue)
            != 6)
            continue;
        const std::string address (local);
        const auto colon = address.find (':');
        if (colon != std::string::npos
            && std::stoi (address.substr (colon + 1), nullptr, 16) == torva::test::stageModeOscPort)
            return (long) rxQueue;
    }
    return -1;
}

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

    // Sends the packet once the receiver has read what the flood left in the socket, and runs the message
    // loop until the condition holds. Sent again now and then: packets of the flood still on their way
    // through the loopback may fill the socket again and push it out.
    bool sendUntil (const Packet& packet, const std::function<bool()>& done)
    {
        if (! torva::test::waitUntil ([] { return queuedBytesOnStagePort() == 0; }, 3 * torva::test::faultTimeoutMs))
            return false;
        constexpr int resendAfterMs = 5000;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3 * torva::test::faultTimeoutMs;
        do
        {
            sender.send (packet);
            if (torva::test::waitUntil (done, resendAfterMs))
                return true;
        } while (juce::Time::getMillisecondCounterHiRes() < deadline);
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

namespace
{
const float notANumber = std::numeric_limits<float>::quiet_NaN();

Packet largeBlobMessage()
{
    Packet blob;
    appendInt (blob, 60000);
    blob.resize (60004, 'x');
    return message ("/TORVA/blob", ",b", blob);
}

std::vector<Packet> hostilePackets()
{
    return {
        message ("/TORVA/unknown"),
        message ("/TORVA/slot_7", ",f", floatArgument (notANumber)),
        message ("/torva/slot_1"),                 // case differs
        message ("/TORVA/slot_*"),                 // wildcards equal no address
        message ("/TORVA/{slot_1,slot_2}"),
        message ("/TORVA/" + std::string (60, '*') + "x"), // costly for a pattern matcher, not for a comparison
        message ("/TORVA/" + std::string (65000, 'a')),    // the largest datagram
        largeBlobMessage(),
        nestedBundle (message ("/TORVA/slot_1"), 1),      // bundles are not unpacked
        nestedBundle (message ("/TORVA/compressor"), 3000),
        Packet (4000, '\xff'),                            // not OSC at all
        message ("/TORVA/slot_1", ",f"),                  // argument missing: a format error
    };
}
} // namespace

TEST_F (OscFlood, HostileTrafficRunsNothingAndACommandStillWorksAfterwards)
{
    const auto hostile = hostilePackets();
    for (const auto& packet : hostile)
        ASSERT_LE (packet.size(), 65507u);

    const auto before = parameterValues();
    sender.start (hostile, 24000);
    pumpWhileSending();

    // The receiver and the message thread are free: a real command arrives (after the whole flood, from the same
    // socket) and runs.
    ChangeCount compressorChanges;
    processor->parameters.addParameterListener (ParamId::isCompOn, &compressorChanges);
    EXPECT_TRUE (sendUntil (message ("/TORVA/compressor", ",f", floatArgument (notANumber)),
                            [&] { return compressorChanges.changes > 0; }));
    torva::test::runPendingMessages();
    processor->parameters.removeParameterListener (ParamId::isCompOn, &compressorChanges);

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

// JUCE's parser copies a bundle's contents once per level of nesting, so one deep bundle kept the receiver busy
// for seconds: only messages reach it, the largest ones included.
TEST_F (OscFlood, OnlyMessagesReachTheParser)
{
    ParsedCount parsed (*processor);

    const std::vector<Packet> packets = {
        nestedBundle (message ("/TORVA/compressor"), 1),
        nestedBundle (message ("/TORVA/compressor"), 3000),
        Packet (4000, '\xff'),
        Packet(), // empty datagram
        largeBlobMessage(),
        message ("/TORVA/marker"),
    };
    // One at a time, each after the receiver has read the one before: none is dropped for room in the socket.
    for (const auto& packet : packets)
    {
        sender.send (packet);
        ASSERT_TRUE (torva::test::waitUntil ([] { return queuedBytesOnStagePort() == 0; }));
    }
    ASSERT_TRUE (torva::test::waitUntil ([&] { return parsed.markers > 0; }));

    EXPECT_EQ (parsed.bundles, 0);
    EXPECT_EQ (parsed.largeMessages, 1);
    torva::test::runPendingMessages();
    EXPECT_EQ (listener.calls, 0);
}

// A host may remove the plug-in while a controller floods it. The processor goes with packets queued in its
// socket, read by the receiver and waiting for the message thread as requests; nothing of it may be reached
// afterwards (the address sanitizer build reports any use after the fact), and the next instance takes the port
// and its commands at once.
TEST_F (OscFlood, ProcessorDestroyedDuringAFloodIsNotReachedAfterwards)
{
    // The costliest packet to parse first, so that a receiver taking it in is at work on it when the processor
    // goes; commands among the rest, so that requests wait for the message thread.
    std::vector<Packet> packets { nestedBundle (message ("/TORVA/compressor"), 3000) };
    for (auto& packet : hostilePackets())
        packets.push_back (std::move (packet));
    for (const auto* address : { "/TORVA/slot_2", "/TORVA/compressor", "/TORVA/next_scene", "/TORVA/tuner" })
        packets.push_back (message (address));

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        FloodSender flood;
        flood.start (packets, 24000);
        ASSERT_TRUE (torva::test::waitUntil ([&] { return queuedBytesOnStagePort() > 0 || flood.finished; }));

        processor->removeStageModeListener (&listener);
        processor.reset();

        // The flood goes on against a closed port; whatever the processor left behind runs now, without it.
        ASSERT_TRUE (torva::test::waitUntil ([&] { return flood.finished.load(); }, 3 * torva::test::faultTimeoutMs));
        torva::test::runPendingMessages();
        torva::test::letTimePass (50); // ten turns of the stage-action poller, had it outlived the processor

        processor = std::make_unique<ZkPluginAudioProcessor>();
        ASSERT_TRUE (processor->isOscConnected());
        processor->addStageModeListener (&listener);
    }

    EXPECT_TRUE (sendUntil (message ("/TORVA/slot_3"), [&] { return processor->currentSlot == 2; }));
}
