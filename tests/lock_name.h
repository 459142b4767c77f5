#pragma once

#include <QString>

// The name of a port's lock file by the UUCP convention, written out here
// rather than taken from the program: the device's path without "/dev/",
// every slash an underscore, after "LCK..".
inline QString uucpLockName(QString device)
{
    if (device.startsWith(QStringLiteral("/dev/")))
        device.remove(0, 5);
    return QStringLiteral("LCK..") + device.replace(u'/', u'_');
}
