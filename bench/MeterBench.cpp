// Cost of the level meter bank as the processor feeds it every block: the input pair (mono or stereo input),
// then the output pair, which is stereo either way. At 48 kHz in 256-sample blocks; reports nanoseconds per
// frame and the real-time factor.
#include "bench/BenchSupport.h"

#include "processor/LevelMeter.h"

namespace
{
// Argument: the number of input channels.
void BM_LevelMeterBank (benchmark::State& state)
{
    const int inputChannels = (int) state.range (0);
    constexpr double sampleRate = 48000.0;
    LevelMeterBank meters;
    meters.prepare (sampleRate);
    timeBlocks (state, 256, sampleRate,
                [&] (float* const* c, int n)
                {
        meters.process (c, n, inputChannels);
        meters.process (c, n, 2);
    });
}
} // namespace

BENCHMARK (BM_LevelMeterBank)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
