#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

// Host programs 1 to 20 run stage actions; program 0 ("Default") runs none. A host reopening a session selects
// the program it last chose and restores the saved state, in either order, on its own thread, and keeps
// setting its program parameter afterwards (JUCE's VST3 client hands every value the host sets on its
// controller to setCurrentProgram unless it equals getCurrentProgram). Edits the plug-in reports are queued
// by the host and handed back with its next block. Whatever the order and timing, the restored values must
// stand. So, with no clock:
// - The program last chosen is the current program: getCurrentProgram reports it, the state stores it and a
//   restore sets it. A program that is already current is no change: the host's echoes of its program
//   parameter and its replay of the restored program run nothing. (The same program chosen twice in a row
//   runs once; choosing another program, "Default" included, in between makes it a change again.)
// - A change runs only once the host has processed a block after choosing it, the block that carries the
//   program in its process data. A host restoring a session does so before that block, and a restore drops
//   every change still waiting: no action runs before the restore, so none reports edits that the host would
//   hand back over the restored values.
//
// Threads: choose() and stateRestored() on any thread; blockProcessed() on the audio thread; takeDue() on the
// message thread. No locks, no allocation. The caller keeps takeDue()'s actions and restores from running at
// the same time.
class HostProgramRequests
{
public:
    static constexpr int numPrograms = 21;

    // The program last chosen or restored (0 none): what getCurrentProgram reports and the state stores.
    int current() const noexcept { return chosen.load(); }

    // The host chooses program 0 to numPrograms - 1 (the caller checks the range). False when it is the
    // current program already; otherwise it becomes current and its action waits for the host's next block.
    bool choose (int program) noexcept
    {
        if (chosen.exchange (program) == program)
            return false;
        if (program > 0)
        {
            const auto index = (size_t) program;
            chosenAtBlock[index].store (blocks.load());
            requests[index].store (nextStamp.fetch_add (1));
        }
        return true;
    }

    // A state holding storedProgram (0 none) was restored: it becomes current, and every change still waiting
    // belongs to the session the state replaced.
    void stateRestored (int storedProgram) noexcept
    {
        chosen.store (storedProgram);
        for (auto& request : requests)
            request.store (0);
    }

    // Audio thread: a block starts.
    void blockProcessed() noexcept { blocks.fetch_add (1, std::memory_order_acq_rel); }

    // Whether a change waits whose block the host has processed.
    bool hasDue() const noexcept
    {
        for (size_t p = 1; p < (size_t) numPrograms; ++p)
            if (isDue (p))
                return true;
        return false;
    }

    // Takes the changes whose block the host has processed and hands each program to run, oldest first.
    template <typename Callback>
    void takeDue (Callback&& run)
    {
        std::array<std::uint64_t, numPrograms> taken {};
        int numTaken = 0;
        for (size_t p = 1; p < (size_t) numPrograms; ++p)
        {
            auto stamp = requests[p].load();
            if (stamp != 0 && isDue (p) && requests[p].compare_exchange_strong (stamp, 0))
                taken[(size_t) numTaken++] = (stamp << programBits) | p;
        }

        std::sort (taken.begin(), taken.begin() + numTaken);
        for (int i = 0; i < numTaken; ++i)
            run ((int) (taken[(size_t) i] & programMask));
    }

private:
    bool isDue (size_t program) const noexcept
    {
        return requests[program].load() != 0 && blocks.load (std::memory_order_acquire) > chosenAtBlock[program].load();
    }

    static constexpr int programBits = 8;
    static constexpr std::uint64_t programMask = (1u << programBits) - 1u;

    std::atomic<int> chosen { 0 };
    // Blocks the host has started processing.
    std::atomic<std::uint64_t> blocks { 0 };
    // Per program: the order of its waiting change (0 none) and the blocks started when it was chosen.
    std::atomic<std::uint64_t> nextStamp { 1 };
    std::array<std::atomic<std::uint64_t>, numPrograms> requests {};
    std::array<std::atomic<std::uint64_t>, numPrograms> chosenAtBlock {};
};
