// One processor driven from every thread that a host and a player use at once. CI builds this test under
// ThreadSanitizer, where any data race between them fails the run; in every build the processor must come out
// whole: its state readable and its output finite.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "../support/TestHelpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// An OSC message without arguments: its address and an empty type-tag string, each padded to four bytes.
std::vector<char> oscMessage (const std::string& address)
{
    std::vector<char> packet;
    for (const auto& text : { address, std::string (",") })
    {
        packet.insert (packet.end(), text.begin(), text.end());
        packet.resize ((packet.size() / 4 + 1) * 4, '\0');
    }
    return packet;
}

// A foot controller on this machine sending OSC messages without arguments to stage mode's port.
struct OscController
{
    OscController()
    {
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) torva::test::stageModeOscPort);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    }
    ~OscController() { ::close (fd); }

    void send (const std::string& path)
    {
        const auto packet = oscMessage (path);
        (void) ::sendto (fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*> (&address),
                         sizeof (address));
    }

    int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
};

// The processor's state after a few changes, as a host saves it.
juce::MemoryBlock stateWith (ZkPluginAudioProcessor& processor, const std::vector<std::pair<const char*, float>>& values,
                             int program)
{
    for (const auto& [id, value] : values)
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);
    processor.setCurrentProgram (program);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

// A host's thread restores states, saves and chooses programs; a second host thread chooses programs; the audio
// thread processes blocks carrying MIDI program changes that run stage actions; a foot controller sends OSC;
// the message thread runs the stage actions, programs and notifications they ask for, preset loads included.
TEST (ThreadSafety, RestoresProgramsBlocksAndOscFromTheirOwnThreads)
{
    const auto stageFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                               .getChildFile ("TORVA/Presets/StageMode.json");
    stageFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (stageFile.replaceWithData (BinaryData::StageMode_json, (size_t) BinaryData::StageMode_jsonSize));
    const bool oscPortFree = ! torva::test::isStageModePortHeldElsewhere();

    auto processor = std::make_unique<ZkPluginAudioProcessor>();
    constexpr int blockSize = 256;
    processor->prepareToPlay (48000.0, blockSize);

    const std::vector<juce::MemoryBlock> states {
        stateWith (*processor, {}, 0),
        stateWith (*processor, { { ParamId::isCompOn, 1.0f }, { ParamId::isDelayOn, 1.0f } }, 12),
        stateWith (*processor, { { ParamId::fxVisible, 0.0f }, { ParamId::isReverbOn, 0.0f } }, 3),
    };

    std::atomic<int> running { 0 };
    std::vector<std::thread> threads;
    const auto start = [&] (auto body)
    {
        ++running;
        threads.emplace_back (
            [&running, body]
            {
            body();
            --running;
        });
    };

    start (
        [&]
        {
        juce::MemoryBlock saved;
        for (int i = 0; i < 150; ++i)
        {
            const auto& state = states[(size_t) i % states.size()];
            processor->setCurrentProgram ((i * 7) % 21);
            processor->setStateInformation (state.getData(), (int) state.getSize());
            processor->getStateInformation (saved);
        }
    });

    start (
        [&]
        {
        for (int i = 0; i < 400; ++i)
        {
            processor->setCurrentProgram ((i * 5) % 21);
            std::this_thread::yield();
        }
    });

    std::atomic<bool> audioFinite { true };
    start (
        [&]
        {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 1500; ++block)
        {
            torva::test::fillSine (buffer, 220.0, 48000.0, 0.25f);
            midi.clear();
            if (block % 8 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, (block / 8) % 20), 0);
            processor->processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        audioFinite = false;
        }
    });

    if (oscPortFree)
        start (
            [&]
            {
            OscController controller;
            const char* const addresses[] = { "/compressor", "/slot_1", "/next_slot", "/tuner", "/delay", "/slot_2" };
            for (int i = 0; i < 600; ++i)
            {
                controller.send (addresses[i % 6]);
                std::this_thread::yield();
            }
        });

    // The message thread runs until every other thread is done; only a hang reaches the limit.
    EXPECT_TRUE (torva::test::waitUntil ([&] { return running == 0; }, 10 * torva::test::faultTimeoutMs));
    for (auto& thread : threads)
        thread.join();
    torva::test::runPendingMessages();

    EXPECT_TRUE (audioFinite);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()), nullptr);
    processor.reset();
    torva::test::runPendingMessages();
}

// A host ends the processor on a thread of its own, holding the message manager's lock as JUCE's VST3 wrapper
// does when it releases the plug-in, while the message thread is inside a stage action (here a slot that a pedal
// chose, held at its notification). Timers and updates of JUCE's own (the parameter tree's among them) are safe
// to stop only from the message thread or under that lock: the end waits for the action, and nothing of the
// processor's ending needs the message thread, which the lock holds still.
TEST (ThreadSafety, AProcessorEndedOnAHostThreadWaitsForTheStageActionUnderWay)
{
    auto processor = std::make_unique<ZkPluginAudioProcessor>();
    processor->prepareToPlay (48000.0, 256);

    std::atomic<bool> ended { false };
    std::thread host;
    struct HeldSlotChange : ZkPluginAudioProcessor::StageModeListener
    {
        std::function<void()> onChange;
        void stageModeChanged() override
        {
            if (auto change = std::exchange (onChange, nullptr))
                change();
        }
    } listener;
    bool endedDuringTheAction = true;
    listener.onChange = [&]
    {
        host = std::thread (
            [&]
            {
            const juce::MessageManagerLock lock;
            processor.reset();
            ended = true;
        });
        // Without running the message loop: long enough for an end that did not wait to finish.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (! ended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        endedDuringTheAction = ended.load();
    };
    processor->addStageModeListener (&listener);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 2), 0); // slot 1
    processor->processBlock (buffer, midi);

    EXPECT_TRUE (torva::test::waitUntil ([&] { return ended.load(); })) << "the processor never ended";
    if (host.joinable())
        host.join();
    EXPECT_FALSE (endedDuringTheAction) << "the processor ended while the message thread ran its stage action";
    torva::test::runPendingMessages();
}
