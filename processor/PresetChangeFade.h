#pragma once

#include "dsp/common/AudioHandOff.h"
#include "dsp/common/SwitchFade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// A preset load or state restore changes many values at once: switches, levels that glide, and values that do not
// glide at all (the amplifier's gain, a cabinet, the modulation's rate). Made while audio plays, the change is
// carried out inside a short silence: the output fades out along SwitchFade's curve, the loader applies the new
// values once the output is silent, the chain restarts from them as a set-up leaves it (every switch and glide at
// its value, the modulation at the start of its sweep), and the output fades back in. A change made before audio
// runs only asks the next block for that restart, so the first block sounds at the new values with no fade.
//
// Threads: holdSilence, isSilentFor, release and restartAtNextBlock on the loading thread (message or host
// thread); beginBlock, endBlock, finishFade and skipBlock on the audio thread; prepare and settle while no audio
// runs.
class PresetChangeFade
{
public:
    PresetChangeFade() noexcept { fade.jumpTo (true); }

    void prepare (double sampleRate) noexcept { fade.prepare (sampleRate); }

    // At full level at once (a set-up: nothing plays through the fade).
    void settle() noexcept
    {
        fade.jumpTo (true);
        restart.discard();
    }

    // --- Loading thread ---------------------------------------------------------------------------------
    // Asks the audio for silence; the returned ticket names this request to isSilentFor.
    std::uint32_t holdSilence() noexcept
    {
        auto ticket = nextTicket.fetch_add (1, std::memory_order_relaxed) + 1;
        if (ticket == 0) // the count wrapped: 0 means no request
            ticket = nextTicket.fetch_add (1, std::memory_order_relaxed) + 1;
        silenceRequest.store (ticket, std::memory_order_release);
        return ticket;
    }

    // Whether the audio has faded out since this request and holds the output silent.
    bool isSilentFor (std::uint32_t ticket) const noexcept
    {
        return silentFor.load (std::memory_order_acquire) == ticket;
    }

    // The new values are in place: the next block restarts the chain from them and fades in.
    void release() noexcept
    {
        restart.request();
        silenceRequest.store (0, std::memory_order_release);
    }

    // A change made while no audio runs: the next block starts from it, at full level.
    void restartAtNextBlock() noexcept { restart.request(); }

    // Blocks the audio thread has started: the loader sees from it whether audio is still coming.
    std::uint64_t blocksStarted() const noexcept { return blocks.load (std::memory_order_acquire); }

    // --- Audio thread -----------------------------------------------------------------------------------
    // At the start of a block: true when the chain is to restart from new values now. The request is read once
    // per block, so a release in the middle of a block leaves that block silent and restarts the next one.
    bool beginBlock() noexcept
    {
        blocks.fetch_add (1, std::memory_order_acq_rel);
        blockRequest = silenceRequest.load (std::memory_order_acquire);
        if (blockRequest != 0)
            return false;
        silentFor.store (0, std::memory_order_relaxed);
        return restart.take();
    }

    // At the end of a block: fades the output out (while silence is asked for) or back in, and reports silence.
    void endBlock (float* const* channels, int numChannels, int numSamples) noexcept
    {
        fade.fadeTo (blockRequest == 0);
        if (numSamples > 0 && (fade.isMoving() || fade.isOff()))
            for (int start = 0; start < numSamples; start += chunkLength)
            {
                const int length = juce::jmin (chunkLength, numSamples - start);
                fade.fill (gains.data(), length);
                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::multiply (channels[c] + start, gains.data(), length);
            }
        if (blockRequest != 0 && fade.isOff())
            silentFor.store (blockRequest, std::memory_order_release);
    }

    // At the transport's start, after beginBlock: the fade arrives where it is going at once, so a render starts
    // at full level (or, with a change waiting, silent at once).
    void finishFade() noexcept
    {
        fade.jumpTo (blockRequest == 0);
        if (blockRequest != 0)
            silentFor.store (blockRequest, std::memory_order_release);
    }

    // A block in which the chain does not sound (the host's bypass rests): a change is inaudible, so silence is
    // reported at once and a restart carried out without fading.
    bool skipBlock() noexcept
    {
        blocks.fetch_add (1, std::memory_order_acq_rel);
        const auto request = silenceRequest.load (std::memory_order_acquire);
        silentFor.store (request, std::memory_order_release);
        return request == 0 && restart.take();
    }

private:
    static constexpr int chunkLength = 256;

    SwitchFade fade;
    std::array<float, chunkLength> gains {};
    std::uint32_t blockRequest = 0;

    std::atomic<std::uint32_t> nextTicket { 0 };
    std::atomic<std::uint32_t> silenceRequest { 0 };
    std::atomic<std::uint32_t> silentFor { 0 };
    std::atomic<std::uint64_t> blocks { 0 };
    HandOff<void> restart;
};
