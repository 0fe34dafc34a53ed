// Dropouts a player hears: 64-sample blocks at 48 kHz, paced in real time on an audio thread of their own, while
// the sound changes the way it does on stage. Each phase runs for TORVA_BLOCK_TIMING_SECONDS (10 by default)
// and reports the distribution of block times (median, 99.9th percentile, maximum, in microseconds), the blocks
// that took more than half their period (667 us), those of them with neither a page fault nor a context switch
// on the audio thread (time spent in the code itself), and the audio thread's page faults, in all and after the
// first two seconds.
//
//   trivial        a fixed 45 us loop, paced and timed the same way: what the machine itself adds
//   steady         every stage on, a guitar playing
//   presets        the message thread loads every factory preset in turn, one every 200 ms, as stage mode does
//   automation     the message thread moves every float parameter every 20 ms (switches stay on)
//   hostAutomation the same moves made on the audio thread before the block, as a host's automation arrives
//
// The trivial loop runs before each phase, so a comparison holds within one run; compare versions by running
// them interleaved, phase by phase (--benchmark_filter), and quote minimums over rounds.
#include "bench/BenchSupport.h"

#include "processor/Log.h"
#include "processor/ZkPluginAudioProcessor.h"
#include "tests/support/Vst3Bundle.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;
constexpr double kPeriodMicros = 1.0e6 * kBlockSize / kSampleRate;
constexpr double kSlowMicros = 0.5 * kPeriodMicros;
constexpr double kWarmUpSeconds = 2.0;

double phaseSeconds()
{
    if (const char* text = std::getenv ("TORVA_BLOCK_TIMING_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 10.0;
}

double nowMicros() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

struct BlockRecord
{
    float micros = 0.0f;
    long faults = 0;
    long switches = 0;
};

struct ThreadCounts
{
    long minorFaults = 0, majorFaults = 0, switches = 0;

    static ThreadCounts now() noexcept
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return { usage.ru_minflt, usage.ru_majflt, usage.ru_nvcsw + usage.ru_nivcsw };
    }
};

// Runs block (index) once per period on a thread of its own (real-time priority where the system allows it, as
// an audio thread has), timing each call and counting the page faults and context switches it met. A block
// that overruns delays the next one, as a late callback would; the schedule then goes on from there.
template <typename Block>
std::vector<BlockRecord> runPaced (double seconds, Block&& block)
{
    const int numBlocks = (int) (seconds * kSampleRate / kBlockSize);
    std::vector<BlockRecord> records ((size_t) numBlocks);

    std::thread audioThread (
        [&]
        {
        pthread_setname_np (pthread_self(), "audio");
        if (std::getenv ("TORVA_BLOCK_TIMING_NORMAL_PRIORITY") == nullptr)
        {
            sched_param priority {};
            priority.sched_priority = 70;
            pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority);
        }

        juce::ScopedNoDenormals noDenormals;
        double due = nowMicros();
        for (int index = 0; index < numBlocks; ++index)
        {
            due += kPeriodMicros;
            const auto before = ThreadCounts::now();
            const double start = nowMicros();
            block (index);
            const double end = nowMicros();
            const auto after = ThreadCounts::now();
            records[(size_t) index] = { (float) (end - start),
                                        after.minorFaults - before.minorFaults + after.majorFaults - before.majorFaults,
                                        after.switches - before.switches };

            if (due < end)
                due = end;
            const auto wake = (long long) (due * 1.0e3);
            const timespec until { (time_t) (wake / 1000000000LL), (long) (wake % 1000000000LL) };
            clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        }
    });
    audioThread.join();
    return records;
}

void report (benchmark::State& state, const std::vector<BlockRecord>& records)
{
    std::vector<float> times;
    times.reserve (records.size());
    long slow = 0, slowOwn = 0, faults = 0, faultsAfterWarmUp = 0;
    const auto warmUpBlocks = (size_t) (kWarmUpSeconds * kSampleRate / kBlockSize);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        times.push_back (r.micros);
        faults += r.faults;
        if (i >= warmUpBlocks)
            faultsAfterWarmUp += r.faults;
        const bool listed = r.micros > kSlowMicros || (i >= warmUpBlocks && r.faults > 0);
        if (listed && std::getenv ("TORVA_BLOCK_TIMING_LIST") != nullptr)
            std::fprintf (stderr, "  block %zu at %.2f s: %.0f us, %ld faults, %ld switches\n", i,
                          (double) i * kBlockSize / kSampleRate, (double) r.micros, r.faults, r.switches);
        if (r.micros > kSlowMicros)
        {
            ++slow;
            if (r.faults == 0 && r.switches == 0)
                ++slowOwn;
        }
    }
    if (times.empty())
        return;

    std::sort (times.begin(), times.end());
    auto percentile = [&times] (double p)
    { return (double) times[std::min (times.size() - 1, (size_t) std::ceil (p * (double) times.size()) - 1)]; };

    state.counters["median_us"] = percentile (0.5);
    state.counters["p999_us"] = percentile (0.999);
    state.counters["max_us"] = (double) times.back();
    state.counters["slow"] = (double) slow;
    state.counters["slow_own"] = (double) slowOwn;
    state.counters["faults"] = (double) faults;
    state.counters["faults_late"] = (double) faultsAfterWarmUp;
}

