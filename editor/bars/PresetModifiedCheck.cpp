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

bool impulseResponseDiffers (ZkPluginAudioProcessor& processor, const juce::String& cabIrId)
{
    const auto current = processor.cabinet.getImpulseResponseFile();
    const auto named = stateblock::resolveImpulseResponseId (cabIrId, processor.irFolder);
    const auto defaultFile = processor.cabinet.getDefaultImpulseResponseFile();

    if (named == juce::File())
        return current != defaultFile;
    if (current == named)
        return false;

    // A load replaces a missing response by the default, and refuses an unusable one, keeping what plays.
    if (CabinetConvolver::isUsableImpulseResponse (named))
        return true;
    return ! isRegularFile (named) && current != defaultFile;
}
} // namespace

bool differsFromActivePreset (ZkPluginAudioProcessor& processor)
{
    auto& parameters = processor.parameters;
    auto xml = stateblock::readFile (stateblock::fileFromStoredPath (processor.getActivePresetPath()));
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return false;

    // Read the way a load reads it: first element per parameter, unusable values dropped, ranges clamped.
    const auto cabIrId = xml->getStringAttribute ("cab_IRid");
    stateblock::sanitiseParameters (*xml, parameters);

    for (auto* element : xml->getChildIterator())
    {
        const auto id = element->getStringAttribute ("id");
        if (processor.globalParameterIds.contains (id))
            continue;

        auto* parameter = parameters.getParameter (id);
        auto* live = parameters.getRawParameterValue (id);
        if (parameter == nullptr || live == nullptr)
            continue;

        if (std::abs (valueAfterLoading (*parameter, *element) - live->load()) > tolerance)
            return true;
    }

    return impulseResponseDiffers (processor, cabIrId);
}
