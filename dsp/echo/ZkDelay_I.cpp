#include "dsp/echo/ZkDelay_I.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kListenedIds[] = { ParamId::isDelayOn,         ParamId::isDelayDigitalAnalog,
                                     ParamId::isDelayMonoStereo, ParamId::isDelaySpillOverOn,
                                     ParamId::delayLevel,        ParamId::delayFeedback,
                                     ParamId::delayTimeDivision, ParamId::delayBpm,
                                     ParamId::isDelaySyncOn };

constexpr float kGlideMs = 50.0f;
// The one-pole that rounds the corners of the echo time's straight glide, so the pitch of the repeats bends
// without a jump in its rate.
constexpr double kRoundingMs = 5.0;
constexpr float kModulationSeconds = 0.0015f;
constexpr float kModulationHz = 0.5f;
constexpr float kModulatedTapGain = 0.2f;
constexpr double kSlowestBpm = 40.0; // the tempo parameter's ends
constexpr double kFastestBpm = 180.0;
constexpr int kPageMappingPollMs = 100;

void designFilters (std::array<BiquadFilter, 2>& lowPass, std::array<BiquadFilter, 2>& highPass, double sampleRate)
{
    // Corners stay below half the sample rate, where the designs turn unstable.
    const float limit = (float) (0.45 * sampleRate);
    for (size_t k = 0; k < 2; ++k)
    {
        lowPass[k].twoPiOverFs = twoPiOver (sampleRate);
        lowPass[k].type = BiquadFilter::lowPass;
        lowPass[k].frequency = std::min (3000.0f, limit);
        lowPass[k].q = 0.707f;
        lowPass[k].updateCoefficients();

        highPass[k].twoPiOverFs = twoPiOver (sampleRate);
        highPass[k].type = BiquadFilter::highPass;
        highPass[k].frequency = std::min (80.0f, limit);
        highPass[k].q = 0.707f;
        highPass[k].updateCoefficients();
    }
}

// Samples per chunk of a block: the shortest echo at the fastest tempo lags 444 samples even at 8 kHz, so a
// chunk is read in one run.
constexpr int kChunk = 64;

// A gain that holds over a run, read like the per-sample gains of a glide.
struct Steady
{
    float value;
    float operator[] (int) const noexcept { return value; }
};

// The repeats of a run added to the input at the wet gain (right null for one channel), and what goes into the
// lines: repeats times the feedback plus the input at its level. Ping-pong crosses the repeats over, and unless
// both inputs count (analog with stereo input) the right line takes only the left repeat.
template <typename Gains>
void mixRepeats (float* left, float* right, const float* tapLeft, const float* tapRight, float* feedLeft,
                 float* feedRight, int n, Gains feedback, Gains level, Gains wet, bool pingPong,
                 bool bothInputs) noexcept
{
    if (right == nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            feedLeft[i] = tapLeft[i] * feedback[i] + left[i] * level[i];
            left[i] += tapLeft[i] * wet[i];
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        if (! pingPong)
        {
            feedLeft[i] = tapLeft[i] * feedback[i] + l * level[i];
            feedRight[i] = tapRight[i] * feedback[i] + r * level[i];
        }
        else
        {
            feedLeft[i] = tapRight[i] * feedback[i] + l * level[i];
            feedRight[i] = bothInputs ? tapLeft[i] * feedback[i] + r * level[i] : tapLeft[i];
        }
        left[i] = l + tapLeft[i] * wet[i];
        right[i] = r + tapRight[i] * wet[i];
    }
}

inline float inputLevelFor (float x) noexcept
{
    return std::pow (16.0f, x) * 0.06666667f - 0.06666667f;
}
} // namespace

const std::array<float, ZkDelay_I::numDivisions> ZkDelay_I::divisions {
    1.0f / 6.0f, 3.0f / 16.0f, 1.0f / 4.0f, 1.0f / 3.0f, 3.0f / 8.0f, 1.0f / 2.0f, 2.0f / 3.0f, 3.0f / 4.0f,
    1.0f,        4.0f / 3.0f,  3.0f / 2.0f, 2.0f,        8.0f / 3.0f, 3.0f,        4.0f
};

