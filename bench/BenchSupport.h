#pragma once

#include <benchmark/benchmark.h>

#include "tests/support/ParameterTreeHost.h"

#include <cstdlib>
#include <unistd.h>

// Reports what every benchmark here reports: nanoseconds per sample and the real-time factor
// (seconds of audio processed per second of CPU), from the samples processed per channel.
inline void reportThroughput (benchmark::State& state, double samplesPerChannel, double sampleRate)
{
    state.counters["ns_per_sample"] = benchmark::Counter (samplesPerChannel * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samplesPerChannel / sampleRate, benchmark::Counter::kIsRate);
}

// The processor writes its data folders under Documents: a benchmark that builds one first makes a static
// BenchHome, which points HOME at a fresh temporary folder and keeps benchmarks out of the real home folder.
struct BenchHome
{
    BenchHome()
    {
        char pattern[] = "/tmp/torva-bench-home-XXXXXX";
        if (const char* home = ::mkdtemp (pattern))
            ::setenv ("HOME", home, 1);
    }
};
