// Levels and frequencies automated block by block, and the delay and reverb switched mid-stream: a 440 Hz sine
// in host-sized blocks, with the largest third difference of the output held against that of renders with the
// setting held at either end. A step, a per-block redesign or a cut shows as a spike many times larger; a
// glide or a crossfade stays within a few times. Run the binary with --gtest_filter='GlidesAndSwitches.*' to
// read the table.
#include <gtest/gtest.h>

#include "../support/StageHarness.h"
#include "../support/TestHelpers.h"
#include "dsp/dynamics/ZkComp_I.h"
#include "dsp/dynamics/ZkPrePostEQ_I.h"
#include "dsp/echo/ZkDelay_I.h"
#include "dsp/echo/ZkReverb_I.h"
#include "dsp/modulation/ZkChorus_I.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kHostBlock = 1024;
constexpr float kSineHz = 440.0f, kSineAmplitude = 0.5f;

// One stage bound to the real parameter layout, fed the way the processor feeds it.
struct Rig
{
    std::shared_ptr<void> owner;
    ParameterTreeHost* params = nullptr;
    int numChannels = 1;
    std::function<void (float* const*, int)> process;
};

template <typename Stage, typename Process>
Rig makeRig (ParameterSettings settings, int numChannels, Process&& process, double rate = kRate, int tailMs = 15000)
{
    auto bound = std::make_shared<BoundStage<Stage>> (rate, settings);
    if constexpr (std::is_same_v<Stage, ZkDelay_I> || std::is_same_v<Stage, ZkReverb_I>)
        bound->stage.tail.lengthMs = tailMs;
    Rig rig;
    rig.owner = bound;
    rig.params = &bound->params;
    rig.numChannels = numChannels;
    rig.process = [stage = &bound->stage, process] (float* const* channels, int n) { process (*stage, channels, n); };
    return rig;
}

Rig highCutRig (ParameterSettings settings = {})
{
    auto rig = makeRig<ZkPrePostEQ_I> ({ { ParamId::isHighCutOn, 1.0f } }, 1,
                                       [] (ZkPrePostEQ_I& s, float* const* c, int n) { s.processHighCut (c, n, 1); });
    rig.params->set (settings);
    return rig;
}

Rig compressorRig()
{
    return makeRig<ZkComp_I> ({ { ParamId::isCompOn, 1.0f } }, 1,
                              [] (ZkComp_I& s, float* const* c, int n) { s.process (c, n, 1); });
}

Rig chorusRig()
{
    return makeRig<ZkChorus_I> ({ { ParamId::isChorusOn, 1.0f } }, 1,
                                [] (ZkChorus_I& s, float* const* c, int n) { s.process (c, n, 1, 0); });
}

// As the processor runs them: while on, and while a switched-off one still sounds.
void runDelay (ZkDelay_I& d, float* const* c, int n)
{
    if (d.isOn())
        d.process (c, n, 2, false, false);
    else if (d.isTailActive())
        d.process (c, n, 2, true, false);
}

void runReverb (ZkReverb_I& r, float* const* c, int n)
{
    if (r.isOn())
        r.process (c, n, 2, false);
    else if (r.isTailActive())
        r.process (c, n, 2, true);
}

Rig delayRig (ParameterSettings settings, int tailMs = 15000)
{
    auto rig = makeRig<ZkDelay_I> ({}, 2, runDelay, kRate, tailMs);
    rig.params->set (settings);
    return rig;
}

Rig reverbRig (ParameterSettings settings, int tailMs = 15000)
{
    auto rig = makeRig<ZkReverb_I> ({}, 2, runReverb, kRate, tailMs);
    rig.params->set (settings);
    return rig;
}

// The sine fades in over 50 ms, so its own start adds nothing to the third difference.
float sineAt (long long i, double rate)
{
    const double t = (double) i / rate;
    const double fade = std::min (1.0, t / 0.05);
    return (float) (kSineAmplitude * fade * fade * (3.0 - 2.0 * fade) * std::sin (2.0 * M_PI * kSineHz * t));
}

using Channels = std::vector<std::vector<float>>;

// The render's channels, with the parameter set at the start of each block to valueAt (seconds).
Channels render (Rig rig, const char* id, const std::function<float (double)>& valueAt, double seconds,
                           double rate = kRate)
{
    const int total = (int) (seconds * rate);
    Channels out ((size_t) rig.numChannels, std::vector<float> ((size_t) total));
    for (int start = 0; start < total; start += kHostBlock)
    {
        const int n = std::min (kHostBlock, total - start);
        if (id != nullptr)
        {
            const float value = valueAt ((double) start / rate);
            if (rig.params->get (id) != value)
                rig.params->set (id, value);
        }
        float* channels[2] {};
        for (int c = 0; c < rig.numChannels; ++c)
        {
            channels[c] = out[(size_t) c].data() + start;
            for (int i = 0; i < n; ++i)
                channels[c][i] = sineAt (start + i, rate);
        }
        rig.process (channels, n);
    }
    return out;
}

// From 0.2 s on: the sine has faded in and the stage has settled, before anything is automated.
float largestThirdDifference (const Channels& channels, double rate = kRate)
{
    float largest = 0.0f;
    for (const auto& x : channels)
        for (size_t i = (size_t) (0.2 * rate); i < x.size(); ++i)
            largest = std::max (largest, std::abs (x[i] - 3.0f * x[i - 1] + 3.0f * x[i - 2] - x[i - 3]));
    return largest;
}