ZkDelay_I::ZkDelay_I()
{
    designFilters (lowPass, highPass, 48000.0);
    lfo.prepare (48000.0);
    lfo.setFrequency (kModulationHz);
    lfo.depth = 48000.0f * kModulationSeconds;
    activeTarget = delayTimeFor (48000.0f, 80.0f, divisions[8]);
    targetDelay.store (activeTarget, std::memory_order_relaxed);
    glideRemaining.store ((int) (48.0f * kGlideMs), std::memory_order_relaxed);
    roundedDelay = activeTarget;
    roundingCoefficient = std::pow (0.01, 1.0 / (48.0 * kRoundingMs));
    for (auto* glide : { &levelGlide, &feedbackGlide })
        glide->prepare (48000.0);
    settleGains();
    pageMapper.startTimer (kPageMappingPollMs);
}

ZkDelay_I::~ZkDelay_I()
{
    pageMapper.stopTimer();
    detachParameterListener (boundState, this, kListenedIds);
}

int ZkDelay_I::lineCapacityFor (double sampleRate) noexcept
{
    // The reads reach one sample past the longest echo and its modulation; the rest is rounding room. A
    // rate no host would send is held to a line the index arithmetic can still address.
    const double rate = sampleRate < 4.0e6 ? sampleRate : 4.0e6;
    const double longestSeconds = 60.0 / kSlowestBpm * (double) divisions[numDivisions - 1];
    return (int) std::ceil (rate * (longestSeconds + (double) kModulationSeconds)) + 4;
}

float ZkDelay_I::divisionFor (float index) noexcept
{
    if (! (index >= 0.0f))
        return divisions[0];
    if (index >= (float) (numDivisions - 1))
        return divisions[numDivisions - 1];
    return divisions[(size_t) (int) index];
}

float ZkDelay_I::delayTimeFor (float rate, float beatsPerMinute, float beats) const noexcept
{
    // A tempo outside any sensible range (never from the parameter) still gives a finite time.
    if (! (beatsPerMinute >= 1.0f))
        beatsPerMinute = 1.0f;
    return rate * 60.0f / beatsPerMinute * beats;
}

void ZkDelay_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isDelayOn = rawParameter (state, ParamId::isDelayOn);
    isDelaySyncOn = rawParameter (state, ParamId::isDelaySyncOn);
    isDelayDigitalAnalog = rawParameter (state, ParamId::isDelayDigitalAnalog);
    isDelayMonoStereo = rawParameter (state, ParamId::isDelayMonoStereo);
    isDelaySpillOverOn = rawParameter (state, ParamId::isDelaySpillOverOn);
    delayLevel = rawParameter (state, ParamId::delayLevel);
    delayFeedback = rawParameter (state, ParamId::delayFeedback);
    delayTimeDivision = rawParameter (state, ParamId::delayTimeDivision);
    delayBpm = rawParameter (state, ParamId::delayBpm);

    attachParameterListener (boundState, state, this, kListenedIds);

    for (const char* id : { ParamId::isDelayDigitalAnalog, ParamId::isDelayMonoStereo, ParamId::delayLevel,
                            ParamId::delayFeedback, ParamId::delayTimeDivision, ParamId::delayBpm })
        parameterChanged (id, state.getRawParameterValue (id)->load (std::memory_order_relaxed));
}

