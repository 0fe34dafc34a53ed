/*
 * Connects the host parameters to two amplifier channels and runs the selected one. The
 * constructor loads each channel's embedded model. bindParameters caches raw parameter pointers
 * and registers the listener, and parameterChanged routes each id to a conditioning target or a
 * tone setter. prepare pushes the current values in and designs. process hands the block to
 * channelSwitch, which calls processChannel for channel 2 (index 1) or channel 1 (index 0). That
 * call runs the pre-model tones, the model up to its high-pass, then the post-model tones with the
 * model's high-pass inside them.
 */
#include "dsp/amp/ZkAmp.h"

#include "processor/Log.h"

#include "BinaryData.h"

#include <exception>
#include <stdexcept>

namespace
{
// The ids the listener registers and unregisters for, each handled in parameterChanged; isAmpOn is
// left out and read through isOn instead.
const char* const kListenedIds[] = { ParamId::ch1orCh2,  ParamId::gain[0],   ParamId::volume[0], ParamId::treble[0],
                                     ParamId::middle[0], ParamId::bass[0],   ParamId::gain[1],   ParamId::volume[1],
                                     ParamId::treble[1], ParamId::middle[1], ParamId::bass[1] };

// Any exception, a missing resource included, is logged at level 2 and turned into false, so
// construction never throws.
bool loadEmbeddedModel (RnnAmpModel& model, const char* resourceName)
{
    try
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (resourceName, size);
        if (data == nullptr || size <= 0)
            throw std::runtime_error ("embedded resource is missing");
        loadRnnModel (model, data, (std::size_t) size);
        return true;
    }
    catch (const std::exception& e)
    {
        logToConsole (2, "Could not load amp model %s: %s", resourceName, e.what());
        return false;
    }
}
} // namespace

// Both channels share the 1000, 500 and 150 Hz corners and differ only in their dB offsets.
ZkAmp::ZkAmp()
    : toneStacks { ToneStack (1000.0f, 500.0f, 150.0f, 1.3f, -0.8f, -1.3f, 2.5f),
                   ToneStack (1000.0f, 500.0f, 150.0f, 0.0f, 0.0f, 0.0f, 12.8f) }
{
    // Loading happens before any prepare; a failed load only records false here.
    modelLoaded[0] = loadEmbeddedModel (models[0], "TORVA_CH_1_json");
    modelLoaded[1] = loadEmbeddedModel (models[1], "TORVA_CH_2_json");
}

ZkAmp::~ZkAmp()
{
    // Unregisters with the same id list used in bindParameters, through the state remembered
    // there.
    detachParameterListener (boundState, this, kListenedIds);
}

void ZkAmp::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    // Raw pointers are read later with relaxed loads; a parameter never bound stays null.
    isAmpOn = rawParameter (state, ParamId::isAmpOn);
    ch1orCh2 = rawParameter (state, ParamId::ch1orCh2);
    for (int channel = 0; channel < ParamId::ampChannelCount; ++channel)
    {
        gain[channel] = rawParameter (state, ParamId::gain[channel]);
        volume[channel] = rawParameter (state, ParamId::volume[channel]);
        treble[channel] = rawParameter (state, ParamId::treble[channel]);
        middle[channel] = rawParameter (state, ParamId::middle[channel]);
        bass[channel] = rawParameter (state, ParamId::bass[channel]);
    }

    attachParameterListener (boundState, state, this, kListenedIds);
}

void ZkAmp::prepare (double sampleRate)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        toneStacks[ch].prepare (sampleRate);
        models[ch].prepare (sampleRate);
    }

    if (ch1orCh2 != nullptr)
        isChannel2.store (ch1orCh2->load (std::memory_order_relaxed) != 0.0f, std::memory_order_relaxed);
    channelSwitch.prepare (sampleRate);
    channelSwitch.settle (usesChannel2());

    // Unbound (a stand-alone amplifier in tests) keeps the levels last set.
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& tones = toneStacks[(size_t) ch];
        // Each value is pushed only when bound; an unbound level keeps whatever was last set.
        if (gain[ch] != nullptr)
            setRnnCondParam (gain[ch]->load (std::memory_order_relaxed), ch + 1);
        if (volume[ch] != nullptr)
            tones.setVolume (volume[ch]->load (std::memory_order_relaxed));
        if (treble[ch] != nullptr)
            tones.setTreble (treble[ch]->load (std::memory_order_relaxed));
        if (middle[ch] != nullptr)
            tones.setMiddle (middle[ch]->load (std::memory_order_relaxed));
        if (bass[ch] != nullptr)
            tones.setBass (bass[ch]->load (std::memory_order_relaxed));
        // Designs now, so the filters carry the pushed levels before the first block.
        tones.applyPendingChanges();
    }
}

void ZkAmp::reset (bool resetModels)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        toneStacks[ch].reset();
        models[ch].reset (resetModels);
    }
    // Lands the switch on the current selection without a crossfade.
    channelSwitch.settle (usesChannel2());
}

void ZkAmp::process (float* const* channels, int numSamples, int numChannels)
{
    // The first callback is the switch's on side (channel 2, index 1), the second its off side
    // (channel 1, index 0); numChannels is captured because the callbacks get only buffers and a
    // sample count.
    channelSwitch.process (
        usesChannel2(), channels, numSamples, numChannels,
        [this, numChannels] (float* const* c, int n) { processChannel (1, c, n, numChannels); },
        [this, numChannels] (float* const* c, int n) { processChannel (0, c, n, numChannels); });
}

void ZkAmp::processChannel (size_t ch, float* const* channels, int numSamples, int numChannels)
{
    // The model's high-pass is left to processPostModel, which runs it inside its own sample loop
    // through postFilters.
    toneStacks[ch].processPreModel (channels, numSamples, numChannels);
    models[ch].processUpToHighPass (channels, numSamples, numChannels);
    toneStacks[ch].processPostModel (channels, numSamples, numChannels, &models[ch].postFilters);
}

void ZkAmp::parameterChanged (const juce::String& id, float value)
{
    if (id == ParamId::ch1orCh2)
        isChannel2.store (value != 0.0f, std::memory_order_relaxed);
    else if (id == ParamId::gain[0])
        setRnnCondParam (value, 1);
    else if (id == ParamId::volume[0])
        toneStacks[0].setVolume (value);
    else if (id == ParamId::treble[0])
        toneStacks[0].setTreble (value);
    else if (id == ParamId::middle[0])
        toneStacks[0].setMiddle (value);
    else if (id == ParamId::bass[0])
        toneStacks[0].setBass (value);
    else if (id == ParamId::gain[1])
        setRnnCondParam (value, 2);
    else if (id == ParamId::volume[1])
        toneStacks[1].setVolume (value);
    else if (id == ParamId::treble[1])
        toneStacks[1].setTreble (value);
    else if (id == ParamId::middle[1])
        toneStacks[1].setMiddle (value);
    else if (id == ParamId::bass[1])
        toneStacks[1].setBass (value);
}

void ZkAmp::setRnnCondParam (float value, int channel)
{
    if (isLoggingAllowedOnThisThread())
        logToConsole (0, "Setting RNN Cond Param: %i Idx | %.2f Value", 0, value);

    // Channel 2 maps to model 1, and any other number to model 0.
    auto& model = models[channel == 2 ? 1 : 0];
    // A model with no conditioning input ignores the target.
    if (model.conditioningCount >= 1)
        model.setConditioningTarget (value);
}