struct Automation
{
    const char* name;
    std::function<Rig()> rig;
    const char* id;
    float from, to;
    bool isSwitch;
};

constexpr double kSeconds = 1.25;

// A sweep holds `from` for 0.25 s, moves to `to` over 0.25 s and back over the next, then holds again; a switch
// starts at `from` and flips at 0.25, 0.5 and 0.75 s.
float automatedValue (const Automation& a, double t)
{
    if (a.isSwitch)
        return (t < 0.25 || (t >= 0.5 && t < 0.75)) ? a.from : a.to;
    const double x = t < 0.25 ? 0.0 : t < 0.5 ? (t - 0.25) / 0.25 : t < 0.75 ? (0.75 - t) / 0.25 : 0.0;
    return (float) (a.from + (a.to - a.from) * x);
}

struct Measured
{
    float held, moved;
    float multiple() const { return moved / held; }
};

// The automated render's largest third difference and the held renders' larger one.
Measured measure (const Automation& a)
{
    auto third = [&a] (const std::function<float (double)>& valueAt)
    { return largestThirdDifference (render (a.rig(), a.id, valueAt, kSeconds)); };
    return { std::max (third ([&a] (double) { return a.from; }), third ([&a] (double) { return a.to; })),
             third ([&a] (double t) { return automatedValue (a, t); }) };
}

// The delay as the default preset sets it, at a sixteenth of 120 BPM so the repeats build up within the render.
const ParameterSettings kDelaySettings { { ParamId::isDelayOn, 1.0f },         { ParamId::isDelayMonoStereo, 1.0f },
                                         { ParamId::delayLevel, 0.5f },        { ParamId::delayFeedback, 0.5f },
                                         { ParamId::delayTimeDivision, 2.0f }, { ParamId::delayBpm, 120.0f } };
} // namespace

TEST (GlidesAndSwitches, StayWithinFourTimesTheHeldThirdDifference)
{
    const Automation rows[] = {
        { "highCutFreq sweep", [] { return highCutRig(); }, ParamId::highCutFreq, 6000.0f, 20000.0f, false },
        { "compCompression sweep", compressorRig, ParamId::compCompression, 0.0f, 1.0f, false },
        { "chorusLevel sweep", chorusRig, ParamId::chorusLevel, 0.0f, 1.0f, false },
        { "delayLevel sweep", [] { return delayRig (kDelaySettings); }, ParamId::delayLevel, 0.0f, 1.0f, false },
        { "delayFeedback sweep", [] { return delayRig (kDelaySettings); }, ParamId::delayFeedback, 0.0f, 1.0f, false },
        { "delayBpm sweep", [] { return delayRig (kDelaySettings); }, ParamId::delayBpm, 100.0f, 140.0f, false },
        { "reverbLevel sweep", [] { return reverbRig ({ { ParamId::isReverbOn, 1.0f } }); }, ParamId::reverbLevel,
          0.0f, 1.0f, false },
        { "isDelayOn switch", [] { return delayRig (kDelaySettings); }, ParamId::isDelayOn, 1.0f, 0.0f, true },
        { "isDelayOn switch, spill-over",
          []
          {
              auto rig = delayRig (kDelaySettings);
              rig.params->set (ParamId::isDelaySpillOverOn, 1.0f);
              return rig;
          },
          ParamId::isDelayOn, 1.0f, 0.0f, true },
        { "isDelayOn switch, spill-over, 0.1 s tail",
          []
          {
              auto rig = delayRig (kDelaySettings, 100);
              rig.params->set (ParamId::isDelaySpillOverOn, 1.0f);
              return rig;
          },
          ParamId::isDelayOn, 1.0f, 0.0f, true },
        { "isReverbOn switch", [] { return reverbRig ({ { ParamId::isReverbOn, 1.0f }, { ParamId::reverbLevel, 1.0f } }); },
          ParamId::isReverbOn, 1.0f, 0.0f, true },
        { "isReverbOn switch, spill-over",
          [] {
              return reverbRig ({ { ParamId::isReverbOn, 1.0f },
                               { ParamId::reverbLevel, 1.0f },
                               { ParamId::isReverbSpillOverOn, 1.0f } });
          },
          ParamId::isReverbOn, 1.0f, 0.0f, true },
        { "isReverbOn switch, spill-over, 0.1 s tail",
          [] {
              return reverbRig ({ { ParamId::isReverbOn, 1.0f },
                                  { ParamId::reverbLevel, 1.0f },
                                  { ParamId::isReverbSpillOverOn, 1.0f } },
                                100);
          },
          ParamId::isReverbOn, 1.0f, 0.0f, true },
    };

    std::printf ("\n%-34s %10s %10s %9s\n", "automated", "held", "automated", "multiple");
    for (const auto& row : rows)
    {
        const auto m = measure (row);
        std::printf ("%-34s %10.3g %10.3g %8.2fx\n", row.name, m.held, m.moved, m.multiple());
        EXPECT_LE (m.multiple(), 4.0f) << row.name;
    }
    std::fflush (stdout);
}