void ZkDelay_I::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0))
        return;

    const float fs = (float) newSampleRate;
    // A new rate gets fresh lines of its own length, all zeros; the same rate keeps them as they are.
    {
        const juce::ScopedLock setUp (lineSetUpLock);
        const int capacity = lineCapacityFor (newSampleRate);
        linePagesMapped = linePagesMapped && capacity == lines[0].buffer.size();
        for (auto& line : lines)
            line.setCapacity (capacity);
    }
    if (isOn() || isTailActive())
        mapLinePages();
    sampleRate.store (fs, std::memory_order_relaxed);
    samplesPerMs.store (fs * 0.001f, std::memory_order_relaxed);
    designFilters (lowPass, highPass, newSampleRate);
    lfo.prepare (newSampleRate);
    lfo.depth = fs * kModulationSeconds;
    roundingCoefficient = std::pow (0.01, 1.0 / (newSampleRate * 0.001 * kRoundingMs));
    levelGlide.prepare (newSampleRate);
    feedbackGlide.prepare (newSampleRate);
    switching.prepare (newSampleRate);

    if (boundState != nullptr)
    {
        analogMode.store ((int) readParameter (isDelayDigitalAnalog, 0.0f), std::memory_order_relaxed);
        stereoMode.store ((int) readParameter (isDelayMonoStereo, 0.0f), std::memory_order_relaxed);
        inputLevel.store (inputLevelFor (readParameter (delayLevel, 0.0f)), std::memory_order_relaxed);
        feedback.store (0.7f * readParameter (delayFeedback, 0.0f), std::memory_order_relaxed);
        bpm.store (readParameter (delayBpm, 80.0f), std::memory_order_relaxed);
        division.store (divisionFor (readParameter (delayTimeDivision, 8.0f)), std::memory_order_relaxed);
    }
    updateDelayTime();
    settleGains();
}

void ZkDelay_I::updateDelayTime()
{
    // The audio thread recomputes from the same atomics when it takes the request up, so two callbacks on
    // different threads cannot leave a stale combination of tempo and division behind.
    targetDelay.store (delayTimeFor (sampleRate.load (std::memory_order_relaxed), tempoInUse(),
                                     division.load (std::memory_order_relaxed)),
                       std::memory_order_relaxed);
    glideRequest.request();
}

void ZkDelay_I::followHostTempo (double beatsPerMinute) noexcept
{
    if (! (beatsPerMinute > 0.0 && beatsPerMinute < 1.0e6))
        return;
    const float tempo = (float) beatsPerMinute;
    if (hostTempo.exchange (tempo, std::memory_order_relaxed) != tempo)
        updateDelayTime();
}

float ZkDelay_I::tempoInUse() const noexcept
{
    const float host = hostTempo.load (std::memory_order_relaxed);
    if (host > 0.0f && isSwitchOn (isDelaySyncOn))
        return (float) juce::jlimit (kSlowestBpm, kFastestBpm, (double) host);
    return bpm.load (std::memory_order_relaxed);
}

void ZkDelay_I::mapLinePages()
{
    const juce::ScopedLock setUp (lineSetUpLock);
    if (linePagesMapped)
        return;
    for (auto& line : lines)
        line.buffer.mapAllPages();
    linePagesMapped = true;
}

bool ZkDelay_I::areLinePagesMapped() const
{
    const juce::ScopedLock setUp (lineSetUpLock);
    return linePagesMapped;
}

void ZkDelay_I::reset()
{
    resetRequest.discard();
    clearState();

    // Everything at its setting at once: the level, the feedback and the switch.
    settleGains();
    switching.jumpTo (isOn(), tail.isActive());
}

void ZkDelay_I::settleGains() noexcept
{
    levelGlide.setTarget (inputLevel.load (std::memory_order_relaxed));
    feedbackGlide.setTarget (feedback.load (std::memory_order_relaxed));
    levelGlide.settle();
    feedbackGlide.settle();
}

void ZkDelay_I::clearState() noexcept
{
    // No glide after a reset: the echo time is the latest target at once.
    activeTarget = delayTimeFor (sampleRate.load (std::memory_order_relaxed), tempoInUse(),
                                 division.load (std::memory_order_relaxed));
    targetDelay.store (activeTarget, std::memory_order_relaxed);
    currentDelay = activeTarget;
    roundedDelay = activeTarget;

    const int reach = DelayLine::spanForDelay (activeTarget + lfo.depth + 1.0f);
    for (size_t k = 0; k < 2; ++k)
    {
        lines[k].clearRecent (reach);
        lowPass[k].z1 = lowPass[k].z2 = 0.0f;
        highPass[k].z1 = highPass[k].z2 = 0.0f;
    }
    lfo.reset();
}

