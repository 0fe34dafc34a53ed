#include "editor/bars/PresetModifiedCheck.h"

#include "dsp/common/RegularFile.h"
#include "processor/StateBlock.h"
#include "processor/ZkPluginAudioProcessor.h"

#include <cmath>

namespace
{
constexpr float tolerance = 0.01f;

// The value a load leaves in the parameter: the stored value snapped to the parameter's range and step, or
// its default when the element holds none.
float valueAfterLoading (const juce::RangedAudioParameter& parameter, const juce::XmlElement& element)
{
    const float normalised = element.hasAttribute ("value")
                                 ? parameter.convertTo0to1 ((float) element.getDoubleAttribute ("value"))
                                 : parameter.getDefaultValue();
    return parameter.convertFrom0to1 (normalised);
}
} // namespace

PresetModifiedCheck::PresetModifiedCheck (ZkPluginAudioProcessor& p)
    : processor (p)
{
}

bool PresetModifiedCheck::differsFromActivePreset()
{
    const auto file = stateblock::fileFromStoredPath (processor.getActivePresetPath());
    // Stamped before reading: a file written meanwhile gets a new stamp and is read again on the next call.
    const auto stamp = FileStamp::of (file);
    if (stamp.isEmpty())
        return false;
    if (stamp != presetStamp)
        readPreset (file, stamp);
    if (! presetReadable)
        return false;

    for (const auto& stored : storedValues)
        if (! processor.dynamicControl.isDriving (stored.id)
            && std::abs (stored.value - stored.live->load()) > tolerance)
            return true;

    return impulseResponseDiffers();
}

void PresetModifiedCheck::readPreset (const juce::File& file, const FileStamp& stamp)
{
    presetStamp = stamp;
    presetReadable = false;
    storedValues.clear();
    storedImpulseResponseId.clear();

    auto& parameters = processor.parameters;
    auto xml = processor.readPresetFile (file);
    if (xml == nullptr)
        return;

    // Read the way a load reads it: first element per parameter, unusable values dropped, ranges clamped.
    storedImpulseResponseId = xml->getStringAttribute ("cab_IRid");
    stateblock::sanitiseParameters (*xml, parameters);

    for (auto* element : xml->getChildIterator())
    {
        const auto id = element->getStringAttribute ("id");
        if (processor.globalParameterIds.contains (id))
            continue;

        auto* parameter = parameters.getParameter (id);
        auto* live = parameters.getRawParameterValue (id);
        if (parameter != nullptr && live != nullptr)
            storedValues.push_back ({ id, live, valueAfterLoading (*parameter, *element) });
    }
    presetReadable = true;
}

bool PresetModifiedCheck::impulseResponseDiffers() const
{
    auto& cabinet = processor.cabinet;
    const auto current = cabinet.getImpulseResponseFile();
    const auto named = stateblock::resolveImpulseResponseId (storedImpulseResponseId, processor.irFolder);
    const auto defaultFile = cabinet.getDefaultImpulseResponseFile();

    if (named == juce::File())
        return current != defaultFile;
    if (current == named)
        return false;

    // A load replaces a missing response by the default, and refuses an unusable one, keeping what plays.
    if (cabinet.isUsable (named))
        return true;
    return ! isRegularFile (named) && current != defaultFile;
}
