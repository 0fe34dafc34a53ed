#pragma once

#include "dsp/StageInterface.h"

// Headphone correction of the standalone program. (Placeholder: no model.)
class HeadphoneEq
{
public:
    void prepare (double) {}
    void reset() {}
    void process (float* const*, int, int) {}
    bool isEnabled() const noexcept { return false; }
    void selectModelByName (const juce::String&) {}
    juce::String getSelectedModelName() const { return "NONE"; }
};