void ZkDelay_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::isDelayOn)
    {
        if ((int) newValue == 1)
        {
            resetRequest.request();
            tail.end();
            if (juce::MessageManager::existsAndIsCurrentThread())
                mapLinePages();
            else
                pageMappingRequest.request();
        }
        else if (isSwitchOn (isDelaySpillOverOn))
        {
            tail.begin();
        }
    }
    else if (parameterID == ParamId::delayLevel)
        inputLevel.store (inputLevelFor (newValue), std::memory_order_relaxed);
    else if (parameterID == ParamId::delayFeedback)
        feedback.store (0.7f * newValue, std::memory_order_relaxed);
    else if (parameterID == ParamId::delayTimeDivision)
    {
        division.store (divisionFor (newValue), std::memory_order_relaxed);
        updateDelayTime();
    }
    else if (parameterID == ParamId::delayBpm)
    {
        bpm.store (newValue, std::memory_order_relaxed);
        updateDelayTime();
    }
    else if (parameterID == ParamId::isDelaySyncOn)
        updateDelayTime();
    else if (parameterID == ParamId::isDelayMonoStereo)
        stereoMode.store ((int) newValue, std::memory_order_relaxed);
    else if (parameterID == ParamId::isDelayDigitalAnalog)
        analogMode.store ((int) newValue, std::memory_order_relaxed);
}

void ZkDelay_I::process (float* const* channels, int numSamples, int numChannels, bool tailOnly, bool stereoInput)
{
    const bool playable = channels != nullptr && numChannels > 0;
    switching.play (playable ? numSamples : 0, ! tailOnly, resetRequest.take(), tail, [this] { clearState(); },
                    [&] (int start, int n)
                    {
        float* part[2] = { channels[0] + start, numChannels >= 2 ? channels[1] + start : nullptr };
        processRun (part, n, numChannels, stereoInput);
    });
}

