/*
 * The audio-thread side of one channel's tone controls. Each setter publishes a level in dB to an
 * atomic and raises a redesign request. applyPendingChanges, which processPreModel runs first,
 * takes that request, and designAll then rebuilds every filter and both volume targets from the
 * levels plus the channel offsets. prepare sets the rate-dependent terms and designs at once, and
 * reset clears the histories and lands the volume on its target. Processing is split around the
 * model: runPreModel runs bass and middle, and runPostModel runs the optional model high-pass,
 * treble and the volume glide, each on local copies whose histories are written back once per
 * block.
 */
#include "dsp/amp/ToneStack.h"

#include "dsp/common/GainSmoother.h"
#include "processor/Log.h"

#include <algorithm>
#include <cmath>

ToneStack::ToneStack (float trebleHz, float middleHz, float bassHz, float trebleDb, float middleDb, float bassDb,
                      float volumeDb)
    : trebleFrequency (trebleHz)
    , middleFrequency (middleHz)
    , bassFrequency (bassHz)
    , trebleOffset (trebleDb)
    , middleOffset (middleDb)
    , bassOffset (bassDb)
    , volumeOffset (volumeDb)
{
    // Each setter stores 0 dB and requests a redesign, so the first design carries only the
    // offsets; settling current on target then keeps the first block from gliding in from the
    // default 1.0 (a 2.5 dB offset gives a target of about 1.334).
    setTreble (0.0f);
    setMiddle (0.0f);
    setBass (0.0f);
    setVolume (0.0f);
    applyPendingChanges();
    for (auto& v : volume)
        v.current = v.target;
}

// Stores a level for the audio thread, which redesigns at its next block, and logs the setter's line.
void ToneStack::publishLevel (std::atomic<float>& level, float decibels, const char* logFormat, float offset)
{
    // Every call requests a redesign, even when the level is unchanged.
    if (isLoggingAllowedOnThisThread())
        logToConsole (0, logFormat, decibels, offset);
    level.store (decibels, std::memory_order_relaxed);
    redesignRequest.request();
}

void ToneStack::setBass (float decibels)
{
    publishLevel (bassLevel, decibels, "Setting Amp Bass Level: %.2f dB (%.2f dB offset)", bassOffset);
}

void ToneStack::setMiddle (float decibels)
{
    publishLevel (middleLevel, decibels, "Setting Amp Middle Level: %.2f dB (%.2f dB offset)", middleOffset);
}

void ToneStack::setTreble (float decibels)
{
    publishLevel (trebleLevel, decibels, "Setting Amp Treble Level: %.2f dB (%.2f dB offset)", trebleOffset);
}

void ToneStack::setVolume (float decibels)
{
    publishLevel (volumeLevel, decibels, "Setting Amp Volume: %.2f dB (%.2f dB offset)", volumeOffset);
}

void ToneStack::designAll() noexcept
{
    // Offsets are added here, not in the setters, so the stored levels stay as the host set them.
    const float bass = bassLevel.load (std::memory_order_relaxed) + bassOffset;
    const float middle = middleLevel.load (std::memory_order_relaxed) + middleOffset;
    const float treble = trebleLevel.load (std::memory_order_relaxed) + trebleOffset;
    // dB to linear as 10^(dB/20): a 0 dB level with the 12.8 dB offset gives 10^0.64, about 4.37.
    const float volumeTarget = std::pow (10.0f, (volumeLevel.load (std::memory_order_relaxed) + volumeOffset) * 0.05f);

    // Both stereo sides get identical coefficients; only their histories differ.
    for (size_t side = 0; side < 2; ++side)
    {
        auto& b = bassFilters[side];
        b.type = FirstOrderFilter::lowShelf;
        b.frequency = bassFrequency;
        b.q = 0.707f;
        b.gainDb = bass;
        b.updateCoefficients();

        auto& m = middleFilters[side];
        m.type = BiquadFilter::peak;
        m.frequency = middleFrequency;
        m.gainDb = middle;
        // Worked values: a middle of 0 dB gives q = 9*0.8/18 + 0.8 = 1.2, and ±9 dB gives
        // 18*0.8/18 + 0.8 = 1.6.
        m.q = (std::abs (middle) + 9.0f) * 0.8f / 18.0f
              + 0.8f; // wider boosts and cuts near 0 dB, narrower at the extremes
        m.updateCoefficients();

        auto& t = trebleFilters[side];
        t.type = FirstOrderFilter::highShelf;
        t.frequency = trebleFrequency;
        t.q = 0.707f;
        t.gainDb = treble;
        t.updateCoefficients();

        // Only the target moves; runPostModel glides current towards it sample by sample.
        volume[side].target = volumeTarget;
    }
}

