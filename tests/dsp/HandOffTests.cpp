// The two ways values reach the audio thread: HandOff (one word, or a bare request) and TripleBuffer (whole
// objects). Both are driven by real writer threads racing a reader that plays the audio thread.
#include <gtest/gtest.h>

#include "dsp/common/AudioHandOff.h"
#include "dsp/common/TripleBuffer.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

TEST (HandOff, TakesEachWriteOnceAndOnlyTheLatestValue)
{
    HandOff<float> value { 2.0f };
    float taken = -1.0f;
    EXPECT_FALSE (value.take (taken)) << "nothing was written yet";
    EXPECT_EQ (value.get(), 2.0f);

    value.set (3.0f);
    value.set (4.0f);
    EXPECT_EQ (value.get(), 4.0f) << "get sees the latest value before it is taken";
    ASSERT_TRUE (value.take (taken));
    EXPECT_EQ (taken, 4.0f) << "writes before one take count as one, the last one wins";
    EXPECT_FALSE (value.take (taken));

    value.set (4.0f);
    EXPECT_TRUE (value.take (taken)) << "the same value written again is a new write";

    value.set (5.0f);
    value.discard();
    EXPECT_FALSE (value.take (taken));
    EXPECT_EQ (value.get(), 5.0f) << "a discarded write still leaves its value";

    HandOff<void> request;
    EXPECT_FALSE (request.take());
    request.request();
    request.request();
    EXPECT_TRUE (request.isPending());
    EXPECT_TRUE (request.take());
    EXPECT_FALSE (request.take()) << "requests before one take are carried out once";
    request.request();
    request.discard();
    EXPECT_FALSE (request.take());
}

// Two writers race the reader. Whatever the interleaving, the reader's last take after both writers stopped
// holds a value one of them wrote last, and no write after the reader's last take is left behind.
TEST (HandOff, NoWriteIsLostBetweenRacingWritersAndTheReader)
{
    constexpr int writesPerThread = 20000;

    for (int round = 0; round < 5; ++round)
    {
        HandOff<int> value;
        HandOff<void> request;
        std::atomic<int> writersDone { 0 };
        int lastTaken = -1;
        int requestsTaken = 0;

        auto writer = [&] (int first)
        {
            for (int i = 0; i < writesPerThread; ++i)
            {
                value.set (first + i);
                request.request();
            }
            writersDone.fetch_add (1);
        };

        std::thread a (writer, 0), b (writer, 1000000);
        while (writersDone.load() < 2)
        {
            int v;
            if (value.take (v))
            {
                EXPECT_TRUE ((v >= 0 && v < writesPerThread) || (v >= 1000000 && v < 1000000 + writesPerThread));
                lastTaken = v;
            }
            if (request.take())
                ++requestsTaken;
        }
        a.join();
        b.join();

        int v;
        if (value.take (v))
            lastTaken = v;
        if (request.take())
            ++requestsTaken;

        EXPECT_TRUE (lastTaken == writesPerThread - 1 || lastTaken == 1000000 + writesPerThread - 1)
            << "the reader ends on a final write, got " << lastTaken;
        EXPECT_GE (requestsTaken, 1);
        EXPECT_FALSE (value.take (v));
        EXPECT_FALSE (request.take());
    }
}

// Each published object is filled with one number throughout: a reader that ever sees two numbers in one
// object saw a torn hand-over. The reader also never goes back to an older object.
TEST (TripleBuffer, ReaderSeesWholeObjectsInOrderAndTheLastOneEventually)
{
    using Block = std::array<int, 64>;
    TripleBuffer<Block> buffer;
    constexpr int publications = 50000;

    EXPECT_FALSE (buffer.hasFresh());
    EXPECT_FALSE (buffer.takeFresh());

    std::atomic<bool> writerDone { false };
    std::thread writer (
        [&]
        {
        for (int n = 1; n <= publications; ++n)
        {
            buffer.back().fill (n);
            buffer.publish();
        }
        writerDone.store (true);
    });

    int lastSeen = 0;
    int tornObjects = 0, backwardSteps = 0;
    auto readOnce = [&]
    {
        if (! buffer.takeFresh())
            return;
        const Block& block = buffer.front();
        for (const int x : block)
            if (x != block[0])
            {
                ++tornObjects;
                break;
            }
        if (block[0] <= lastSeen)
            ++backwardSteps;
        lastSeen = block[0];
    };

    while (! writerDone.load())
        readOnce();
    writer.join();
    readOnce();

    EXPECT_EQ (tornObjects, 0);
    EXPECT_EQ (backwardSteps, 0);
    EXPECT_EQ (lastSeen, publications);
    EXPECT_FALSE (buffer.takeFresh());
    EXPECT_EQ (buffer.front()[0], publications) << "the reader keeps its object until it takes again";
}
