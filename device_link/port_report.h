#pragma once

#include "device_link/platform.h"
#include "device_link/port_error.h"
#include "device_link/port_listing.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ringlatch {

// What the user can do about a failure, in the lines that follow the reason:
// the ports the system has and how to choose one when the device is missing
// (naming the first port that is not the failed one), how to get the right to
// open it, that another program holds it, or which lock file to remove when
// the lock is stale. Nothing where the reason says it all.
QStringList adviceLines(PortErrorKind kind, const QList<PortInfo> &ports,
                        const QString &failedDevice, const QString &program, const QString &user,
                        const QString &lockFile = {});

// The line that tells the user what failed: "<device>: <reason>", or the
// reason alone where it is about no one device.
QString reasonLine(const PortStatus &failure);

// The whole report: "Greska na portu COM1", the reason, then the advice.
QStringList portErrorLines(const PortStatus &failure, const QStringList &advice);

} // namespace ringlatch
