/*
 * Overdrive stage: parameter notifications store drive, tone and level in hand-offs, and
 * takePendingChanges(), run at the top of every process call whether switched on or not, turns
 * them into the clippers' input gain and post low-pass, the tone low-pass frequency and the output
 * gain. processSwitchedIn() sends each channel through the drive gain and pre high-pass, the diode
 * clipper in pieces of DiodeClipper::maxPiece, the dry mix, DC blocker, post low-pass and tone
 * filter, then scales by driveCompensation times levelGain. prepare() sets the sample period and
 * filter designs before it applies the values, so setDrive() designs its low-pass for the current
 * rate.
 */
#include "dsp/dynamics/ZkOverdrive_I.h"

#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/FlushTiny.h"

#include <algorithm>
#include <cmath>

namespace
{
// Asymmetric diodes: the single-precision factors, widened.
constexpr double kIdealityPositive = (double) 1.44f;
constexpr double kIdealityNegative = (double) 1.34f;
// Corner of the high-pass in front of the clipper; the drive gain is applied before this filter,
// as highPassed below shows.
constexpr float kPreHighPassHz = 500.0f;

constexpr const char* kListenedIds[] = { ParamId::odDrive, ParamId::odTone, ParamId::odLevel };

// Clamps to 0..1; a not-a-number becomes 0.
float unitRange (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}
} // namespace

//==============================================================================
ZkOverdrive_I::ZkOverdrive_I()
{
    for (auto& clipper : clippers)
    {
        clipper.setIdeality (kIdealityPositive, kIdealityNegative);
        // 10^(-0.5) ≈ 0.316, about -10 dB of the undriven sample, mixed in after the clip.
        clipper.dryGain = std::pow (10.0, -0.5);
        clipper.preHighPass.frequency = kPreHighPassHz;
        clipper.designFilters();
        clipper.reset();
    }

    // Type, gain and Q only; setTone() below sets the frequency.
    for (auto& filter : toneFilters)
    {
        filter.type = FirstOrderFilter::lowPass;
        filter.gainDb = 0.0f;
        filter.q = 0.707f;
    }

    // Usable at once: the parameter defaults at 48 kHz.
    setDrive (drive.get());
    setTone (tone.get());
    setLevel (level.get());
}

ZkOverdrive_I::~ZkOverdrive_I()
{
    detachParameterListener (boundState, this, kListenedIds);
}

void ZkOverdrive_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isOverdriveOn = rawParameter (state, ParamId::isOverdriveOn);
    odDrive = rawParameter (state, ParamId::odDrive);
    odTone = rawParameter (state, ParamId::odTone);
    odLevel = rawParameter (state, ParamId::odLevel);

    attachParameterListener (boundState, state, this, kListenedIds);

    // Listeners hear only changes: take the values the tree holds now.
    drive.set (readParameter (odDrive, drive.get()));
    tone.set (readParameter (odTone, tone.get()));
    level.set (readParameter (odLevel, level.get()));
}

void ZkOverdrive_I::prepare (double sampleRate)
{
    // The negated test also rejects NaN; the previous design then stays.
    if (! (sampleRate > 0.0))
        return;

    for (auto& clipper : clippers)
    {
        clipper.samplePeriod = 1.0 / sampleRate;
        clipper.designFilters();
    }

    for (auto& filter : toneFilters)
    {
        filter.twoPiOverFs = twoPiOver (sampleRate);
        filter.updateCoefficients();
    }

    // Takes the tree's current values and applies them at once through takePendingChanges(), after
    // the new rate is in place.
    drive.set (readParameter (odDrive, drive.get()));
    tone.set (readParameter (odTone, tone.get()));
    level.set (readParameter (odLevel, level.get()));
    takePendingChanges();
}

void ZkOverdrive_I::reset() noexcept
{
    for (auto& clipper : clippers)
        clipper.reset();
    for (auto& filter : toneFilters)
        filter.clearState();
}

void ZkOverdrive_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::odDrive)
        drive.set (newValue);
    else if (parameterID == ParamId::odTone)
        tone.set (newValue);
    else if (parameterID == ParamId::odLevel)
        level.set (newValue);
}

void ZkOverdrive_I::takePendingChanges() noexcept
{
    float value;
    // Each hand-off is applied only when it holds a new value.
    if (drive.take (value))
        setDrive (value);
    if (tone.take (value))
        setTone (value);
    if (level.take (value))
        setLevel (value);
}

//==============================================================================
void ZkOverdrive_I::setDrive (float value) noexcept
{
    const float d = unitRange (value);

    // +16 dB at no drive to +40 dB at full drive; the low-pass after the clipper closes from 6 to 3 kHz.
    const double inputGain = std::pow (10.0, (24.0 * (double) d + 16.0) * 0.05);
    // Drive 0.5 gives 28 dB, 10^1.4 ≈ 25.1 times, and a 4500 Hz low-pass.
    const float lowPassHz = 6000.0f - 3000.0f * d;
    for (auto& clipper : clippers)
    {
        clipper.inputGain = inputGain;
        clipper.postLowPass.frequency = lowPassHz;
        clipper.postLowPass.designLowPass (lowPassHz, clipper.samplePeriod);
    }

    // Finds the table segment: i is the first index with d < i/10, capped at 10 so drive 1 uses
    // the last segment and gives -11 dB. Drive 0.25 stops at i = 3 with lower 0.2, so db = -7.9 +
    // (-0.3)·0.5 = -8.05 dB, a gain of about 0.396.
    int i = 1;
    while (i < 10 && ! (d < (float) i / 10.0f))
        ++i;
    const float lower = (float) (i - 1) / 10.0f;
    const float db = compensationDb[(size_t) i - 1]
                     + (compensationDb[(size_t) i] - compensationDb[(size_t) i - 1]) * (d - lower) / 0.1f;
    driveCompensation = std::pow (10.0f, db * 0.05f);
}

