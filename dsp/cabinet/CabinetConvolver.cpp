#include "dsp/cabinet/CabinetConvolver.h"

#include "BinaryData.h"
#include "dsp/cabinet/AudioFileHeader.h"
#include "dsp/common/RegularFile.h"
#include "processor/Log.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// The rates a response file may have: the range the chain runs at. A file at 1 Hz would otherwise be
// resampled by the engine to billions of samples.
constexpr double minImpulseResponseRate = 8000.0;
constexpr double maxImpulseResponseRate = 384000.0;

// The most the engine holds, and so the longest response: that many samples at the highest rate. Stated as a
// duration, a response accepted now still fits after the device changes rate.
constexpr juce::int64 maxEngineSamples = 1 << 21;
constexpr double maxImpulseResponseSeconds = (double) maxEngineSamples / maxImpulseResponseRate;

// The engine normalises the energy of the first channel after resampling it, in single precision: below
// about 1e-8 it leaves the response as it is (silent), an overflow makes it silent too. Resampling scales
// the energy by up to the ratio of the rates (48 either way), so the file's own energy must keep clear of
// both ends by that much.
constexpr double minImpulseResponseEnergy = 1.0e-6;
constexpr double maxImpulseResponseEnergy = 1.0e30;

// Reads the first two channels piece by piece: a fault in the samples, or empty. The first channel (the one
// the engine convolves with) goes into `into` when it is given.
juce::String findSampleFault (juce::AudioFormatReader& reader, juce::AudioBuffer<float>* into)
{
    constexpr int pieceLength = 4096;
    const int numChannels = (int) juce::jmin (2u, reader.numChannels);
    juce::AudioBuffer<float> piece (numChannels, pieceLength);
    if (into != nullptr)
        into->setSize (1, (int) reader.lengthInSamples);
    double energy = 0.0;

    for (juce::int64 start = 0; start < reader.lengthInSamples; start += pieceLength)
    {
        const int length = (int) juce::jmin ((juce::int64) pieceLength, reader.lengthInSamples - start);
        piece.clear(); // a sample size the reader does not decode leaves the piece as it was
        if (! reader.read (piece.getArrayOfWritePointers(), numChannels, start, length))
            return "its samples cannot be read";
        if (into != nullptr)
            into->copyFrom (0, (int) start, piece, 0, 0, length);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* samples = piece.getReadPointer (c);
            for (int i = 0; i < length; ++i)
                if (! std::isfinite (samples[i]))
                    return "it holds samples that are not finite numbers";
        }

        const float* first = piece.getReadPointer (0);
        for (int i = 0; i < length; ++i)
            energy += (double) first[i] * (double) first[i];
    }

    if (! (energy >= minImpulseResponseEnergy && energy <= maxImpulseResponseEnergy))
        return juce::String ("its level is unusable (energy ") + juce::String (energy, 3, true) + ")";
    return {};
}

juce::String describeOversize (juce::int64 size)
{
    return "it is " + juce::File::descriptionOfSizeInBytes (size) + ", more than the "
           + juce::File::descriptionOfSizeInBytes (CabinetConvolver::maxImpulseResponseFileBytes)
           + " an impulse response may be";
}
} // namespace

CabinetConvolver::CabinetConvolver()
{
    // Creates the shared weak-reference record here, on the constructing thread, so that later copies made
    // on other threads only read it.
    juce::WeakReference<CabinetConvolver> { this };

    // Usable at once: 48 kHz, the built-in default response.
    prepare (48000.0, 1);
}

CabinetConvolver::~CabinetConvolver()
{
    masterReference.clear();
}

void CabinetConvolver::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    cabOn = rawParameter (state, ParamId::isCabOn);
}

//==============================================================================
void CabinetConvolver::prepare (double sampleRate, int blockSize)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 48000.0;

    // The engine runs one FFT pair per call sized by the block it is prepared for, so it gets the host's
    // block (not the larger piece the processor may hand over, which is cut down in process).
    preparedCapacity = juce::jlimit (minimumEngineBlock, kMaxStageCapacity, blockSize);
    const juce::dsp::ProcessSpec setUp { sampleRate, (juce::uint32) preparedCapacity, (juce::uint32) maxChannels };

    // The new engine gets the response again (the audio thread handed the last copy on).
    {
        const juce::ScopedLock writer (writerLock);
        reloadIfChangedOnDisk();
        play (playing);
    }

    // A fresh engine: preparing the old one would build the new set-up while the old one's partitions are
    // still held, which would only raise the peak memory (a prepared engine starts from silence either way).
    engine.reset();
    engine = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { headSize }, loadQueue);

    // Queued first: the engine's prepare runs its queued commands before building the engine for the new
    // rate, so the response is in place for the very first block.
    loadPendingImpulseResponse();

    engine->prepare (setUp);

    // The engine normalises the response's energy after resampling it to the running rate, which leaves
    // it louder by the square root of that rate: the gain takes that back out, so the cabinet sounds the
    // same at every rate (2.8 at 48 kHz).
    outputGain = (float) (2.8 * std::sqrt (48000.0 / sampleRate));
}

