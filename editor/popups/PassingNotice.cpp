#include "editor/popups/PassingNotice.h"

#include <utility>

void PassingNotice::start()
{
    shownAt = clock();
    showing = true;
    // Checked a few times a second, so the message goes within a fraction of a second of its time.
    startTimer (250);
}

void PassingNotice::end()
{
    stopTimer();
    if (! std::exchange (showing, false))
        return;
    onEnd();
}

void PassingNotice::timerCallback()
{
    if (clock() - shownAt >= showMs)
        end();
}
