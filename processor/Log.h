#pragma once

// Diagnostic lines on standard output, stamped "[ZELK - <local time>] --> " and coloured by level
// (0 green, 1 yellow, 2 red, anything else uncoloured). Formatting allocates: never call from the audio thread.
void logToConsole (int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 2, 3)))
#endif
    ;

// True when the calling thread may write log lines: the message thread, or any thread while no message
// manager runs (tests, command-line use). Host automation arriving on the audio thread stays silent.
bool isLoggingAllowedOnThisThread();

// The log can be switched off as a whole (the test programs keep their output readable this way); the program
// leaves it on. Safe from any thread.
void setConsoleLogEnabled (bool enabled);
bool isConsoleLogEnabled();