void ToneStack::applyPendingChanges() noexcept
{
    // Coefficients are recomputed only when a request was taken, so blocks without changes do no
    // design work.
    if (redesignRequest.take())
        designAll();
}

void ToneStack::prepare (double sampleRate) noexcept
{
    // A rate of zero or below falls back to 48 kHz rather than dividing by it.
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const float twoPiOverFs = (float) (6.283185307179586 / fs);

    for (auto& v : volume)
    {
        // For example, 48 at 48 kHz; the glide factor comes from glideCoefficient with that and
        // 50.
        v.samplesPerMs = (float) (fs * 0.001);
        v.coefficient = glideCoefficient (v.samplesPerMs, 50.0f);
    }

    for (size_t side = 0; side < 2; ++side)
    {
        bassFilters[side].twoPiOverFs = twoPiOverFs;
        trebleFilters[side].twoPiOverFs = twoPiOverFs;
        middleFilters[side].twoPiOverFs = twoPiOverFs;
    }

    // Any pending request is dropped because designAll follows at once with the current levels, so
    // the next block does not redesign again.
    redesignRequest.discard();
    designAll();
}

void ToneStack::reset() noexcept
{
    // Pending levels are taken first so that the volume settles on the newest target, not on an
    // older one.
    applyPendingChanges();
    for (size_t side = 0; side < 2; ++side)
    {
        bassFilters[side].clearState();
        trebleFilters[side].clearState();
        middleFilters[side].clearState();
        volume[side].current = volume[side].target;
    }
}

void ToneStack::processPreModel (float* const* channels, int numSamples, int numChannels) noexcept
{
    applyPendingChanges();
    // Pending levels are taken even for an empty block, before the early return.
    if (numSamples <= 0)
        return;

    const PresentChannels present (channels, numChannels);
    // With no channel present, nothing runs.
    if (present.count == 2)
        runPreModel<2> (present, numSamples);
    else if (present.count == 1)
        runPreModel<1> (present, numSamples);
}

void ToneStack::processPostModel (float* const* channels, int numSamples, int numChannels,
                                  std::array<BiquadFilter, 2>* modelHighPass) noexcept
{
    // No pending levels are taken here: the design made at processPreModel's start holds for the
    // whole block.
    if (numSamples <= 0)
        return;

    const PresentChannels present (channels, numChannels);
    if (modelHighPass != nullptr)
    {
        if (present.count == 2)
            runPostModel<2, true> (present, numSamples, *modelHighPass);
        else if (present.count == 1)
            runPostModel<1, true> (present, numSamples, *modelHighPass);
    }
    else
    {
        // Only there to bind the reference; runPostModel with WithHighPass false never touches it.
        std::array<BiquadFilter, 2> unused;
        if (present.count == 2)
            runPostModel<2, false> (present, numSamples, unused);
        else if (present.count == 1)
            runPostModel<1, false> (present, numSamples, unused);
    }
}

