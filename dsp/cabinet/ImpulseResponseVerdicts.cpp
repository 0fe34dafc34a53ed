/*
 * Caches one verdict per file path and reuses it only while the file's stamp is unchanged:
 * findFault stamps the file, asks findKnownFault, and on a miss runs the check and records the
 * result with remember.
 */
#include "dsp/cabinet/ImpulseResponseVerdicts.h"

ImpulseResponseVerdicts::ImpulseResponseVerdicts (Check checkToUse)
    : check (std::move (checkToUse))
{
}

juce::String ImpulseResponseVerdicts::findFault (const juce::File& file)
{
    // Stamped before reading: a file written meanwhile gets a new stamp and is read again next time.
    const auto stamp = FileStamp::of (file);
    if (auto known = findKnownFault (stamp))
        return *known;

    auto fault = check (file);
    remember (stamp, fault);
    return fault;
}

std::optional<juce::String> ImpulseResponseVerdicts::findKnownFault (const FileStamp& stamp)
{
    if (stamp.isEmpty())
        return std::nullopt;

    const juce::ScopedLock guard (lock);
    if (const auto known = verdicts.find (stamp.path); known != verdicts.end() && known->second.stamp == stamp)
        return known->second.fault;
    return std::nullopt;
}

void ImpulseResponseVerdicts::remember (const FileStamp& stamp, const juce::String& fault)
{
    // An empty stamp is never kept, so such a file is checked again on every call.
    if (stamp.isEmpty())
        return;

    const juce::ScopedLock guard (lock);
    // Reaching maxEntries drops every verdict at once, so the lookups that follow read their files
    // again.
    if (verdicts.size() >= maxEntries)
        verdicts.clear();
    verdicts[stamp.path] = { stamp, fault };
}