void CabinetConvolver::reset()
{
    engine->reset();
}

void CabinetConvolver::loadPendingImpulseResponse()
{
    if (! loadTargets.takeFresh())
        return;

    // The samples move into the engine's request (nothing is allocated or freed here); its background thread
    // builds from them and frees them.
    using Conv = juce::dsp::Convolution;
    auto& request = loadTargets.front();
    if (request.samples.getNumSamples() == 0)
        engine->loadImpulseResponse (BinaryData::CHP_AmericanClassic_wav,
                                     (size_t) BinaryData::CHP_AmericanClassic_wavSize, Conv::Stereo::no,
                                     Conv::Trim::no, 0, Conv::Normalise::yes);
    else
        engine->loadImpulseResponse (std::move (request.samples), request.sampleRate, Conv::Stereo::no, Conv::Trim::no,
                                     Conv::Normalise::yes);
}

void CabinetConvolver::process (float* const* channels, int numSamples, int numChannels)
{
    if (isOn())
        processSwitchedIn (channels, numSamples, numChannels);
}

void CabinetConvolver::processSwitchedIn (float* const* channels, int numSamples, int numChannels)
{
    if (hasPendingChange())
        loadPendingImpulseResponse();

    if (channels == nullptr || numSamples <= 0)
        return;

    int numProcessed = 0;
    while (numProcessed < juce::jmin (maxChannels, numChannels) && channels[numProcessed] != nullptr)
        ++numProcessed;
    if (numProcessed == 0)
        return;

    // Pieces no longer than the engine was prepared for.
    for (int start = 0; start < numSamples; start += preparedCapacity)
    {
        const int length = juce::jmin (preparedCapacity, numSamples - start);
        juce::dsp::AudioBlock<float> block (channels, (size_t) numProcessed, (size_t) start, (size_t) length);
        juce::dsp::ProcessContextReplacing<float> context (block);
        engine->process (context);
    }

    for (int c = 0; c < numProcessed; ++c)
        juce::FloatVectorOperations::multiply (channels[c], outputGain, numSamples);
}

//==============================================================================
void CabinetConvolver::setDefaultImpulseResponse (const juce::File& file)
{
    {
        const juce::ScopedLock writer (writerLock);
        {
            const juce::SpinLock::ScopedLockType paths (pathLock);
            defaultIrFile = file;
            currentIrFile = file;
        }
        juce::String fault;
        play (load (file, fault));
    }
}

void CabinetConvolver::setImpulseResponseFile (const juce::File& file)
{
    {
        const juce::ScopedLock writer (writerLock);

        juce::File defaultFile, previousFile;
        const auto accept = [this] (const juce::File& path, std::shared_ptr<const Response> response)
        {
            {
                const juce::SpinLock::ScopedLockType paths (pathLock);
                currentIrFile = path;
            }
            play (std::move (response));
        };
        {
            const juce::SpinLock::ScopedLockType paths (pathLock);
            if (file.getFullPathName() == currentIrFile.getFullPathName())
                return;
            defaultFile = defaultIrFile;
            previousFile = currentIrFile;
        }

        juce::String fault;
        if (! isRegularFile (file))
        {
            // No file by that name: the default, as for a preset naming a response that was deleted.
            accept (defaultFile, load (defaultFile, fault));
        }
        else if (auto response = load (file, fault); response == nullptr)
        {
            // A file that is there but unusable is refused: the response playing now stays.
            logToConsole (1, "Impulse response %s refused: %s; the cabinet keeps %s",
                          file.getFullPathName().toRawUTF8(), fault.toRawUTF8(),
                          previousFile.getFileName().toRawUTF8());
        }
        else
        {
            accept (file, std::move (response));
        }
    }

    // Also after a refusal, so a panel that shows the refused choice goes back to the response in use.
    notifyChanged();
}

juce::File CabinetConvolver::getImpulseResponseFile() const
{
    const juce::SpinLock::ScopedLockType paths (pathLock);
    return currentIrFile;
}

juce::File CabinetConvolver::getDefaultImpulseResponseFile() const
{
    const juce::SpinLock::ScopedLockType paths (pathLock);
    return defaultIrFile;
}

int CabinetConvolver::getLoadedImpulseResponseSize() const
{
    return engine->getCurrentIRSize();
}

std::shared_ptr<const CabinetConvolver::Response> CabinetConvolver::readAndKeep (const juce::File& file,
                                                                               const FileStamp& stamp,
                                                                               juce::String& fault)
{
    auto response = std::make_shared<Response>();
    fault = readImpulseResponse (file, response.get());
    if (fault.isNotEmpty() || stamp.isEmpty())
        return fault.isEmpty() ? response : nullptr;

    response->stamp = stamp;
    const juce::ScopedLock guard (recentLock);
    if (recentResponses.size() >= maxRecentResponses)
        recentResponses.erase (recentResponses.begin());
    recentResponses.push_back (response);
    return response;
}

