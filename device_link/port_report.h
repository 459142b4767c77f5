#pragma once

#include "device_link/port_error.h"
#include "device_link/port_listing.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ringlatch {

// How the user starts the program on this platform: "Ringlatch_1.exe" on
// Windows, "ringlatch" elsewhere.
QString programCommand();

// The user's login name, for the advice about the dialout group.
QString loginName();

// What the user can do about a failure, in the lines that follow the reason:
// the ports the system has and how to choose one when the device is missing
// (naming the first port that is not the failed one), how to get the right to
// open it, that another program holds it, or which lock file to remove when
// the lock is stale. Nothing where the reason says it all.
QStringList adviceLines(PortErrorKind kind, const QList<PortInfo> &ports,
                        const QString &failedDevice, const QString &program, const QString &user,
                        const QString &lockFile = {});

// The whole report: "Greska na portu COM1", the reason, then the advice.
QStringList portErrorLines(const PortStatus &failure, const QStringList &advice);

} // namespace ringlatch
