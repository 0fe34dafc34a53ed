/*
 * Runs importIntoFolder as jobs on a one-thread pool and posts each result to the message thread.
 * The job holds only a weak_ptr to the shared Delivery; the destructor drops Delivery before
 * stopping the pool, so a result already posted finds no receiver.
 */
#include "editor/cards/ImpulseResponseImporter.h"

namespace irfiles
{
class ImpulseResponseImporter::Job : public juce::ThreadPoolJob
{
public:
    Job (const juce::File& chosenToImport, const juce::File& folder, std::weak_ptr<Delivery> deliveryToUse)
        : juce::ThreadPoolJob ("IR import")
        , chosen (chosenToImport)
        , irFolder (folder)
        , delivery (std::move (deliveryToUse))
    {
    }

    JobStatus runJob() override
    {
        // shouldExit turns true when the destructor removes the jobs, which stops the copy between
        // pieces.
        const auto result = importIntoFolder (chosen, irFolder, [this] { return shouldExit(); });
        // A stopped job posts nothing.
        if (! shouldExit())
            juce::MessageManager::callAsync (
                [target = delivery, chosenFile = chosen, result]
                {
                // Fails once the importer has reset its Delivery, so the callback is skipped.
                if (auto receiver = target.lock())
                    if (receiver->onFinished)
                        receiver->onFinished (chosenFile, result);
            });
        return jobHasFinished;
    }

private:
    const juce::File chosen, irFolder;
    const std::weak_ptr<Delivery> delivery;
};

ImpulseResponseImporter::ImpulseResponseImporter (const juce::File& folder)
    : irFolder (folder)
    , delivery (std::make_shared<Delivery>())
{
}

ImpulseResponseImporter::~ImpulseResponseImporter()
{
    // Results still on their way to the message thread find no receiver; then the worker stops.
    delivery.reset();
    // The pool exists only after the first start.
    if (pool != nullptr)
        pool->removeAllJobs (true, -1);
}

void ImpulseResponseImporter::setOnFinished (std::function<void (const juce::File&, const ImportResult&)> callback)
{
    delivery->onFinished = std::move (callback);
}

void ImpulseResponseImporter::start (const juce::File& chosen)
{
    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (1);
    // true hands ownership of the job to the pool, which deletes it when finished.
    pool->addJob (new Job (chosen, irFolder, delivery), true);
}
} // namespace irfiles
