#include "dsp/dynamiccontrol/ZkDynamicControl_I.h"

#include <cmath>

namespace
{
static_assert (ZkDynamicControl_I::numRows == ParamId::dynRowCount);

constexpr const char* kTargetIds[ZkDynamicControl_I::numRows] = {
    ParamId::gain[0], ParamId::volume[0],   ParamId::gain[1],     ParamId::volume[1],  ParamId::odDrive,
    ParamId::odLevel, ParamId::chorusLevel, ParamId::phaserLevel, ParamId::delayLevel, ParamId::reverbLevel
};

// The two volume targets run from -12 to 12 dB; the other targets already span 0 to 1.
bool isVolumeRow (int row) noexcept
{
    return row == 1 || row == 3;
}

bool isRow (int row) noexcept
{
    return row >= 0 && row < ZkDynamicControl_I::numRows;
}

// The row whose identifier in rowIds is id, or -1.
int rowOf (const juce::String& id, const char* const (&rowIds)[ParamId::dynRowCount])
{
    for (int row = 0; row < ParamId::dynRowCount; ++row)
        if (id == rowIds[row])
            return row;
    return -1;
}
// Balance, smoothing and the three parameters of every row.
const juce::StringArray& listenedIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list { ParamId::dynBal, ParamId::dynSmooth };
        for (int row = 0; row < ZkDynamicControl_I::numRows; ++row)
            list.addArray ({ ParamId::isDynOn[row], ParamId::dynRhytmVal[row], ParamId::dynLeadVal[row] });
        return list;
    }();
    return ids;
}
} // namespace

//==============================================================================
ZkDynamicControl_I::ZkDynamicControl_I()
{
    for (int row = 0; row < numRows; ++row)
    {
        rowEnabled[(size_t) row].store (false);
        rhythmValues[(size_t) row].store (0.0f);
        leadValues[(size_t) row].store (0.0f);
    }
}

ZkDynamicControl_I::~ZkDynamicControl_I()
{
    // No morph may run into a half-destroyed owner.
    stopTimer();

    detachParameterListener (boundState, this, listenedIds());
}

void ZkDynamicControl_I::bindParameters (juce::AudioProcessorValueTreeState& state)
{
    isDynControlOn = rawParameter (state, ParamId::isDynControlOn);
    dynBal = rawParameter (state, ParamId::dynBal);
    dynSmooth = rawParameter (state, ParamId::dynSmooth);

    attachParameterListener (boundState, state, this, listenedIds());
    // Listeners hear only changes: take the rows the tree holds now.
    readRows (state);

    analyser.requestBalance (readParameter (dynBal, 0.5f));
    analyser.requestSmoothing (readParameter (dynSmooth, 0.5f));
    // A restored state restarts the analysis only when it switches it on; the row notifications that came
    // with it have already asked for their restarts.
    updateAnalyserState (! analyser.isActive());
}

void ZkDynamicControl_I::readRows (juce::AudioProcessorValueTreeState& state)
{
    const auto valueOf = [&state] (const char* id) { return readParameter (state.getRawParameterValue (id), 0.0f); };
    for (int row = 0; row < numRows; ++row)
    {
        rowEnabled[(size_t) row].store ((int) valueOf (ParamId::isDynOn[row]) != 0);
        rhythmValues[(size_t) row].store (valueOf (ParamId::dynRhytmVal[row]));
        leadValues[(size_t) row].store (valueOf (ParamId::dynLeadVal[row]));
    }
}

void ZkDynamicControl_I::setParameterTree (juce::AudioProcessorValueTreeState* state)
{
    tree = state;

    // Running from the start means the morph works even when the host's first set-up matches the
    // construction-time one (48 kHz, block size 1) and the processor skips prepare().
    if (tree != nullptr && ! isTimerRunning())
        startTimer (morphIntervalMs);
}

void ZkDynamicControl_I::prepare (double sampleRate)
{
    analyser.prepare (sampleRate);
    analyser.setBalance (readParameter (dynBal, 0.5f));
    analyser.setSmoothing (readParameter (dynSmooth, 0.5f));

    if (boundState != nullptr)
        readRows (*boundState);

    // The analyser was cleared by its own set-up.
    updateAnalyserState (false);

    if (! isTimerRunning())
        startTimer (morphIntervalMs);
}

void ZkDynamicControl_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamId::dynBal)
    {
        analyser.requestBalance (newValue);
    }
    else if (parameterID == ParamId::dynSmooth)
    {
        analyser.requestSmoothing (newValue);
    }
    else if (const int enabledRow = rowOf (parameterID, ParamId::isDynOn); enabledRow >= 0)
    {
        rowEnabled[(size_t) enabledRow].store ((int) newValue != 0);
        updateAnalyserState (true);
    }
    else if (const int rhythmRow = rowOf (parameterID, ParamId::dynRhytmVal); rhythmRow >= 0)
    {
        rhythmValues[(size_t) rhythmRow].store (newValue);
    }
    else if (const int leadRow = rowOf (parameterID, ParamId::dynLeadVal); leadRow >= 0)
    {
        leadValues[(size_t) leadRow].store (newValue);
    }
}

// With no row on the analysis stops; otherwise it runs, restarted when asked (the audio thread carries
// the restart out at the start of its next block).
void ZkDynamicControl_I::updateAnalyserState (bool restartAnalysis)
{
    bool anyEnabled = false;
    for (const auto& enabled : rowEnabled)
        anyEnabled = anyEnabled || enabled.load();

    if (! anyEnabled)
    {
        analyser.setActive (false);
        return;
    }

    if (restartAnalysis)
        analyser.requestReset();
    analyser.setActive (true);
}

//==============================================================================
void ZkDynamicControl_I::timerCallback()
{
    if (! analyser.isActive() || ! isOn())
        return;

    const float amount = analyser.getLeadAmount();
    if (std::isfinite (amount))
        applyMorph (amount);
}

void ZkDynamicControl_I::applyMorph (float leadAmount)
{
    auto* state = tree != nullptr ? tree : boundState;
    if (state == nullptr)
        return;

    const float b = juce::jlimit (0.0f, 1.0f, leadAmount);

    for (int row = 0; row < numRows; ++row)
    {
        if (! rowEnabled[(size_t) row].load())
            continue;

        const float rhythm = rhythmValues[(size_t) row].load();
        const float lead = leadValues[(size_t) row].load();
        float value = rhythm + (lead - rhythm) * b;
        if (isVolumeRow (row))
            value = (value + 12.0f) / 24.0f;

        if (auto* parameter = state->getParameter (kTargetIds[row]))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
            parameter->endChangeGesture();
        }
    }
}

const char* ZkDynamicControl_I::getTargetId (int row) noexcept
{
    return isRow (row) ? kTargetIds[row] : "";
}

bool ZkDynamicControl_I::isRowEnabled (int row) const noexcept
{
    return isRow (row) && rowEnabled[(size_t) row].load();
}

float ZkDynamicControl_I::getRhythmValue (int row) const noexcept
{
    return isRow (row) ? rhythmValues[(size_t) row].load() : 0.0f;
}

float ZkDynamicControl_I::getLeadValue (int row) const noexcept
{
    return isRow (row) ? leadValues[(size_t) row].load() : 0.0f;
}

bool ZkDynamicControl_I::isDriving (const juce::String& parameterId) const noexcept
{
    if (! isOn())
        return false;
    for (int row = 0; row < numRows; ++row)
        if (parameterId == kTargetIds[row] && rowEnabled[(size_t) row].load())
            return true;
    return false;
}
