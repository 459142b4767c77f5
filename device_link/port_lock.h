#pragma once

#include "device_link/port_error.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ringlatch {

// A lock file that stops the open: held by a live process other than this
// one, not ours and unreadable, so that whose it is cannot be told, or
// stale and impossible to remove.
struct ForeignLock {
    QString reason;                            // for the user, without the device
    PortErrorKind kind = PortErrorKind::Other; // HeldNamed, LockUnreadable or LockStale
    QString lockFile; // its real path (/var/lock is usually a link to /run/lock)
};

#ifdef Q_OS_WIN

// Windows opens a serial port exclusively and gives the system's reason when
// another program holds it; there are no lock files to consult.
inline QStringList defaultLockDirectories()
{
    return {};
}
inline std::optional<ForeignLock> foreignLock(const QString &, const QStringList &)
{
    return std::nullopt;
}

#else

// Terminal programs mark a serial device as theirs with a lock file named
// LCK..<device> holding their PID. Qt's own locking treats such a PID-only
// file as stale even while its process lives, so the port checks it first.

// Where lock files are looked for, in the order Qt's serial port uses them.
QStringList defaultLockDirectories();

// The lock file name for a device path, as Qt and terminal programs form it:
// "/dev/ttyS0" -> "LCK..ttyS0", "/dev/pts/3" -> "LCK..pts_3".
QString lockFileName(const QString &devicePath);

// The PID in a lock file's contents: ASCII (possibly blank-padded, possibly
// followed by further lines) or the old 4-byte binary form. 0 when there is
// none that a process could have: unreadable, zero, negative, or too large
// for a process ID (kill() would take such a number for a process group, or
// for every process).
qint64 lockFilePid(const QByteArray &contents);

// The reason for the user when a program holds the port: "Port koristi drugi
// program: minicom (PID 1234, /run/lock/LCK..ttyUSB0)", or with the PID alone
// when its name is unknown. The name is kept to one line without control
// characters: a process may name itself anything.
QString heldByReason(const QString &program, qint64 pid, const QString &lockFile);

// The lock file in the way of opening the device, if any. Lock files that no
// running program holds (its PID dead, or none a process can have) are
// removed on the way; one that cannot be removed is in the way.
std::optional<ForeignLock> foreignLock(const QString &devicePath,
                                       const QStringList &lockDirectories);

#endif

} // namespace ringlatch
