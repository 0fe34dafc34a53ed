#pragma once

#include "dsp/cabinet/ImpulseResponseVerdicts.h"
#include "dsp/common/StageSupport.h"
#include "dsp/common/TripleBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <memory>

// Loudspeaker cabinet: each processed channel is convolved with an impulse response read from a WAV file,
// then the buffer is lifted by a fixed make-up gain (the engine normalises the response).
//
// Threads: the path setters and getters run on the message thread or a host's state thread; process(),
// hasPendingChange() and loadPendingImpulseResponse() run on the audio thread; prepare() and reset() run
// wherever the processor sets up or resets the chain. A new path is handed to the audio thread through a
// three-slot exchange, so the audio thread never builds, frees or tears a file name; it only asks the
// engine to load, and JUCE reads the file on its background thread.
class CabinetConvolver
{
public:
    CabinetConvolver();
    ~CabinetConvolver();

    // Called on the message thread after every change of the path, and after a refused choice (the cabinet
    // panel shows the response in use).
    std::function<void()> onImpulseResponseChanged = [] {};

    void bindParameters (juce::AudioProcessorValueTreeState& state);

    // Loads the current impulse response before preparing, so the first block after this call is already
    // convolved with it. The block size is the host's; the engine is sized for the longest piece the
    // processor hands to a stage.
    void prepare (double sampleRate, int blockSize);
    void reset();
    bool isOn() const noexcept { return isSwitchOn (cabOn); }

    bool hasPendingChange() const noexcept { return loadTargets.hasFresh(); }
    void loadPendingImpulseResponse();
    void process (float* const* channels, int numSamples, int numChannels);
    // The same whether switched on or not: the processor's crossfade runs it while the switch fades.
    void processSwitchedIn (float* const* channels, int numSamples, int numChannels);

    // The factory default: becomes the current response too, without calling onImpulseResponseChanged.
    void setDefaultImpulseResponse (const juce::File& file);

    // Selects a new response. The same path as the current one changes nothing. A path that is empty or names
    // no file selects the default instead. A file the cabinet cannot use (findImpulseResponseFault) is refused
    // with one log line and the current response stays. When the default file is unusable, the engine plays
    // the copy built into the program (the path still names the default file).
    void setImpulseResponseFile (const juce::File& file);

    juce::File getImpulseResponseFile() const;
    juce::File getDefaultImpulseResponseFile() const;

    float getOutputGain() const noexcept { return outputGain; }

    // Length in samples of the response the engine plays now. Only while no block is being processed (tests).
    int getLoadedImpulseResponseSize() const;

    // The largest response file: the longest response the engine holds (2^21 frames) in eight channels of
    // 64-bit samples, with room to spare for metadata. Also bounds what an import copies.
    static constexpr juce::int64 maxImpulseResponseFileBytes = (juce::int64) 1 << 27;

    // Why the cabinet cannot use the file as a response, or empty when it can: it must be a regular WAV or AIFF
    // file of at most maxImpulseResponseFileBytes whose header passes audiofileheader::checkHeader, at 8 to
    // 384 kHz, no longer than the engine holds at 384 kHz, with finite samples and a usable level. Every
    // reading of a response file in the program goes through here first. Reads the whole file: message
    // thread or a host's thread, never the audio thread.
    static juce::String findImpulseResponseFault (const juce::File& file);

    // The same verdicts, each file read again only after it changed on disk: what the cabinet and the editor
    // ask, so stepping onto a response and the once-a-second preset comparison read no file twice.
    juce::String findFault (const juce::File& file) const { return verdicts.findFault (file); }
    bool isUsable (const juce::File& file) const { return findFault (file).isEmpty(); }

private:
    void publishLoadTarget (const juce::File& target);
    void notifyChanged();

    static constexpr int headSize = 512;
    static constexpr int maxChannels = 2;

    // One engine convolves both channels (JUCE builds every engine for two channels whatever it is given),
    // with a short queue of its own: a load that finds the queue full waits in the engine and is sent again
    // by the next block, so the newest request always arrives.
    juce::dsp::ConvolutionMessageQueue loadQueue { 8 };
    std::unique_ptr<juce::dsp::Convolution> engine;
    float outputGain = 2.8f;
    // Smallest block the engine is prepared for: below it the per-call FFTs would cost more than they save.
    static constexpr int minimumEngineBlock = 64;
    int preparedCapacity = minimumEngineBlock;
    std::atomic<float>* cabOn = nullptr;

    // Paths as the rest of the program sees them.
    mutable juce::SpinLock pathLock;
    juce::File defaultIrFile;
    juce::File currentIrFile;

    // What the engine should load next; an empty file stands for the built-in default. Writers hold
    // writerLock.
    juce::CriticalSection writerLock;
    TripleBuffer<juce::File> loadTargets;

    mutable ImpulseResponseVerdicts verdicts { &CabinetConvolver::findImpulseResponseFault };

    JUCE_DECLARE_WEAK_REFERENCEABLE (CabinetConvolver)
    JUCE_DECLARE_NON_COPYABLE (CabinetConvolver)
};
