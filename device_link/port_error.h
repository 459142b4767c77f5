#pragma once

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
    Gone,           // the open port went away (unplugged)
    Other,
};

// Outcome of a port operation: success, or the reason it failed and its kind.
struct PortStatus {
    QString error; // null on success: "<device>: <reason>"
    PortErrorKind kind = PortErrorKind::None;
    QString lockFile; // HeldNamed, LockUnreadable: the lock file in the way

    bool ok() const { return error.isNull(); }
    static PortStatus success() { return {}; }
    static PortStatus failure(const QString &reason, PortErrorKind kind = PortErrorKind::Other,
                              const QString &lockFile = {})
    {
        return {reason.isEmpty() ? QStringLiteral("?") : reason, kind, lockFile};
    }
};

// What a take returned.
struct Taken {
    QByteArray bytes;
    QString error; // null on success
    PortErrorKind kind = PortErrorKind::None;

    bool ok() const { return error.isNull(); }
    PortStatus status() const { return {error, kind, {}}; }
};

} // namespace ringlatch
