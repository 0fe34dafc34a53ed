#pragma once

#include "dsp/cabinet/ImpulseResponseVerdicts.h"
#include "dsp/common/StageSupport.h"
#include "dsp/common/TripleBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Loudspeaker cabinet: each processed channel is convolved with an impulse response read from a WAV file,
// then the buffer is lifted by a fixed make-up gain (the engine normalises the response).
//
// Threads: the path setters and getters run on the message thread or a host's state thread; process(),
// hasPendingChange() and loadPendingImpulseResponse() run on the audio thread; prepare() and reset() run
// wherever the processor sets up or resets the chain. A response is read and checked once, on the thread
// that chooses it, and its samples are handed to the audio thread through a three-slot exchange; the audio
// thread passes them on to the engine, which builds from them on JUCE's background thread (and frees them
// there). So the engine plays exactly the samples that were checked, whatever happens to the file after.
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
    // processor hands to a stage. A response file changed on disk since it was loaded is read and checked
    // again; if it can no longer be used, the version loaded before keeps playing (one log line).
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

    // A response as the engine takes it: the first channel of a checked file (the engine convolves with that
    // one only), its rate, and the version of the file it was read from.
    struct Response
    {
        FileStamp stamp;
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
    };

    // The same check on a file's bytes (the file is read into memory once, so the header checked, the samples
    // checked and the samples kept are the same bytes); the samples go into `into` when it is given and the
    // file can be used.
    static juce::String findImpulseResponseFault (juce::InputStream& bytes, Response* into);

    // The same verdicts, each file read again only after it changed on disk: what the cabinet and the editor
    // ask, so stepping onto a response and the once-a-second preset comparison read no file twice.
    juce::String findFault (const juce::File& file) const { return verdicts.findFault (file); }
    bool isUsable (const juce::File& file) const { return findFault (file).isEmpty(); }

private:
    // An empty response stands for the copy built into the program.
    struct LoadRequest
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
    };

    static juce::String readImpulseResponse (const juce::File& file, Response* into);
    std::shared_ptr<const Response> readAndKeep (const juce::File& file, const FileStamp& stamp, juce::String& fault);
    std::shared_ptr<const Response> load (const juce::File& file, juce::String& fault);
    void play (std::shared_ptr<const Response> response);
    void reloadIfChangedOnDisk();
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

    // What the engine plays (null: the built-in default) and the version of the file last refused at prepare
    // (said once). Writers hold writerLock.
    juce::CriticalSection writerLock;
    std::shared_ptr<const Response> playing;
    std::optional<FileStamp> refusedAtPrepare;

    // The last few usable responses read, by the cabinet or for the editor's questions: choosing one of them
    // while its file is unchanged reads nothing.
    juce::CriticalSection recentLock;
    std::vector<std::shared_ptr<const Response>> recentResponses;
    static constexpr size_t maxRecentResponses = 4;

    // What the engine should load next, handed to the audio thread.
    TripleBuffer<LoadRequest> loadTargets;

    mutable ImpulseResponseVerdicts verdicts { [this] (const juce::File& file)
                                               {
                                                   juce::String fault;
                                                   readAndKeep (file, FileStamp::of (file), fault);
                                                   return fault;
                                               } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (CabinetConvolver)
    JUCE_DECLARE_NON_COPYABLE (CabinetConvolver)
};