void ZkOverdrive_I::setTone (float value) noexcept
{
    // 1 kHz at tone 0 to 3.5 kHz at tone 1; tone 0.5 gives 2250 Hz.
    const float frequency = 1000.0f + 2500.0f * unitRange (value);
    for (auto& filter : toneFilters)
    {
        filter.type = FirstOrderFilter::lowPass;
        filter.gainDb = 0.0f;
        filter.q = 0.707f;
        filter.frequency = frequency;
        filter.updateCoefficients();
    }
}

void ZkOverdrive_I::setLevel (float value) noexcept
{
    // -6 dB (about 0.501) at level 0 to 0 dB (1.0) at level 1; level 0.5 gives -3 dB, about 0.708.
    levelGain = std::pow (10.0f, (6.0f * unitRange (value) - 6.0f) * 0.05f);
}

//==============================================================================
void ZkOverdrive_I::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    // Switched off, the audio is left as it is, but pending values are still taken so the design
    // is current when the switch fades in.
    if (isOn())
        processSwitchedIn (channels, numSamples, numChannels);
    else
        takePendingChanges();
}

void ZkOverdrive_I::processSwitchedIn (float* const* channels, int numSamples, int numChannels) noexcept
{
    takePendingChanges();

    if (numSamples <= 0 || channels == nullptr)
        return;

    const int nch = juce::jlimit (0, 2, numChannels);
    // Combined once per block and used for every sample.
    const float outputGain = driveCompensation * levelGain;

    for (int c = 0; c < nch; ++c)
    {
        float* samples = channels[c];
        if (samples == nullptr)
            continue;

        auto& clipper = clippers[(size_t) c];
        const double inputGain = clipper.inputGain;
        const double dryGain = clipper.dryGain;

        // The filters in locals: as members every store to the block would reload their state. In pieces: the
        // high-passed inputs, their clip, then the filters after the clipper with the tone filter and the output
        // gain; the next piece's high-pass runs in that same loop, so all these recursions overlap.
        auto preHighPass = clipper.preHighPass, dcBlocker = clipper.dcBlocker, postLowPass = clipper.postLowPass;
        const FirstOrderFilter toneFilter = toneFilters[(size_t) c];
        float toneState = toneFilter.z1;
        double clipped[2][DiodeClipper::maxPiece];
        auto highPassed = [&] (float x) { return preHighPass.process ((double) x * inputGain); };
        // Fills buffer 0 with the high-passed first piece; each later piece is filled while the
        // one before it is being clipped.
        for (int i = 0; i < std::min (DiodeClipper::maxPiece, numSamples); ++i)
            clipped[0][i] = highPassed (samples[i]);
        // b picks the buffer that holds the current piece's high-passed input; the other buffer
        // receives the next piece.
        for (int start = 0, b = 0; start < numSamples; start += DiodeClipper::maxPiece, b ^= 1)
        {
            const int n = std::min (DiodeClipper::maxPiece, numSamples - start);
            const int next = std::min (DiodeClipper::maxPiece, numSamples - start - n); // at most n
            float* piece = samples + start;
            double* nextClipped = clipped[b ^ 1];
            clipper.clipEach (clipped[b], n,
                              [&] (int i, double y)
                              {
                // Reads ahead into the next piece, which this loop has not overwritten yet; since
                // next is at most n, indices 0..n-1 of this piece reach every sample of the next
                // one.
                if (i < next)
                    nextClipped[i] = highPassed (piece[n + i]);
                // The dry sample is read here, before piece[i] is overwritten below.
                const double x = piece[i];
                y += x * dryGain; // the dry path takes the sample before the drive gain
                y = dcBlocker.process (y);
                y = postLowPass.process (y);
                piece[i] = toneFilter.step ((float) y, toneState) * outputGain;
            });
        }
        // The filter state goes back to the members so the next block continues from it.
        clipper.preHighPass = preHighPass;
        clipper.dcBlocker = dcBlocker;
        clipper.postLowPass = postLowPass;
        toneFilters[(size_t) c].z1 = flushTiny (toneState);

        // A not-a-number that got in would otherwise stay in the filter and clipper state for good.
        if (! std::isfinite (clipper.lastAntiderivative + clipper.postLowPass.previousOutput
                             + clipper.dcBlocker.previousOutput + clipper.preHighPass.previousOutput)
            || ! std::isfinite (toneFilters[(size_t) c].z1))
        {
            // The whole channel restarts from cleared state: clipper and tone filter together.
            clipper.reset();
            toneFilters[(size_t) c].clearState();
        }
    }
}
