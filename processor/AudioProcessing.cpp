#include "processor/ZkPluginAudioProcessor.h"

#include <cmath>
#include <cstring>

//==============================================================================
void ZkPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int requestedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    // A host that re-announces the same set-up only gets the reset.
    if ((long long) sampleRate != (long long) currentSampleRate || requestedBlockSize != currentBlockSize)
        setUpStages (sampleRate, requestedBlockSize);

    resetRequest.discard();
    // A new set-up keeps the neural models' state; only a blown-up chain clears it.
    resetChain (false);
    presetChange.settle();
    blocksAtSetUp.store (presetChange.blocksStarted());
    isPrepared.store (true);
}

void ZkPluginAudioProcessor::releaseResources()
{
    isPrepared.store (false);
}

void ZkPluginAudioProcessor::setUpStages (double sampleRate, int newBlockSize)
{
    currentSampleRate = sampleRate;
    currentBlockSize = newBlockSize;
    const double fs = currentSampleRate;

    analysisMix.assign ((size_t) stageCapacity (newBlockSize), 0.0f);

    meters.prepare (fs);
    tuner.prepare (fs, stageCapacity (newBlockSize));
    dynamicControl.prepare (fs);
    inputGain.store (decibelsToGain (readParameter (inputGainDbParam, 0.0f)), std::memory_order_relaxed);
    outputGain.store (decibelsToGain (readParameter (outputGainDbParam, 0.0f)), std::memory_order_relaxed);
    inputGainGlide.prepare (fs);
    outputGainGlide.prepare (fs);
    prePostEq.prepare (fs);
    noiseGate.prepare (fs, stageCapacity (newBlockSize));
    compressor.prepare (fs);
    overdrive.prepare (fs);
    chorus.prepare (fs);
    phaser.prepare (fs);
    amp.prepare (fs);
    cabinet.prepare (fs, newBlockSize);
    for (auto* fade : { &tunerMute, &lowCutSwitch, &compressorSwitch, &phaserSwitch, &chorusSwitch, &overdriveSwitch,
                        &ampSwitch, &cabinetSwitch, &highCutSwitch, &chainSwitch })
        fade->prepare (fs);
    headphoneEq.prepare (fs);
    delay.prepare (fs);
    reverb.prepare (fs);
    limiter.prepare (fs);
    presetChange.prepare (fs);
}

void ZkPluginAudioProcessor::resetDsp()
{
    // The chain's state belongs to the audio thread: the next block carries the reset out.
    resetRequest.request();
}

void ZkPluginAudioProcessor::resetChain (bool resetModels)
{
    meters.reset();
    inputGainGlide.setTarget (inputGain.load (std::memory_order_relaxed));
    inputGainGlide.settle();
    outputGainGlide.setTarget (outputGain.load (std::memory_order_relaxed));
    outputGainGlide.settle();
    noiseGate.reset();
    compressor.reset();
    overdrive.reset();
    amp.reset (resetModels);
    cabinet.reset();
    prePostEq.reset();
    headphoneEq.reset();
    tuner.reset();
    resetEffectState();
    limiter.reset();
    dynamicControl.getAnalyser().reset();
    settleSwitches();
}

void ZkPluginAudioProcessor::settleSwitches() noexcept
{
    tunerMute.settle (tuner.isActive() && tuner.isMuted());
    lowCutSwitch.settle (prePostEq.isLowCutOn());
    compressorSwitch.settle (compressor.isOn());
    phaserSwitch.settle (phaser.isOn());
    chorusSwitch.settle (chorus.isOn());
    overdriveSwitch.settle (overdrive.isOn());
    ampSwitch.settle (amp.isOn());
    cabinetSwitch.settle (cabinet.isOn());
    highCutSwitch.settle (prePostEq.isHighCutOn());
    chainSwitch.settle (! hostBypass->get());
}

void ZkPluginAudioProcessor::restartAtTransportStart()
{
    // A render starts from the same state whatever ran before it: the chain as a set-up leaves it with the
    // neural models cleared too, every switch and gain where it is set, and the output at full level at once.
    resetChain (true);
    presetChange.finishFade();
}

void ZkPluginAudioProcessor::resetEffectState()
{
    chorus.reset();
    phaser.reset();
    delay.reset();
    reverb.reset();
}

//==============================================================================
namespace
{
// A host (or its plug-in client) may hand the same memory as two channels. The chain then runs over the
// leading channels that are distinct only, so no gain or stage is applied twice to the same samples.
int countDistinctChannels (float* const* channels, int numChannels)
{
    for (int c = 1; c < numChannels; ++c)
        for (int earlier = 0; earlier < c; ++earlier)
            if (channels[c] == channels[earlier])
                return c;
    return numChannels;
}

// The tuner page's mute: a multiplication rather than a clear, so a not-a-number in the input still shows.
void silence (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::multiply (channels[c], 0.0f, numSamples);
}
} // namespace

void ZkPluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    float* const* channels = buffer.getArrayOfWritePointers();
    passFoldedInput (channels, countDistinctChannels (channels, juce::jmin (buffer.getNumChannels(), 32)),
                     buffer.getNumSamples());
}

void ZkPluginAudioProcessor::passFoldedInput (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (foldInput (channels, numChannels, numSamples) == 1 && numChannels >= 2 && numSamples > 0)
        std::memmove (channels[1], channels[0], (size_t) numSamples * sizeof (float));
}

int ZkPluginAudioProcessor::foldInput (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (getTotalNumInputChannels() != 2 || numChannels != 2)
        return 1;

    const int mode = inputMode.load (std::memory_order_relaxed);
    if (mode == 1)
        juce::FloatVectorOperations::add (channels[0], channels[1], numSamples);
    return mode == 2 ? 2 : 1;
}

void ZkPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The host's program change waits for this block, which carries it in its process data.
    hostPrograms.blockProcessed();
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    // Bypassed once the switch to it has faded: no stage, meter or stage-mode MIDI. A preset change is not
    // heard there, so it needs no fade.
    const bool bypassed = hostBypass->get();
    if (bypassed && chainSwitch.restsAt (false))
    {
        if (presetChange.skipBlock())
            resetChain (false);
        processBlockBypassed (buffer, midiMessages);
        return;
    }

    // Stage-mode MIDI goes to the message thread through a lock-free queue; what does not fit is dropped.
    for (const auto metadata : midiMessages)
        stageMidiQueue.push (metadata.data, metadata.numBytes);

    juce::ScopedNoDenormals noDenormals;

    if (resetRequest.take())
        resetChain (true);
    // After a preset change, or a restore, the chain starts from the new values as a set-up leaves it.
    if (presetChange.beginBlock())
        resetChain (false);

    const bool standalone = isRunningStandalone();

    if (! standalone)
        if (auto* hostPlayHead = getPlayHead())
            if (const auto position = hostPlayHead->getPosition())
            {
                lastPositionInfo = *position;
                const bool playing = position->getIsPlaying();
                if (playing && ! wasPlaying.load (std::memory_order_relaxed))
                    restartAtTransportStart();
                wasPlaying.store (playing, std::memory_order_relaxed);
                // A host's tempo is taken as reported, fractions included (a host counting in ticks reports
                // 110 bpm as 109.99999993), when it is a tempo at all. A synced delay follows it here, so it
                // does whether or not an editor is open.
                if (const auto bpm = position->getBpm(); bpm && *bpm >= 1.0 && *bpm < 1.0e6)
                {
                    hostBpm.store (*bpm, std::memory_order_relaxed);
                    delay.followHostTempo (*bpm);
                }
            }

    const int numSamples = buffer.getNumSamples();
    const int numBufferChannels = buffer.getNumChannels();
    if (numBufferChannels == 0)
    {
        presetChange.endBlock (nullptr, 0, numSamples);
        return;
    }

    // Longer host blocks run through the chain in pieces the stages were sized for.
    const int pieceLength = stageCapacity (currentBlockSize);
    float* pieceChannels[32] {};
    float* const* bufferChannels = buffer.getArrayOfWritePointers();
    const int numPieceChannels = countDistinctChannels (bufferChannels, juce::jmin (numBufferChannels, 32));
    int start = 0;
    do
    {
        const int length = juce::jmin (pieceLength, numSamples - start);
        for (int c = 0; c < numPieceChannels; ++c)
            pieceChannels[c] = bufferChannels[c] + start;
        // Switching the bypass crossfades between the chain and the input it passes.
        chainSwitch.process (
            ! bypassed, pieceChannels, length, numPieceChannels,
            [&] (float* const* c, int n) { processPiece (c, numPieceChannels, n, standalone); },
            [&] (float* const* c, int n) { passFoldedInput (c, juce::jmin (numPieceChannels, 2), n); });
        start += length;
    } while (start < numSamples);

    // While a preset change is waiting for silence, the output fades out; afterwards, back in.
    presetChange.endBlock (bufferChannels, numPieceChannels, numSamples);

    // A not-a-number anywhere means the chain blew up: clear all state and leave the block silent.
    for (int c = 0; c < numBufferChannels; ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            if (std::isnan (samples[i]))
            {
                resetChain (true);
                if (! buffer.hasBeenCleared())
                    buffer.clear();
                return;
            }
    }
}

