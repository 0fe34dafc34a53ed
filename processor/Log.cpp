/*
 * Console logging behind one process-wide atomic switch: each line is formatted into a fixed
 * buffer, stamped with local time and coloured by level, and a separate check tells callers
 * whether their thread may log.
 */
#include "processor/Log.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace
{
std::atomic<bool> consoleLogEnabled { true };
}

void setConsoleLogEnabled (bool enabled)
{
    consoleLogEnabled = enabled;
}

bool isConsoleLogEnabled()
{
    return consoleLogEnabled;
}

void logToConsole (int level, const char* format, ...)
{
    if (! consoleLogEnabled)
        return;

    char message[1024];
    va_list args;
    va_start (args, format);
    // A message longer than 1023 characters is cut off.
    std::vsnprintf (message, sizeof (message), format, args);
    va_end (args);

    const char* colour = level == 0 ? "\033[32m" : level == 1 ? "\033[33m" : level == 2 ? "\033[31m" : "\033[0m";

    const std::time_t now = std::time (nullptr);
    std::tm local {};
    // localtime_r fills a struct the caller owns, so concurrent calls share no static buffer.
    localtime_r (&now, &local);
    char timeText[32];
    std::strftime (timeText, sizeof (timeText), "%Y/%m/%d - %H:%M:%S", &local);

    std::printf ("%s[ZELK - %s] --> %s\033[0m\n", colour, timeText, message);
}

bool isLoggingAllowedOnThisThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}