std::shared_ptr<const CabinetConvolver::Response> CabinetConvolver::load (const juce::File& file, juce::String& fault)
{
    // Stamped before reading: a file written meanwhile gets a new stamp and is read again next time.
    const auto stamp = FileStamp::of (file);
    if (! stamp.isEmpty())
    {
        const juce::ScopedLock guard (recentLock);
        for (const auto& recent : recentResponses)
            if (recent->stamp == stamp)
                return recent;
    }

    if (auto known = verdicts.findKnownFault (stamp); known.has_value() && known->isNotEmpty())
    {
        fault = *known;
        return {};
    }

    auto response = readAndKeep (file, stamp, fault);
    verdicts.remember (stamp, fault);
    return response;
}

void CabinetConvolver::play (std::shared_ptr<const Response> response)
{
    playing = std::move (response);

    // Overwriting the back slot frees whatever it held here, on the writer's thread.
    auto& request = loadTargets.back();
    request = {};
    if (playing != nullptr)
    {
        request.samples.makeCopyOf (playing->samples);
        request.sampleRate = playing->sampleRate;
    }
    loadTargets.publish();
}

void CabinetConvolver::reloadIfChangedOnDisk()
{
    if (playing == nullptr)
        return; // the built-in response

    const juce::File file (playing->stamp.path);
    const auto stamp = FileStamp::of (file);
    if (stamp == playing->stamp)
        return;

    juce::String fault;
    if (auto response = load (file, fault); response != nullptr)
    {
        playing = std::move (response);
        return;
    }

    if (refusedAtPrepare != stamp)
        logToConsole (1, "Impulse response %s changed on disk and cannot be used: %s; the cabinet keeps the version it loaded before",
                      file.getFullPathName().toRawUTF8(), fault.toRawUTF8());
    refusedAtPrepare = stamp;
}

void CabinetConvolver::notifyChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (onImpulseResponseChanged)
            onImpulseResponseChanged();
        return;
    }

    // A host restoring state on its own thread: the panel hears of it on the message thread.
    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<CabinetConvolver> (this)]
        {
        if (auto* cabinet = weakThis.get())
            if (cabinet->onImpulseResponseChanged)
                cabinet->onImpulseResponseChanged();
    });
}

juce::String CabinetConvolver::findImpulseResponseFault (const juce::File& file)
{
    return readImpulseResponse (file, nullptr);
}

juce::String CabinetConvolver::readImpulseResponse (const juce::File& file, Response* into)
{
    if (! isRegularFile (file))
        return "it is not a file";

    const auto size = file.getSize();
    if (size > maxImpulseResponseFileBytes)
        return describeOversize (size);

    // Read once, into memory: the header checked, the samples checked and the samples kept are the same
    // bytes, whatever happens to the file meanwhile.
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return "it cannot be opened";
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes, (ssize_t) maxImpulseResponseFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxImpulseResponseFileBytes)
        return describeOversize ((juce::int64) bytes.getSize());

    juce::MemoryInputStream in (bytes, false);
    return findImpulseResponseFault (in, into);
}

juce::String CabinetConvolver::findImpulseResponseFault (juce::InputStream& bytes, Response* into)
{
    // JUCE's readers loop for ever on some headers they accept: nothing reaches them unchecked.
    const auto header = audiofileheader::checkHeader (bytes);
    if (header.fault.isNotEmpty())
        return header.fault;

    std::unique_ptr<juce::AudioFormat> format;
    if (header.kind == audiofileheader::Kind::aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    bytes.setPosition (0);
    const auto totalBytes = bytes.getTotalLength();
    std::unique_ptr<juce::AudioFormatReader> reader (
        format->createReaderFor (new juce::SubregionStream (&bytes, 0, -1, false), true));
    if (reader == nullptr)
        return "it is not an audio file the program can read";

    if (reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return "it holds no samples";

    if (! (reader->sampleRate >= minImpulseResponseRate && reader->sampleRate <= maxImpulseResponseRate))
        return "its sample rate of " + juce::String (reader->sampleRate, 0) + " Hz lies outside "
               + juce::String (minImpulseResponseRate, 0) + " to " + juce::String (maxImpulseResponseRate, 0) + " Hz";

    // Also keeps a header that claims billions of samples from making the loader allocate them.
    const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
    if (seconds > maxImpulseResponseSeconds)
        return "it lasts " + juce::String (seconds, 1) + " s, longer than the "
               + juce::String (maxImpulseResponseSeconds, 1) + " s the cabinet takes";

    // The data a header claims must fit in the file (both formats hold uncompressed samples).
    const auto bytesPerFrame = (juce::int64) reader->numChannels
                               * (juce::int64) juce::jmax (1u, reader->bitsPerSample / 8u);
    if (reader->lengthInSamples * bytesPerFrame > totalBytes)
        return "its header claims more samples than the file holds";

    if (into != nullptr)
        into->sampleRate = reader->sampleRate;
    return findSampleFault (*reader, into != nullptr ? &into->samples : nullptr);
}
