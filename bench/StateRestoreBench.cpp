// Restoring a plug-in state padded with elements the program does not know, as a damaged or hostile host
// state holds them. Reports the time per megabyte of state: it must not grow with the size.
#include "bench/BenchSupport.h"

#include "processor/ZkPluginAudioProcessor.h"
#include "tests/support/StateBlockText.h"

#include <juce_events/juce_events.h>

namespace
{
juce::MemoryBlock paddedState (ZkPluginAudioProcessor& processor, int megabytes)
{
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const int closing = text.lastIndexOf ("</");

    const auto padding = torva::test::unknownElements ((size_t) megabytes * 1024 * 1024);
    return torva::test::stateBlockAround (text.substring (0, closing) + padding + text.substring (closing));
}

void BM_RestorePaddedState (benchmark::State& state)
{
    static BenchHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    ZkPluginAudioProcessor processor;
    const int megabytes = (int) state.range (0);
    const auto block = paddedState (processor, megabytes);

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    state.counters["s_per_MB"] = benchmark::Counter ((double) state.iterations() * megabytes,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_RestorePaddedState)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond);
