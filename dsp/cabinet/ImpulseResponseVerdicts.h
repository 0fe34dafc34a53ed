#pragma once

#include "dsp/common/FileStamp.h"

#include <functional>
#include <map>
#include <optional>

// The cabinet's verdict on impulse-response files (why one cannot be used, or empty when it can), kept per
// file version: checking a file reads all of it, which for the longest responses stalls the caller for tens
// of milliseconds, so a file is read again only when its stamp changed. Holds at most maxEntries verdicts.
//
// Threads: any but the audio thread (the message thread, a host's state thread); the check runs outside the
// lock, so two threads asking about one new file may both read it.
class ImpulseResponseVerdicts
{
public:
    using Check = std::function<juce::String (const juce::File&)>;

    explicit ImpulseResponseVerdicts (Check check);

    juce::String findFault (const juce::File& file);

    // For a caller that reads the file itself: the verdict on that version if one is kept, and keeping one.
    std::optional<juce::String> findKnownFault (const FileStamp& stamp);
    void remember (const FileStamp& stamp, const juce::String& fault);

    static constexpr size_t maxEntries = 1024;

private:
    struct Verdict
    {
        FileStamp stamp;
        juce::String fault;
    };

    const Check check;
    juce::CriticalSection lock;
    std::map<juce::String, Verdict> verdicts;
};
