#pragma once

// Every parameter identifier, written once. The layout, the stages, stage mode, dynamic control, the editor
// and the tests name parameters through these constants, so a misspelt identifier is a compile error and one
// search finds every user of a parameter. Numbered families are arrays indexed from 0 (channel 1 is [0]).
namespace ParamId
{
// Globals: kept when a preset is loaded.
inline constexpr const char* inputGaindB = "inputGaindB";
inline constexpr const char* outputGaindB = "outputGaindB";
inline constexpr const char* fxVisible = "fxVisible";
inline constexpr const char* isTunerMuted = "isTunerMuted";
inline constexpr const char* tunerPitch = "tunerPitch";
inline constexpr const char* globals[] = { inputGaindB, outputGaindB, fxVisible, isTunerMuted, tunerPitch };

// Dynamic control: a balance, a smoothing time and ten rhythm/lead rows.
inline constexpr int dynRowCount = 10;
inline constexpr const char* isDynControlOn = "isDynControlOn";
inline constexpr const char* dynBal = "dynBal";
inline constexpr const char* dynSmooth = "dynSmooth";
inline constexpr const char* isDynOn[dynRowCount] = { "isDynOn_0", "isDynOn_1", "isDynOn_2", "isDynOn_3", "isDynOn_4",
                                                      "isDynOn_5", "isDynOn_6", "isDynOn_7", "isDynOn_8", "isDynOn_9" };
inline constexpr const char* dynRhytmVal[dynRowCount] = { "dynRhytmVal_0", "dynRhytmVal_1", "dynRhytmVal_2",
                                                          "dynRhytmVal_3", "dynRhytmVal_4", "dynRhytmVal_5",
                                                          "dynRhytmVal_6", "dynRhytmVal_7", "dynRhytmVal_8",
                                                          "dynRhytmVal_9" };
inline constexpr const char* dynLeadVal[dynRowCount] = { "dynLeadVal_0", "dynLeadVal_1", "dynLeadVal_2", "dynLeadVal_3",
                                                         "dynLeadVal_4", "dynLeadVal_5", "dynLeadVal_6", "dynLeadVal_7",
                                                         "dynLeadVal_8", "dynLeadVal_9" };

// Low and high cut.
inline constexpr const char* isLowCutOn = "isLowCutOn";
inline constexpr const char* lowCutFreq = "lowCutFreq";
inline constexpr const char* isHighCutOn = "isHighCutOn";
inline constexpr const char* highCutFreq = "highCutFreq";

// Noise gate and compressor.
inline constexpr const char* isGateOn = "isGateOn";
inline constexpr const char* gateThreshold = "gateThreshold";
inline constexpr const char* isCompOn = "isCompOn";
inline constexpr const char* compCompression = "compCompression";

// Overdrive.
inline constexpr const char* isOverdriveOn = "isOverdriveOn";
inline constexpr const char* odDrive = "odDrive";
inline constexpr const char* odTone = "odTone";
inline constexpr const char* odLevel = "odLevel";

// Amplifier: a power switch, the channel choice and five controls per channel.
inline constexpr int ampChannelCount = 2;
inline constexpr const char* isAmpOn = "isAmpOn";
inline constexpr const char* ch1orCh2 = "ch1orCh2";
inline constexpr const char* gain[ampChannelCount] = { "gain_1", "gain_2" };
inline constexpr const char* volume[ampChannelCount] = { "volume_1", "volume_2" };
inline constexpr const char* treble[ampChannelCount] = { "treble_1", "treble_2" };
inline constexpr const char* middle[ampChannelCount] = { "middle_1", "middle_2" };
inline constexpr const char* bass[ampChannelCount] = { "bass_1", "bass_2" };

// Cabinet.
inline constexpr const char* isCabOn = "isCabOn";

// Chorus and phaser; their "MonoStereo" selectors choose the point in the chain (0 to 2).
inline constexpr const char* isChorusOn = "isChorusOn";
inline constexpr const char* isChorusMonoStereo = "isChorusMonoStereo";
inline constexpr const char* chorusLevel = "chorusLevel";
inline constexpr const char* chorusRate = "chorusRate";
inline constexpr const char* chorusDepth = "chorusDepth";
inline constexpr const char* isPhaserOn = "isPhaserOn";
inline constexpr const char* isPhaserMonoStereo = "isPhaserMonoStereo";
inline constexpr const char* phaserLevel = "phaserLevel";
inline constexpr const char* phaserRate = "phaserRate";
inline constexpr const char* phaserDepth = "phaserDepth";

// Delay.
inline constexpr const char* isDelayOn = "isDelayOn";
inline constexpr const char* isDelaySyncOn = "isDelaySyncOn";
inline constexpr const char* isDelayDigitalAnalog = "isDelayDigitalAnalog";
inline constexpr const char* isDelayMonoStereo = "isDelayMonoStereo";
inline constexpr const char* isDelaySpillOverOn = "isDelaySpillOverOn";
inline constexpr const char* delayLevel = "delayLevel";
inline constexpr const char* delayFeedback = "delayFeedback";
inline constexpr const char* delayTimeDivision = "delayTimeDivision";
inline constexpr const char* delayBpm = "delayBpm";

// Reverb.
inline constexpr const char* isReverbOn = "isReverbOn";
inline constexpr const char* isReverbSpillOverOn = "isReverbSpillOverOn";
inline constexpr const char* reverbLevel = "reverbLevel";
} // namespace ParamId