void ZkPluginAudioProcessor::processPiece (float* const* channels, int numBufferChannels, int n, bool standalone)
{
    // Every switch below crossfades when it moves while audio plays; resting, it only runs the stage when on.
    int nch = foldInput (channels, numBufferChannels, n);

    if (tuner.isActive())
        tuner.analyse (channels, n, nch);
    tunerMute.process (tuner.isActive() && tuner.isMuted(), channels, n, nch,
                       [nch] (float* const* c, int length) { silence (c, nch, length); });

    const float gainIn = inputGain.load (std::memory_order_relaxed);

    if (dynamicControl.isOn() && dynamicControl.isAnalyserActive())
    {
        float* mix = analysisMix.data();
        juce::FloatVectorOperations::copyWithMultiply (mix, channels[0], gainIn / (float) nch, n);
        if (nch == 2)
            juce::FloatVectorOperations::addWithMultiply (mix, channels[1], gainIn / (float) nch, n);
        dynamicControl.getAnalyser().process (mix, n);
    }

    lowCutSwitch.process (prePostEq.isLowCutOn(), channels, n, nch,
                          [&] (float* const* c, int length) { prePostEq.processLowCut (c, length, nch, true); });

    noiseGate.detect (channels, n, nch);

    // The gains glide to new values, so a host's automation, taken once per block, makes no steps.
    inputGainGlide.setTarget (gainIn);
    inputGainGlide.apply (channels, numBufferChannels, n);

    meters.process (channels, n, nch);

    // Switched in while a note rings, the compressor starts from the note's level instead of from silence.
    if (compressor.isOn() && compressorSwitch.restsAt (false))
        compressor.startEnvelopes (channels, n, nch);
    compressorSwitch.process (compressor.isOn(), channels, n, nch,
                              [&] (float* const* c, int length) { compressor.processSwitchedIn (c, length, nch); });

    processModulation (0, channels, n, nch);

    overdriveSwitch.process (overdrive.isOn(), channels, n, nch,
                             [&] (float* const* c, int length) { overdrive.processSwitchedIn (c, length, nch); });

    ampSwitch.process (amp.isOn(), channels, n, nch,
                       [&] (float* const* c, int length) { amp.process (c, length, nch); });

    // While the cabinet is off, a pending impulse response waits.
    if (cabinet.isOn() && cabinet.hasPendingChange())
        cabinet.loadPendingImpulseResponse();
    cabinetSwitch.process (cabinet.isOn(), channels, n, nch,
                           [&] (float* const* c, int length) { cabinet.processSwitchedIn (c, length, nch); });

    highCutSwitch.process (prePostEq.isHighCutOn(), channels, n, nch,
                           [&] (float* const* c, int length) { prePostEq.processHighCut (c, length, nch, true); });

    noiseGate.applyGain (channels, n, nch);

    processModulation (1, channels, n, nch);

    if (standalone && headphoneEq.isEnabled())
        headphoneEq.process (channels, n, nch);

    if (nch == 1 && numBufferChannels >= 2)
    {
        // The two ranges may overlap when a host's buffers do.
        if (n > 0 && channels[1] != channels[0])
            std::memmove (channels[1], channels[0], (size_t) n * sizeof (float));
        nch = 2;
    }

    processModulation (2, channels, n, nch);

    const bool stereoInput = inputMode.load (std::memory_order_relaxed) == 2;
    if (delay.isOn())
        delay.process (channels, n, nch, false, stereoInput);
    else if (delay.isTailActive())
        delay.process (channels, n, nch, true, stereoInput);

    if (reverb.isOn())
        reverb.process (channels, n, nch, false);
    else if (reverb.isTailActive())
        reverb.process (channels, n, nch, true);

    outputGainGlide.setTarget (outputGain.load (std::memory_order_relaxed));
    outputGainGlide.apply (channels, numBufferChannels, n);

    meters.process (channels, n, nch);

    if (standalone)
        limiter.process (channels, n, nch);
}

void ZkPluginAudioProcessor::processModulation (int point, float* const* channels, int n, int nch)
{
    // The phaser runs before the chorus where both sit at the same point.
    if (phaser.placement() == point)
        phaserSwitch.process (phaser.isOn(), channels, n, nch,
                              [&] (float* const* c, int length) { phaser.processSwitchedIn (c, length, nch); });
    if (chorus.placement() == point)
        chorusSwitch.process (chorus.isOn(), channels, n, nch,
                              [&] (float* const* c, int length) { chorus.processSwitchedIn (c, length, nch); });
}
