#include "dsp/tuner/ZkTuner.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const tunerParameterIds[] = { ParamId::isTunerMuted, ParamId::tunerPitch, ParamId::fxVisible };

// Anti-alias low-pass before the decimation to about 8 kHz: Chebyshev type I, 3 kHz.
constexpr float antiAliasCutoffHz = 3000.0f;
constexpr float antiAliasTransitionWidth = 0.03f; // of the sample rate, up to 96 kHz
constexpr float antiAliasPassBandDb = -0.05f;
constexpr float antiAliasStopBandDb = -150.0f;

constexpr double levelGateDb = -60.0;

// Below this share of the window's energy the square-difference denominator is rounding noise.
constexpr double smallestDenominatorShare = 1.0e-4;
} // namespace

ZkTuner::ZkTuner()
{
    prepare (48000.0, stageCapacity (1));
}

ZkTuner::~ZkTuner()
{
    detachParameterListener (boundState, this, tunerParameterIds);
}

void ZkTuner::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isTunerMutedValue = rawParameter (state, ParamId::isTunerMuted);
    tunerPitchValue = rawParameter (state, ParamId::tunerPitch);
    fxVisibleValue = rawParameter (state, ParamId::fxVisible);

    attachParameterListener (boundState, state, this, tunerParameterIds);

    muted.store (readParameter (isTunerMutedValue, 1.0f) != 0.0f, std::memory_order_relaxed);
    setActive (isTunerPage (readParameter (fxVisibleValue, 1.0f)));
}

void ZkTuner::prepare (double sampleRate, int capacity)
{
    const double fs = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;

    // With a fixed width the pass band would shrink to nothing above 96 kHz (and the design turns invalid
    // above about 200 kHz): narrow the width with the rate so the pass band stays where it is at 96 kHz.
    const auto width = (float) (antiAliasTransitionWidth * std::min (1.0, 96000.0 / fs));
    // At rates too low for a 3 kHz corner the stop band must still end below Nyquist.
    const auto cutoff = (float) std::min ((double) antiAliasCutoffHz, fs * (0.49 - 0.5 * width));

    antiAliasFilters.clear();
    const auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderChebyshev1Method (
        cutoff, fs, width, antiAliasPassBandDb, antiAliasStopBandDb);
    antiAliasFilters.reserve ((size_t) sections.size());
    for (auto* coefficients : sections)
    {
        antiAliasFilters.emplace_back (coefficients);
        antiAliasFilters.back().reset();
    }

    inputBuffer.assign ((size_t) std::max (1, capacity), 0.0f);

    if (fs < 96000.0)
    {
        decimation = 6;
        windowSize = 1024;
        fftOrder = 11;
        fft = &fft2048;
    }
    else
    {
        decimation = 12;
        windowSize = 2048;
        fftOrder = 12;
        fft = &fft4096;
    }
    fftSize = 1 << fftOrder;
    fftData.assign ((size_t) (2 * fftSize), 0.0f);

    analysisRate = fs / decimation;
    accumulationBuffer.assign ((size_t) (decimation * windowSize), 0.0f);
    windowBuffer.assign ((size_t) windowSize, 0.0f);
    fillCount = 0;

    // Two periods of the lowest pitch, but never past the window: the square-difference recursion
    // walks inward from both ends of it.
    lagCount = std::min (2 * (int) std::ceil (analysisRate / lowestPitchHz) + 1, windowSize);
    nsdf.assign ((size_t) lagCount, 0.0f);

    clearRequest.discard();
    muted.store (readParameter (isTunerMutedValue, 1.0f) != 0.0f, std::memory_order_relaxed);
    active.store (isTunerPage (readParameter (fxVisibleValue, 1.0f)), std::memory_order_release);
}

void ZkTuner::reset()
{
    clearRequest.discard();
    clearFiltersAndBuffers();
    fillCount = 0;
}

void ZkTuner::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::isTunerMuted)
        muted.store (newValue != 0.0f, std::memory_order_relaxed);
    else if (parameterID == ParamId::fxVisible)
        setActive (isTunerPage (newValue));
}

void ZkTuner::setActive (bool shouldBeActive) noexcept
{
    // This may run on any thread while the audio thread analyses: the clearing on activation is handed
    // to the audio thread, and requested before the tuner is published active so its first block sees it.
    if (shouldBeActive && ! active.load (std::memory_order_acquire))
        clearRequest.request();
    active.store (shouldBeActive, std::memory_order_release);
}

