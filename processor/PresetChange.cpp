#include "processor/ZkPluginAudioProcessor.h"

#include <thread>

bool ZkPluginAudioProcessor::hasAudioRunSinceSetUp() const
{
    return isPrepared.load() && presetChange.blocksStarted() > blocksAtSetUp.load();
}

bool ZkPluginAudioProcessor::isAudioRunningElsewhere() const
{
    // Not by this thread: a loader running between blocks on the audio thread itself would wait for a block that
    // cannot come.
    return hasAudioRunSinceSetUp() && ! isSuspended()
           && audioThread.load (std::memory_order_relaxed) != juce::Thread::getCurrentThreadId();
}

void ZkPluginAudioProcessor::changeSound (const std::function<void()>& change)
{
    if (! isAudioRunningElsewhere())
    {
        change();
        // Before audio runs, the first block starts from the new values. Between two blocks on the audio thread
        // itself, the switches crossfade and the levels glide as they do for a host's edits.
        if (! hasAudioRunSinceSetUp())
            presetChange.restartAtNextBlock();
        return;
    }

    // The fade takes a few milliseconds of audio. A host may stop calling processBlock at any time without saying
    // so: when no block has started for a while, the change is made without waiting any longer.
    const auto ticket = presetChange.holdSilence();
    const double blockMs = 1000.0 * currentBlockSize / juce::jmax (1.0, currentSampleRate);
    const double stallMs = juce::jmax (250.0, 4.0 * blockMs);
    auto blocksSeen = presetChange.blocksStarted();
    double lastBlockAt = juce::Time::getMillisecondCounterHiRes();
    // Blocks of no samples never bring the fade on: the wait has an end however blocks come.
    const double giveUpAt = lastBlockAt + 10.0 * stallMs;
    while (! presetChange.isSilentFor (ticket) && isAudioRunningElsewhere())
    {
        std::this_thread::sleep_for (std::chrono::microseconds (500));
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (const auto blocks = presetChange.blocksStarted(); blocks != blocksSeen)
        {
            blocksSeen = blocks;
            lastBlockAt = now;
        }
        else if (now - lastBlockAt > stallMs)
            break;
        if (now > giveUpAt)
            break;
    }

    // Released also when the change throws, so the sound never stays silent.
    const juce::ScopeGuard fadeBackIn { [this] { presetChange.release(); } };
    change();
}
