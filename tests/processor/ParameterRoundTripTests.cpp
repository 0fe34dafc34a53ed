// Parameter values as a host sets them: switches hold exactly 0 or 1 whatever float arrives, and a saved
// state brings every parameter back over any other values, as a plug-in validator checks it.
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "../support/StateBlockText.h"

#include <cmath>
#include <limits>

namespace
{
using namespace torva::test;

std::vector<juce::AudioProcessorParameter*> switchesOf (ZkPluginAudioProcessor& processor)
{
    std::vector<juce::AudioProcessorParameter*> switches;
    for (auto* parameter : processor.getParameters())
        if (parameter->isBoolean())
            switches.push_back (parameter);
    return switches;
}

// Sets every parameter to a random normalised value through the host's road; returns what each then holds.
std::vector<float> setRandomValues (ZkPluginAudioProcessor& processor, juce::Random& random)
{
    std::vector<float> held;
    for (auto* parameter : processor.getParameters())
    {
        parameter->setValueNotifyingHost (random.nextFloat());
        held.push_back (parameter->getValue());
    }
    return held;
}
} // namespace

TEST (SwitchParameters, HoldExactlyZeroOrOneAndNotANumberGivesTheDefault)
{
    ZkPluginAudioProcessor processor;
    const auto switches = switchesOf (processor);
    ASSERT_EQ (switches.size(), 29u);

    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float sent;
        float held; // negative: the switch's default
    } cases[] = { { 0.7787f, 1.0f }, { 0.2f, 0.0f },     { 0.5f, 1.0f },      { 0.4999f, 0.0f },    { -3.0f, 0.0f },
                  { 7.0f, 1.0f },    { infinity, 1.0f }, { -infinity, 0.0f }, { notANumber, -1.0f } };

    for (auto* parameter : switches)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (parameter->getName (100) + " sent " + juce::String (c.sent));
            // From the other side first, so that every case is a change.
            parameter->setValueNotifyingHost (c.held == 0.0f ? 1.0f : 0.0f);
            parameter->setValueNotifyingHost (c.sent);

            const float expected = c.held < 0.0f ? parameter->getDefaultValue() : c.held;
            EXPECT_EQ (parameter->getValue(), expected);
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
            EXPECT_EQ (parameterValue (processor, id), expected);
        }

    const auto state = xmlOf (stateOf (processor));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (nonFiniteParameterValues (*state).joinIntoString (", "), juce::String());
}

// What a strict validator does: random values, save, other random values, restore, and every parameter is
// back within 0.1. A switch that kept 0.7787 while the state held 1 stayed at the second value.
TEST (ParameterRoundTrip, RandomValuesComeBackFromTheSavedStateOverOtherRandomValues)
{
    ZkPluginAudioProcessor processor;
    for (const juce::int64 seed : { 1, 2, 3, 5, 8, 13, 21, 34 })
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        juce::Random random (seed);
        const auto saved = setRandomValues (processor, random);
        const auto state = stateOf (processor);
        setRandomValues (processor, random);
        restore (processor, state);

        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR (parameters[i]->getValue(), saved[(size_t) i], 0.1f) << parameters[i]->getName (100);
    }
}
