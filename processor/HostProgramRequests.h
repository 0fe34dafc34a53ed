#pragma once

#include <atomic>
#include <cstdint>

// Host programs 1 to 20 run stage actions. A host reopening a session selects the program it last chose and
// restores the saved state, in either order, and a program change from a host's thread runs later on the
// message thread; whatever the order, the restored values must stand. The state stores the program last
// chosen, so:
// - a restore supersedes every program change that has not run yet (it belongs to an earlier round);
// - after a restore, the first program change is the host replaying the session when it names the program
//   the state holds and comes while the session is still being loaded (within replayWindowMs), and runs
//   nothing; unless that program came right before the restore (the replay came first), in which case
//   nothing is awaited. A host that never replays must not cost the player a later choice of that program.
// A program chosen by hand runs once, whenever it comes. Toggles must not flip a restored switch, which is
// why a replay is skipped rather than run again.
//
// Threads: any (host threads and the message thread); every field is atomic.
class HostProgramRequests
{
public:
    // Round of the restores so far: a program change asked for in one round runs only in the same round.
    std::uint32_t currentRound() const noexcept { return rounds.load(); }

    // How long after a restore a program change may still be the host replaying the session.
    static constexpr double replayWindowMs = 2000.0;

    // A host asks for program 1 to 20 at nowMs. False when it is the replay of the state just restored.
    bool accept (int program, double nowMs) noexcept
    {
        requestedSinceRestore.store (program);
        if (awaitedReplay.exchange (0) == program && nowMs - restoredAtMs.load() < replayWindowMs)
            return false;
        chosen.store (program);
        return true;
    }

    // A state holding storedProgram (0 none) was restored at nowMs.
    void stateRestored (int storedProgram, double nowMs) noexcept
    {
        rounds.fetch_add (1);
        restoredAtMs.store (nowMs);
        const bool replayedAlready = requestedSinceRestore.exchange (0) == storedProgram;
        awaitedReplay.store (replayedAlready ? 0 : storedProgram);
        chosen.store (storedProgram);
    }

    // The program last chosen (0 none), as the state stores it.
    int lastChosen() const noexcept { return chosen.load(); }

private:
    std::atomic<std::uint32_t> rounds { 0 };
    std::atomic<int> chosen { 0 };
    std::atomic<int> requestedSinceRestore { 0 };
    std::atomic<int> awaitedReplay { 0 };
    std::atomic<double> restoredAtMs { 0.0 };
};
