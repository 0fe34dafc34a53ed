// One tick of the top bar's modified check (once a second on the message thread), with a real preset active and
// with an active file far larger than a preset can be, as a hostile host state may name one. The oversized file
// must cost no more than the real preset: it is refused by its size, never read.
#include "bench/BenchSupport.h"

#include "editor/bars/PresetModifiedCheck.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
void BM_PresetModifiedCheck (benchmark::State& state)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    ZkPluginAudioProcessor processor;
    auto active = processor.presetFolder.getChildFile ("Default.xml");
    if (state.range (0) != 0)
    {
        active = processor.presetFolder.getChildFile ("Huge.xml");
        juce::FileOutputStream out (active);
        out.setPosition (100 * 1024 * 1024); // sparse: 100 MB on paper, nothing on disk
        out.writeByte (0);
    }
    processor.loadPreset (active, false, false);

    for (auto _ : state)
        benchmark::DoNotOptimize (differsFromActivePreset (processor));

    state.SetLabel (state.range (0) != 0 ? "oversized file" : "real preset");
    if (state.range (0) != 0)
        active.deleteFile();
}
} // namespace

BENCHMARK (BM_PresetModifiedCheck)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