// Bass then middle, every channel in one sample loop on local copies (stores to the samples could otherwise
// alias the filters): the same arithmetic as one pass per filter, bit for bit, histories flushed at the end.
template <int NumChannels>
void ToneStack::runPreModel (const PresentChannels& present, int numSamples) noexcept
{
    float* samples[(size_t) NumChannels];
    FirstOrderFilter bass[(size_t) NumChannels];
    BiquadFilter middle[(size_t) NumChannels];
    float bassHistory[(size_t) NumChannels], middleHistory1[(size_t) NumChannels], middleHistory2[(size_t) NumChannels];
    for (int c = 0; c < NumChannels; ++c)
    {
        samples[c] = present.samples[c];
        // present.index maps the c-th present buffer to its stereo side, so a single present
        // channel can still use side 1's state.
        bass[c] = bassFilters[(size_t) present.index[c]];
        middle[c] = middleFilters[(size_t) present.index[c]];
        bassHistory[c] = bass[c].z1;
        middleHistory1[c] = middle[c].z1;
        middleHistory2[c] = middle[c].z2;
    }

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < NumChannels; ++c)
        {
            float& x = samples[c][i];
            // The bass output feeds the middle filter within the same sample.
            x = middle[c].step (bass[c].step (x, bassHistory[c]), middleHistory1[c], middleHistory2[c]);
        }

    for (int c = 0; c < NumChannels; ++c)
    {
        // Histories go back through flushTiny once per block, not at each sample.
        bassFilters[(size_t) present.index[c]].z1 = flushTiny (bassHistory[c]);
        middleFilters[(size_t) present.index[c]].z1 = flushTiny (middleHistory1[c]);
        middleFilters[(size_t) present.index[c]].z2 = flushTiny (middleHistory2[c]);
    }
}

// The model's high-pass (when given), treble, then the smoothed volume, every channel in one sample loop so
// that their recursions overlap: bit for bit as one pass each.
template <int NumChannels, bool WithHighPass>
void ToneStack::runPostModel (const PresentChannels& present, int numSamples,
                              std::array<BiquadFilter, 2>& modelHighPass) noexcept
{
    float* samples[(size_t) NumChannels];
    BiquadFilter highPass[(size_t) NumChannels];
    FirstOrderFilter treble[(size_t) NumChannels];
    float highPass1[(size_t) NumChannels], highPass2[(size_t) NumChannels], trebleHistory[(size_t) NumChannels],
        current[(size_t) NumChannels], target[(size_t) NumChannels], coefficient[(size_t) NumChannels];
    for (int c = 0; c < NumChannels; ++c)
    {
        samples[c] = present.samples[c];
        // The model's high-pass is copied like the tone filters and handed back through keepState
        // after the loop.
        highPass[c] = modelHighPass[(size_t) present.index[c]];
        highPass1[c] = highPass[c].z1;
        highPass2[c] = highPass[c].z2;
        treble[c] = trebleFilters[(size_t) present.index[c]];
        trebleHistory[c] = treble[c].z1;
        const auto& v = volume[(size_t) present.index[c]];
        current[c] = v.current;
        target[c] = v.target;
        coefficient[c] = v.coefficient;
    }

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < NumChannels; ++c)
        {
            float& x = samples[c][i];
            if constexpr (WithHighPass)
                x = highPass[c].step (x, highPass1[c], highPass2[c]);
            const float filtered = treble[c].step (x, trebleHistory[c]);
            // A one-pole glide: with target 2, current 1 and coefficient 0.99, current becomes 2 +
            // (1 - 2)*0.99 = 1.01; a coefficient of 0 jumps straight to the target.
            current[c] = target[c] + (current[c] - target[c]) * coefficient[c];
            // The gain is applied after the treble shelf, on the filtered sample.
            x = filtered * current[c];
        }

    for (int c = 0; c < NumChannels; ++c)
    {
        if constexpr (WithHighPass)
            modelHighPass[(size_t) present.index[c]].keepState (highPass1[c], highPass2[c]);
        trebleFilters[(size_t) present.index[c]].z1 = flushTiny (trebleHistory[c]);
        volume[(size_t) present.index[c]].current = current[c];
    }
}
