#pragma once

class ZkPluginAudioProcessor;

// True when the live sound differs from the active preset file: a parameter the preset sets differs by more
// than 0.01 from the value loading it would give, or the impulse response differs from the one it names.
// Parameters are matched by identifier; those the preset does not name, and the five global parameters,
// never count. A preset that cannot be read (no regular file, larger than a preset can be, not a state
// block, another root) counts as unchanged. Reads the file at most once per call and never more than the
// preset size limit. Message thread.
bool differsFromActivePreset (ZkPluginAudioProcessor& processor);
