#pragma once

#include <csignal>
#include <sys/resource.h>

namespace torva::test
{
// While it lives, no file this process writes can grow past 2 kB, less than any preset or stage-mode file:
// a write beyond that fails as it does on a full disk (the system refuses it with EFBIG), also for root,
// whom file permissions do not stop. A few log lines still fit when standard output is captured to a file.
class FullDisk
{
public:
    static constexpr rlim_t bytesLeft = 2048;

    FullDisk()
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        // Without this the first refused write would end the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytesLeft;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FullDisk()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    FullDisk (const FullDisk&) = delete;
    FullDisk& operator= (const FullDisk&) = delete;

private:
    rlimit saved {};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace torva::test
