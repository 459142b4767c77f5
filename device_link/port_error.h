#pragma once

#include "device_link/messages.h"

#include <QByteArray>
#include <QString>

namespace ringlatch {

// What kind of failure the port met. Each face chooses from it what to tell
// the user beyond the system's own text, which is kept beside it.
enum class PortErrorKind {
    None,
    Missing,        // no such device, or nothing behind it
    NoPermission,   // the user may not open it
    HeldNamed,      // another program holds it, and the reason names that program
    Held,           // another program holds it, not known which
    LockUnreadable, // a lock file that is not ours and cannot be read stands in the way
    LockStale,      // a lock file that no running program holds, and that cannot be removed
    Gone,           // the open port went away (unplugged)
    AdapterAway,    // the remembered adapter is not plugged in (another device may have its name)
    Stalled,        // a write did not complete in time
    Other,
};

// Failures that the arrival or the release of a port can cure: while COM1 is
// closed for one of these, the window's device link watches for that and
// opens it by itself.
inline bool curedByArrival(PortErrorKind kind)
{
    switch (kind) {
    case PortErrorKind::Missing:
    case PortErrorKind::Gone:
    case PortErrorKind::AdapterAway:
    case PortErrorKind::Held:
    case PortErrorKind::HeldNamed:
    case PortErrorKind::LockUnreadable:
    case PortErrorKind::LockStale:
        return true;
    case PortErrorKind::None:
    case PortErrorKind::NoPermission:
    case PortErrorKind::Stalled:
    case PortErrorKind::Other:
        break;
    }
    return false;
}

// Failures that end when another program lets go of the port (or its lock
// file goes): the watch then also listens for that.
inline bool heldByAnother(PortErrorKind kind)
{
    return kind == PortErrorKind::Held || kind == PortErrorKind::HeldNamed ||
           kind == PortErrorKind::LockUnreadable || kind == PortErrorKind::LockStale;
}

// Outcome of a port operation: success, or the reason it failed, the device
// it is about and its kind. The one value every failure is written in; the
// line the user reads ("<device>: <reason>") is made where the report is
// written (reasonLine in port_report.h).
struct PortStatus {
    QString device; // the device it is about; empty where it is about no device
    QString reason; // null on success: the system's reason, or the program's
    PortErrorKind kind = PortErrorKind::None;
    QString lockFile; // HeldNamed, LockUnreadable, LockStale: the lock file in the way

    bool ok() const { return reason.isNull(); }
    static PortStatus success() { return {}; }
    static PortStatus failure(const QString &device, const QString &reason,
                              PortErrorKind kind = PortErrorKind::Other,
                              const QString &lockFile = {})
    {
        return {device, reason.isEmpty() ? QStringLiteral("?") : reason, kind, lockFile};
    }
    // The device went away while it was open (an adapter pulled out).
    static PortStatus gone(const QString &device)
    {
        return failure(device, QString::fromLatin1(kGoneReason), PortErrorKind::Gone);
    }
};

// What a take returned.
struct Taken {
    QByteArray bytes;
    PortStatus status;

    bool ok() const { return status.ok(); }
};

} // namespace ringlatch