void ZkDelay_I::processRun (float* const* channels, int numSamples, int numChannels, bool stereoInput) noexcept
{
    if (numSamples <= 0)
        return;

    int glide = glideRemaining.load (std::memory_order_relaxed);
    if (glideRequest.take())
    {
        activeTarget = delayTimeFor (sampleRate.load (std::memory_order_relaxed), tempoInUse(),
                                     division.load (std::memory_order_relaxed));
        targetDelay.store (activeTarget, std::memory_order_relaxed);
        glide = (int) (samplesPerMs.load (std::memory_order_relaxed) * kGlideMs);
    }
    if (glide <= 0)
    {
        glide = 0;
        currentDelay = activeTarget;
    }

    const bool analog = analogMode.load (std::memory_order_relaxed) == 1;
    const bool pingPong = stereoMode.load (std::memory_order_relaxed) == 1;
    levelGlide.setTarget (inputLevel.load (std::memory_order_relaxed));
    feedbackGlide.setTarget (feedback.load (std::memory_order_relaxed));
    const bool stereo = numChannels >= 2;
    const int numLines = stereo ? 2 : 1;

    // The glide moves in a straight line between the two, so nothing in this block reaches further back.
    const int reach = DelayLine::spanForDelay (std::max ({ currentDelay, activeTarget, (float) roundedDelay }) + lfo.depth
                                               + 1.0f);
    for (int k = 0; k < numLines; ++k)
        lines[(size_t) k].ensureCleared (reach);

    float* out0 = channels[0];
    float* out1 = stereo ? channels[1] : nullptr;
    auto& line0 = lines[0];
    auto& line1 = lines[1];

    // Local copies keep the glide, the sweep and the filters in registers: stores to the channels could alias
    // members. The two lines always have the same length.
    float current = currentDelay;
    double rounded = roundedDelay;
    const double rounding = roundingCoefficient;
    const float target = activeTarget;
    const float longest = line0.getLongestDelay();
    Lfo sweep = lfo;
    std::array<BiquadFilter, 2> low = lowPass, high = highPass;

    // Chunks of the block: the glide and the sweep step sample by sample into short arrays; then the lines are
    // read in runs that lag far enough not to reach their own writes, the repeats are mixed over the run, the
    // analog filters step through them, and the run is written.
    float echo[kChunk], swept[kChunk], taps[2][kChunk], clean[2][kChunk], feed[2][kChunk];
    float levels[kChunk], feedbacks[kChunk], wets[kChunk], fades[kChunk];
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = numSamples - start < kChunk ? numSamples - start : kChunk;
        float* in0 = out0 + start;
        float* in1 = stereo ? out1 + start : nullptr;

        // Without a glide the echo time holds over the whole chunk.
        const bool steady = glide == 0 && rounded == (double) target;
        float shortestEcho = longest, shortestSwept = longest;
        for (int c = 0; c < n; ++c)
        {
            float e = target;
            if (glide != 0)
            {
                current = (target - current) / (float) glide + current;
                --glide;
                e = current;
            }
            if (rounded != (double) e)
            {
                const double next = e + (rounded - e) * rounding;
                rounded = std::abs (next - e) < 1.0e-4 ? (double) e : next;
            }
            const float r = (float) rounded;
            echo[c] = DelayLine::clampDelay (r, longest);
            shortestEcho = echo[c] < shortestEcho ? echo[c] : shortestEcho;
            if (analog)
            {
                swept[c] = DelayLine::clampDelay (r + sweep.next(), longest);
                shortestSwept = swept[c] < shortestSwept ? swept[c] : shortestSwept;
            }
        }

        // The level, the feedback and the switch's fades, sample by sample while any of them moves.
        const bool glidingGains = levelGlide.isGliding() || feedbackGlide.isGliding() || switching.input.isMoving()
                                  || switching.wet.isMoving();
        if (glidingGains)
        {
            levelGlide.fill (levels, n);
            switching.input.fill (fades, n);
            for (int c = 0; c < n; ++c)
                levels[c] *= fades[c];
            feedbackGlide.fill (feedbacks, n);
            switching.wet.fill (wets, n);
        }

        // The clean analog read does not advance, so it is taken from where the modulated read has moved to:
        // one step ahead.
        const int run = analog ? std::min (DelayLine::runLength (shortestSwept, 0, n),
                                           DelayLine::runLength (shortestEcho, 1, n))
                               : DelayLine::runLength (shortestEcho, 0, n);
        for (int c = 0; c < n; c += run)
        {
            const int m = std::min (run, n - c);
            for (int k = 0; k < numLines; ++k)
            {
                auto& line = lines[(size_t) k];
                float* tap = taps[k] + c;
                if (analog)
                {
                    line.readRun (swept + c, tap, m, 0);
                    if (steady)
                        line.readRunAt (echo[0], clean[k] + c, m, 1);
                    else
                        line.readRun (echo + c, clean[k] + c, m, 1);
                    for (int i = 0; i < m; ++i)
                        tap[i] = tap[i] * kModulatedTapGain + clean[k][c + i];
                }
                else if (steady)
                {
                    line.readRunAt (echo[0], tap, m, 0);
                }
                else
                {
                    line.readRun (echo + c, tap, m, 0);
                }
            }

            if (glidingGains)
                mixRepeats (in0 + c, stereo ? in1 + c : nullptr, taps[0] + c, taps[1] + c, feed[0] + c, feed[1] + c,
                            m, feedbacks + c, levels + c, wets + c, pingPong, analog && stereoInput);
            else
                mixRepeats (in0 + c, stereo ? in1 + c : nullptr, taps[0] + c, taps[1] + c, feed[0] + c, feed[1] + c,
                            m, Steady { feedbackGlide.getCurrent() },
                            Steady { switching.input.isOn() ? levelGlide.getCurrent() : 0.0f },
                            Steady { switching.wet.isOn() ? 1.0f : 0.0f }, pingPong, analog && stereoInput);

            // Both channels' filters in one loop, so their recursions overlap.
            if (analog && stereo)
                for (int i = c; i < c + m; ++i)
                {
                    feed[0][i] = low[0].processSample (high[0].processSample (feed[0][i]));
                    feed[1][i] = low[1].processSample (high[1].processSample (feed[1][i]));
                }
            else if (analog)
                for (int i = c; i < c + m; ++i)
                    feed[0][i] = low[0].processSample (high[0].processSample (feed[0][i]));

            line0.writeRun (feed[0] + c, m);
            if (stereo)
                line1.writeRun (feed[1] + c, m);
        }
    }

    currentDelay = current;
    roundedDelay = rounded;
    lfo = sweep;
    lowPass = low;
    highPass = high;
    glideRemaining.store (glide, std::memory_order_relaxed);
}
