#pragma once

#include "editor/cards/ImpulseResponseFiles.h"

#include <functional>
#include <memory>

namespace irfiles
{
// Imports on a worker thread of its own, made at the first import, so a large copy never holds up the editor;
// imports run one after another. The finished callback runs on the message thread. Destroying the importer
// stops a running copy at its next piece (what it copied is removed), drops the waiting ones and waits for
// the worker; no callback runs after that. Created, used and destroyed on the message thread.
class ImpulseResponseImporter
{
public:
    explicit ImpulseResponseImporter (const juce::File& irFolder);
    ~ImpulseResponseImporter();

    void setOnFinished (std::function<void (const juce::File& chosen, const ImportResult&)> callback);
    void start (const juce::File& chosen);

private:
    struct Delivery
    {
        std::function<void (const juce::File&, const ImportResult&)> onFinished;
    };
    class Job;

    const juce::File irFolder;
    std::shared_ptr<Delivery> delivery;
    std::unique_ptr<juce::ThreadPool> pool;

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseImporter)
};
} // namespace irfiles
