// The cost of painting the whole editor into an image at the default and the largest size (run under Xvfb).
// "Cached" is the steady state while meters and the tuner repaint: the backgrounds with their shadows are
// kept. "Uncached" switches a card on or off before every paint, so the shadows are drawn again each time.
#include "bench/BenchSupport.h"

#include "dsp/common/ParameterIds.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
void paintEditor (benchmark::State& state, bool redrawBackgrounds)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    // One display large enough that the largest editor is not capped to the virtual screen's height.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    displays.displays.clear();
    juce::Displays::Display display;
    display.totalArea = display.userArea = { 0, 0, 1920, 1440 };
    display.isMain = true;
    displays.displays.add (display);

    const int width = (int) state.range (0);
    const int height = (int) state.range (1);
    ZkPluginAudioProcessor processor;
    processor.windowWidth = width;
    processor.windowHeight = height;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor->getWidth() != width)
    {
        state.SkipWithError ("the editor did not open at the asked size");
        processor.editorBeingDeleted (editor.get());
        return;
    }

    auto* compressorSwitch = processor.parameters.getParameter (ParamId::isCompOn);
    juce::Image image (juce::Image::ARGB, width, height, true);
    bool on = false;
    for (auto _ : state)
    {
        if (redrawBackgrounds)
        {
            on = ! on;
            compressorSwitch->setValueNotifyingHost (on ? 1.0f : 0.0f);
        }
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }

    processor.editorBeingDeleted (editor.get());
}

void BM_EditorPaintCached (benchmark::State& state)
{
    paintEditor (state, false);
}
void BM_EditorPaintUncached (benchmark::State& state)
{
    paintEditor (state, true);
}
} // namespace

BENCHMARK (BM_EditorPaintCached)->Args ({ 910, 700 })->Args ({ 1560, 1200 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorPaintUncached)->Args ({ 910, 700 })->Args ({ 1560, 1200 })->Unit (benchmark::kMillisecond);
