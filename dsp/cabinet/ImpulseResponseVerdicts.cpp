#include "dsp/cabinet/ImpulseResponseVerdicts.h"

ImpulseResponseVerdicts::ImpulseResponseVerdicts (Check checkToUse)
    : check (std::move (checkToUse))
{
}

juce::String ImpulseResponseVerdicts::findFault (const juce::File& file)
{
    // Stamped before reading: a file written meanwhile gets a new stamp and is read again next time.
    const auto stamp = FileStamp::of (file);
    if (stamp.isEmpty())
        return check (file);

    {
        const juce::ScopedLock guard (lock);
        if (const auto known = verdicts.find (stamp.path); known != verdicts.end() && known->second.stamp == stamp)
            return known->second.fault;
    }

    auto fault = check (file);

    const juce::ScopedLock guard (lock);
    if (verdicts.size() >= maxEntries)
        verdicts.clear();
    verdicts[stamp.path] = { stamp, fault };
    return fault;
}
