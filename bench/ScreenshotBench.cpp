// The screenshot's cost on the message thread at the editor's largest size (1560 x 1200, a 3900 x 3000
// picture): taking the picture, and encoding it as PNG and writing it through a temporary file. The interface
// is frozen for their sum.
#include "bench/BenchSupport.h"

#include "editor/bars/Screenshot.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace
{
// The processor writes its data folders under Documents: keep benchmarks out of the real home folder.
juce::File benchHome()
{
    static const juce::File home = []
    {
        char pattern[] = "/tmp/torva-bench-home-XXXXXX";
        if (const char* folder = ::mkdtemp (pattern))
            ::setenv ("HOME", folder, 1);
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }();
    return home;
}

struct LargestEditor
{
    LargestEditor()
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->setSize (1560, 1200);
    }
    ~LargestEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    ZkPluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void BM_ScreenshotRender (benchmark::State& state)
{
    benchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    LargestEditor largest;
    for (auto _ : state)
        benchmark::DoNotOptimize (Screenshot::render (*largest.editor));
}

void BM_ScreenshotEncodeAndWrite (benchmark::State& state)
{
    const auto folder = benchHome().getChildFile ("Desktop");
    folder.createDirectory();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Image picture;
    {
        LargestEditor largest;
        picture = Screenshot::render (*largest.editor);
    }
    juce::int64 stamp = 0;
    for (auto _ : state)
    {
        const auto file = Screenshot::save (picture, folder, ++stamp);
        state.counters["png_bytes"] = (double) file.getSize();
        file.deleteFile();
    }
}
} // namespace

BENCHMARK (BM_ScreenshotRender)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_ScreenshotEncodeAndWrite)->Unit (benchmark::kMillisecond)->Iterations (5);