void ZkTuner::clearFiltersAndBuffers() noexcept
{
    for (auto& filter : antiAliasFilters)
        filter.reset();
    std::fill (inputBuffer.begin(), inputBuffer.end(), 0.0f);
    std::fill (accumulationBuffer.begin(), accumulationBuffer.end(), 0.0f);
    std::fill (windowBuffer.begin(), windowBuffer.end(), 0.0f);
}

//==============================================================================
void ZkTuner::analyse (float* const* channels, int numSamples, int numChannels)
{
    if (clearRequest.take())
        clearFiltersAndBuffers(); // the partial fill count is kept

    if (channels == nullptr || channels[0] == nullptr || numSamples <= 0)
        return;

    const bool addSecondChannel = numChannels >= 2 && channels[1] != nullptr;
    const int capacity = (int) inputBuffer.size();
    float* input = inputBuffer.data();

    // Blocks longer than the copy buffer are taken in pieces.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int n = std::min (capacity, numSamples - start);

        juce::FloatVectorOperations::copy (input, channels[0] + start, n);
        if (addSecondChannel)
            juce::FloatVectorOperations::add (input, channels[1] + start, n);

        juce::dsp::AudioBlock<float> block (&input, 1, (size_t) n);
        juce::dsp::ProcessContextReplacing<float> context (block);
        for (auto& filter : antiAliasFilters)
            filter.process (context);

        // A not-a-number or infinity would stay in the recursive filters for good: start them afresh.
        if (! std::isfinite (input[n - 1]))
        {
            for (auto& filter : antiAliasFilters)
                filter.reset();
            juce::FloatVectorOperations::clear (input, n);
        }

        collect (input, n);
    }
}

void ZkTuner::collect (const float* samples, int numSamples) noexcept
{
    const int span = decimation * windowSize;
    int i = 0;
    while (i < numSamples)
    {
        const int count = std::min (numSamples - i, span - fillCount);
        std::copy (samples + i, samples + i + count, accumulationBuffer.begin() + fillCount);
        fillCount += count;
        i += count;

        if (fillCount == span)
        {
            analyseWindow();
            fillCount = 0;
        }
    }
}

void ZkTuner::analyseWindow() noexcept
{
    float* x = windowBuffer.data();
    const int W = windowSize;

    // The anti-alias filter has already removed what would fold over: keep every decimation-th sample.
    for (int j = 0; j < W; ++j)
        x[j] = accumulationBuffer[(size_t) (j * decimation)];

    double energy = 0.0;
    for (int j = 0; j < W; ++j)
        energy += (double) x[j] * x[j];

    const double rms = std::sqrt (energy / W);
    const double level = rms > 0.0 ? std::max (-100.0, 20.0 * std::log10 (rms)) : -100.0;
    if (! (level >= levelGateDb))
    {
        detectedFrequency.store (noPitch, std::memory_order_relaxed);
        return;
    }

    // Autocorrelation through the power spectrum; the zero padding to twice the window keeps it linear.
    float* spectrum = fftData.data();
    std::fill (fftData.begin(), fftData.end(), 0.0f);
    std::copy (x, x + W, spectrum);
    fft->performRealOnlyForwardTransform (spectrum);
    for (int k = 0; k <= fftSize / 2; ++k)
    {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        spectrum[2 * k] = re * re + im * im;
        spectrum[2 * k + 1] = 0.0f;
    }
    fft->performRealOnlyInverseTransform (spectrum);
    const float* r = spectrum;

    for (int j = 0; j < W; ++j)
        x[j] *= x[j];
    const float* s = x;

    // Normalised square difference: 2 r(t) over the energy of both overlapping parts, which shrinks by
    // one sample at each end per lag. Where that energy is rounding noise there is no correlation.
    float* d = nsdf.data();
    d[0] = 1.0f;
    double m = 2.0 * r[0];
    const double smallestDenominator = m * smallestDenominatorShare;
    for (int tau = 1; tau < lagCount; ++tau)
    {
        m -= (double) s[tau - 1] + (double) s[W - tau];
        d[tau] = m > smallestDenominator ? (float) (2.0 * r[tau] / m) : 0.0f;
    }

    float lag = 0.0f;
    for (int tau = 1; tau < lagCount - 1; ++tau)
    {
        const float a = d[tau - 1], b = d[tau], c = d[tau + 1];
        if (b > peakThreshold && b > a && b > c)
        {
            lag = (float) tau + 0.5f * (a - c) / (a - 2.0f * b + c);
            break;
        }
    }

    const double frequency = lag != 0.0f ? analysisRate / (double) lag : 0.0;
    const bool inRange = lag != 0.0f && frequency >= lowestPitchHz && frequency <= highestPitchHz;
    detectedFrequency.store (inRange ? frequency : noPitch, std::memory_order_relaxed);
}