// About 45 us of dependent arithmetic, calibrated on the fastest of several runs (one that was interrupted
// would make the loop too short).
class TrivialLoop
{
public:
    TrivialLoop()
    {
        double fastest = 1.0e9;
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            const double start = nowMicros();
            run (100000);
            fastest = std::min (fastest, nowMicros() - start);
        }
        iterations = (int) (100000.0 * 45.0 / std::max (fastest, 1.0));
    }

    void operator()() noexcept { run (iterations); }

private:
    void run (int count) noexcept
    {
        float x = value;
        for (int i = 0; i < count; ++i)
            x = x * 0.999f + 0.001f;
        value = x;
        benchmark::DoNotOptimize (value);
    }

    int iterations = 1;
    float value = 0.5f;
};

void BM_TrivialLoop (benchmark::State& state)
{
    TrivialLoop loop;
    for (auto _ : state)
        report (state, runPaced (phaseSeconds(), [&loop] (int) { loop(); }));
}

//==============================================================================
// Parameters by their display names, which a VST3 host sees too.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& id)
{
    const auto name = id.substring (0, 1).toUpperCase() + id.substring (1);
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

void setPlain (juce::AudioProcessor& processor, const char* id, float plainValue)
{
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameterNamed (processor, id)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    else if (auto* hosted = parameterNamed (processor, id)) // a VST3 instance's parameters are normalised only
        hosted->setValueNotifyingHost (plainValue > 0.0f ? 1.0f : 0.0f);
}

void switchEverythingOn (juce::AudioProcessor& processor)
{
    for (const char* id :
         { ParamId::isLowCutOn, ParamId::isHighCutOn, ParamId::isGateOn, ParamId::isCompOn, ParamId::isOverdriveOn,
           ParamId::isAmpOn, ParamId::isCabOn, ParamId::isChorusOn, ParamId::isPhaserOn, ParamId::isDelayOn,
           ParamId::isReverbOn, ParamId::isDynControlOn, ParamId::isDelaySpillOverOn, ParamId::isReverbSpillOverOn })
        setPlain (processor, id, 1.0f);
    for (const char* id : ParamId::isDynOn)
        setPlain (processor, id, 1.0f);
    // The chorus after the cabinet, the phaser after the stereo copy (normalised 0.5 and 1 of 0 to 2).
    if (auto* chorusPoint = parameterNamed (processor, ParamId::isChorusMonoStereo))
        chorusPoint->setValueNotifyingHost (0.5f);
    if (auto* phaserPoint = parameterNamed (processor, ParamId::isPhaserMonoStereo))
        phaserPoint->setValueNotifyingHost (1.0f);
}

// JUCE's VST3 client adds a bypass, a program selector and 2080 parameters that stand for MIDI controllers
// (turned into MIDI events for the block); a host automates the plug-in's own.
bool isSweptByAutomation (const juce::String& name)
{
    return ! (name.startsWith ("Is") || name == "Ch1orCh2" || name == "FxVisible" || name.startsWith ("MIDI CC")
              || name == "Bypass" || name == "Program");
}

// Every parameter of the plug-in but the switches and the page selector (which would show the tuner page), each
// sweeping its whole range back and forth at a pace of its own.
class Automation
{
public:
    explicit Automation (juce::AudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
            if (isSweptByAutomation (parameter->getName (100)))
                sweeping.push_back (parameter);
    }

    void move() noexcept
    {
        ++step;
        for (size_t k = 0; k < sweeping.size(); ++k)
        {
            const int period = 50 + 7 * (int) k; // steps of 20 ms
            const int phase = step % (2 * period);
            const float position = (float) (phase < period ? phase : 2 * period - phase) / (float) period;
            sweeping[k]->setValueNotifyingHost (position);
        }
    }

private:
    std::vector<juce::AudioProcessorParameter*> sweeping;
    int step = 0;
};

enum class Phase
{
    steady,
    presets,
    automation,
    hostAutomation
};

enum class Hosting
{
    direct,
    vst3
};

std::unique_ptr<juce::AudioProcessor> makeInstance (Hosting hosting)
{
    if (hosting == Hosting::direct)
        return std::make_unique<ZkPluginAudioProcessor>();

    return torva::test::loadVst3Bundle (kSampleRate, kBlockSize);
}

void BM_Torva (benchmark::State& state, Phase phase, Hosting hosting)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    // The log would time the terminal, not the program.
    setConsoleLogEnabled (false);
    auto* messageManager = juce::MessageManager::getInstance();

    auto instance = makeInstance (hosting);
    if (instance == nullptr)
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return;
    }
    auto& processor = *instance;
    auto* direct = dynamic_cast<ZkPluginAudioProcessor*> (instance.get());
    if (direct != nullptr)
        direct->inputMode = 0;
    processor.setPlayConfigDetails (2, 2, kSampleRate, kBlockSize);
    switchEverythingOn (processor);
    processor.prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    GuitarFeed feed;
    feed.fill (buffer.getArrayOfWritePointers(), 2, kBlockSize); // the signal is made here, before the timing
    Automation automation (processor);
    const int blocksPerMove = (int) std::lround (0.020 * kSampleRate / kBlockSize);

    // The factory presets as stage mode loads them (direct), or their state blocks as a host restores them.
    juce::Array<juce::File> presets;
    const auto factory =
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TORVA/Presets/Factory");
    for (const auto& entry : juce::RangedDirectoryIterator (factory, false, "*.xml"))
        presets.add (entry.getFile());
    presets.sort();
    std::vector<juce::MemoryBlock> presetBlocks;
    for (const auto& file : presets)
    {
        presetBlocks.emplace_back();
        file.loadFileAsData (presetBlocks.back());
    }

    auto block = [&] (int index)
    {
        if (phase == Phase::hostAutomation && index % blocksPerMove == 0)
            automation.move();
        feed.fill (buffer.getArrayOfWritePointers(), 2, kBlockSize);
        processor.processBlock (buffer, midi);
    };

    // The message thread's part, while the audio thread plays: loads or moves, with its own queue served between.
    auto messageThreadWork = [&] (std::atomic<bool>& playing)
    {
        size_t next = 0;
        while (playing.load())
        {
            if (phase == Phase::presets && ! presets.isEmpty())
            {
                const size_t k = next++ % presetBlocks.size();
                if (direct != nullptr)
                    direct->loadPreset (presets[(int) k], true, false);
                else
                    torva::test::restoreVst3PluginState (processor, presetBlocks[k]);
                messageManager->runDispatchLoopUntil (200);
            }
            else if (phase == Phase::automation)
            {
                automation.move();
                messageManager->runDispatchLoopUntil (20);
            }
            else
            {
                messageManager->runDispatchLoopUntil (20);
            }
        }
    };

    for (auto _ : state)
    {
        std::atomic<bool> playing { true };
        std::vector<BlockRecord> records;
        std::thread player (
            [&]
            {
            records = runPaced (phaseSeconds(), block);
            playing = false;
        });
        messageThreadWork (playing);
        player.join();
        report (state, records);
    }
    processor.releaseResources();
}
} // namespace

// Each phase follows its own run of the trivial loop, named after it so that a filter picks both.
#define TORVA_BLOCK_TIMING(hosting, phase)                                                                             \
    BENCHMARK (BM_TrivialLoop)                                                                                         \
        ->Name ("BlockTiming/trivial/before_" #hosting "_" #phase)                                                     \
        ->Iterations (1)                                                                                               \
        ->Unit (benchmark::kSecond);                                                                                   \
    BENCHMARK_CAPTURE (BM_Torva, hosting##_##phase, Phase::phase, Hosting::hosting)                                    \
        ->Name ("BlockTiming/" #hosting "/" #phase)                                                                    \
        ->Iterations (1)                                                                                               \
        ->Unit (benchmark::kSecond)

TORVA_BLOCK_TIMING (direct, steady);
TORVA_BLOCK_TIMING (direct, presets);
TORVA_BLOCK_TIMING (direct, automation);
TORVA_BLOCK_TIMING (direct, hostAutomation);
TORVA_BLOCK_TIMING (vst3, steady);
TORVA_BLOCK_TIMING (vst3, presets);
TORVA_BLOCK_TIMING (vst3, automation);
TORVA_BLOCK_TIMING (vst3, hostAutomation);
