// Cost of each time-based effect on its own: chorus, phaser, delay (digital and analog) and reverb, running
// stereo at 48 kHz in blocks of 256 samples. Reports nanoseconds per sample and the real-time factor (audio
// seconds processed per CPU second).
#include "bench/BenchSupport.h"

#include "dsp/echo/ZkDelay_I.h"
#include "dsp/echo/ZkReverb_I.h"
#include "dsp/filters/StateVariableFilter.h"
#include "dsp/modulation/ZkChorus_I.h"
#include "dsp/modulation/ZkPhaser_I.h"

namespace
{
constexpr int kBlock = 256;

void BM_Chorus (benchmark::State& state)
{
    timeStage<ZkChorus_I> (state, kBlock, { { ParamId::isChorusOn, 1.0f }, { ParamId::isChorusMonoStereo, 2.0f } },
                           [] (ZkChorus_I& s, float* const* ch, int n) { s.process (ch, n, 2, 2); });
}

// Argument 0 computes the sweep's coefficient exactly at every sample (the plain form), 1 every few samples as
// prepared (the phaser's form).
void BM_Phaser (benchmark::State& state)
{
    const bool everySample = state.range (0) == 0;
    state.SetLabel (everySample ? "coefficient every sample" : "coefficient every few samples");
    timeStage<ZkPhaser_I> (state, kBlock, { { ParamId::isPhaserOn, 1.0f }, { ParamId::isPhaserMonoStereo, 2.0f } },
                           [everySample] (ZkPhaser_I& s, float* const* ch, int n)
                           {
        if (everySample)
            s.samplesPerCoefficient = 1;
        s.process (ch, n, 2, 2);
    });
}

void BM_Delay (benchmark::State& state)
{
    const float analog = (float) state.range (0);
    state.SetLabel (analog != 0.0f ? "analog ping-pong" : "digital ping-pong");
    timeStage<ZkDelay_I> (state, kBlock,
                          { { ParamId::isDelayOn, 1.0f },
                            { ParamId::isDelayDigitalAnalog, analog },
                            { ParamId::isDelayMonoStereo, 1.0f },
                            { ParamId::delayFeedback, 0.5f } },
                          [] (ZkDelay_I& s, float* const* ch, int n) { s.process (ch, n, 2, false, true); });
}

// Argument: the block size (the reverb works in chunks of at most 128 samples).
void BM_Reverb (benchmark::State& state)
{
    timeStage<ZkReverb_I> (state, (int) state.range (0),
                           { { ParamId::isReverbOn, 1.0f }, { ParamId::reverbLevel, 0.5f } },
                           [] (ZkReverb_I& s, float* const* ch, int n) { s.process (ch, n, 2, false); });
}

// The reverb's damping filter alone, over one channel: argument 0 steps it four times per sample one after the
// other (the plain form), argument 1 takes the four steps as one update (the reverb's form).
void BM_ReverbFilter (benchmark::State& state)
{
    const bool fused = state.range (0) != 0;
    state.SetLabel (fused ? "four steps as one update" : "four single steps");
    StateVariableFilter filter;
    filter.sampleRate = 4.0f * 48000.0f;
    filter.frequency = 9300.0f;
    filter.q = 1.0f;
    filter.updateCoefficients();

    timeBlocks (state, kBlock, 48000.0,
                [&] (float* const* ch, int n)
                {
        for (int i = 0; i < n; ++i)
        {
            float& x = ch[0][i];
            if (fused)
                x = filter.fourStepsLow (x);
            else
            {
                filter.step (x);
                filter.step (x);
                filter.step (x);
                filter.step (x);
                x = filter.low;
            }
        }
    });
}
} // namespace

BENCHMARK (BM_Chorus)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Phaser)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Delay)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Reverb)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReverbFilter)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
