#include "device_link/port_lock.h"

#include "device_link/one_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/types.h>

namespace ringlatch {

QStringList defaultLockDirectories()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock")};
}

QString lockFileName(const QString &devicePath)
{
    QString name = devicePath;
    if (name.startsWith(u"/dev/"))
        name.remove(0, 5);
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

qint64 lockFilePid(const QByteArray &contents)
{
    if (contents.size() == 4 && !contents.contains('\n')) {
        bool allDigits = true;
        for (char c : contents)
            allDigits = allDigits && ((c >= '0' && c <= '9') || c == ' ');
        if (!allDigits) {
            qint32 binary = 0;
            std::memcpy(&binary, contents.constData(), sizeof binary);
            return binary > 0 ? binary : 0;
        }
    }
    const qsizetype end = contents.indexOf('\n');
    const QByteArray firstLine = (end < 0 ? contents : contents.left(end)).trimmed();
    bool ok = false;
    const qint64 pid = firstLine.toLongLong(&ok);
    return ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
}

namespace {

bool processIsAlive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The holder's program name, where the system tells it (/proc on Linux).
QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // As the process named itself; heldByReason puts it on one line.
    return QString::fromLocal8Bit(comm.read(64));
}

} // namespace

QString heldByReason(const QString &program, qint64 pid, const QString &lockFile)
{
    const QString name = oneLine(program);
    if (name.isEmpty())
        return QStringLiteral("Port koristi drugi program (PID %1, %2)").arg(pid).arg(lockFile);
    return QStringLiteral("Port koristi drugi program: %1 (PID %2, %3)")
        .arg(name)
        .arg(pid)
        .arg(lockFile);
}

std::optional<ForeignLock> foreignLock(const QString &devicePath,
                                       const QStringList &lockDirectories)
{
    const QString name = lockFileName(devicePath);
    for (const QString &dir : lockDirectories) {
        const QString path = QDir(dir).filePath(name);
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        const QString realPath =
            info.canonicalFilePath().isEmpty() ? path : info.canonicalFilePath();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Ours would be readable. Qt cannot take the port past it either,
            // and whether its holder lives cannot be told.
            return ForeignLock{
                QStringLiteral("Datoteka zakljucavanja porta nije nasa i ne moze da se procita "
                               "(%1)")
                    .arg(realPath),
                PortErrorKind::LockUnreadable, realPath};
        }
        const qint64 pid = lockFilePid(file.read(64));
        file.close();
        if (pid == QCoreApplication::applicationPid())
            continue;
        if (pid != 0 && processIsAlive(pid))
            return ForeignLock{heldByReason(processName(pid), pid, realPath),
                               PortErrorKind::HeldNamed, realPath};
        // No running program holds it: a program that ended without letting
        // go, or a file that holds no process at all. Qt would still refuse
        // the port for such a file (it judges only its own kind of lock file
        // by its PID, any other by its age), so it goes, as serial tools that
        // honour lock files do.
        if (!QFile::remove(path))
            return ForeignLock{
                QStringLiteral("Datoteka zakljucavanja porta je ostala iza programa koji vise ne "
                               "radi i ne moze da se obrise (%1)")
                    .arg(realPath),
                PortErrorKind::LockStale, realPath};
    }
    return std::nullopt;
}

} // namespace ringlatch
