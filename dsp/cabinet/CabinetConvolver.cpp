#include "dsp/cabinet/CabinetConvolver.h"

#include "BinaryData.h"
#include "dsp/common/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// Longer files are refused rather than handed to the engine: a header that claims billions of samples
// would otherwise make the loader try to allocate them.
constexpr juce::int64 maxImpulseResponseSamples = 1 << 21;

void loadInto (juce::dsp::Convolution& engine, const juce::File& target)
{
    using Conv = juce::dsp::Convolution;
    if (target.getFullPathName().isEmpty())
        engine.loadImpulseResponse (BinaryData::CHP_AmericanClassic_wav,
                                    (size_t) BinaryData::CHP_AmericanClassic_wavSize, Conv::Stereo::no, Conv::Trim::no,
                                    0, Conv::Normalise::yes);
    else
        engine.loadImpulseResponse (target, Conv::Stereo::no, Conv::Trim::no, 0, Conv::Normalise::yes);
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
    loadTargets.takeFresh();

    // The engine copies the file name into its own request; nothing is allocated or freed here.
    loadInto (*engine, loadTargets.front());
}

void CabinetConvolver::process (float* const* channels, int numSamples, int numChannels)
{
    if (! isOn())
        return;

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
        publishLoadTarget (isReadableImpulseResponse (file) ? file : juce::File());
    }
}

void CabinetConvolver::setImpulseResponseFile (const juce::File& file)
{
    {
        const juce::ScopedLock writer (writerLock);

        juce::File defaultFile;
        {
            const juce::SpinLock::ScopedLockType paths (pathLock);
            if (file.getFullPathName() == currentIrFile.getFullPathName())
                return;
            defaultFile = defaultIrFile;
        }

        const bool fileIsUsable = isReadableImpulseResponse (file);
        const auto chosen = fileIsUsable ? file : defaultFile;
        {
            const juce::SpinLock::ScopedLockType paths (pathLock);
            currentIrFile = chosen;
        }

        const bool chosenIsUsable = fileIsUsable || isReadableImpulseResponse (chosen);
        publishLoadTarget (chosenIsUsable ? chosen : juce::File());
    }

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

void CabinetConvolver::publishLoadTarget (const juce::File& target)
{
    // Overwriting the back slot releases whatever name it held here, on the writer's thread.
    loadTargets.back() = target;
    loadTargets.publish();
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

bool CabinetConvolver::isReadableImpulseResponse (const juce::File& file)
{
    if (! isRegularFile (file))
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;

    if (reader->numChannels == 0 || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0)
        || reader->lengthInSamples > maxImpulseResponseSamples)
        return false;

    // The data a header claims must fit in the file (uncompressed formats only are registered).
    const auto bytesPerFrame = (juce::int64) reader->numChannels
                               * (juce::int64) juce::jmax (1u, reader->bitsPerSample / 8u);
    return reader->lengthInSamples * bytesPerFrame <= file.getSize();
}
