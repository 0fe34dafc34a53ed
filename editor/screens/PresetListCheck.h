#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <unordered_map>

// The presets a stage slot may offer: the ".xml" files directly in a folder (the suffix in any letter case) that
// read as presets, as a load reads them, sorted by full path with case ignored. Reading and checking every file
// is what costs (a user may keep many thousands), so each verdict is kept while the file stays the same one with
// the same size and times: the next listing reads only files that are new or changed. Message thread only.
class PresetListCheck
{
public:
    explicit PresetListCheck (std::function<bool (const juce::File&)> readsAsPreset);

    juce::Array<juce::File> list (const juce::File& folder);

private:
    // What tells a file from its former self: a save by renaming makes a new file, a save in place changes the
    // times (in nanoseconds where the system keeps them).
    struct FileState
    {
        juce::uint64 id = 0;
        juce::int64 size = -1, modified = 0, changed = 0;
        bool operator== (const FileState& other) const
        {
            return id == other.id && size == other.size && modified == other.modified && changed == other.changed;
        }
    };
    struct Verdict
    {
        FileState state;
        bool readsAsPreset = false;
    };
    // False for anything but a regular file (a link is followed).
    static bool readState (const juce::File& file, FileState& state);

    std::function<bool (const juce::File&)> readsAsPreset;
    // Per folder, the verdicts by file name of the files the last listing found.
    struct NameHash
    {
        size_t operator() (const juce::String& name) const noexcept { return (size_t) name.hash(); }
    };
    std::map<juce::String, std::unordered_map<juce::String, Verdict, NameHash>> verdictsByFolder;
};
