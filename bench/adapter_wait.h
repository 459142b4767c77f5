#pragma once

#include <QString>
#include <QStringList>

// What the window costs while it waits for its adapter, beside the same
// window idle with COM1 open, and how soon it opens the adapter once it is
// there.
struct AdapterWait {
    QString error;
    int idleSeconds = 0;
    long openWakeUps = -1;     // the window idle with COM1 open
    long waitingWakeUps = -1;  // the window waiting for a missing COM1
    double openedAfterMs = -1; // COM1's name made to the window holding it
    QStringList looks;         // the watch's own report of each look
};

// Times a thread of the program was switched to (woken) is counted from
// /proc over idleSeconds, first with COM1 there, then with it missing; then
// COM1 is made (a link to a paced device) and the time until the window
// holds it is taken.
AdapterWait measureAdapterWait(const QString &program, int idleSeconds);
