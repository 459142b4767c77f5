#include "device_link/port_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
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
    return ok && pid > 0 ? pid : 0;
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
    return QString::fromLocal8Bit(comm.read(64)).trimmed();
}

} // namespace

QString heldByReason(const QString &program, qint64 pid)
{
    if (program.isEmpty())
        return QStringLiteral("Port koristi drugi program (PID %1)").arg(pid);
    return QStringLiteral("Port koristi drugi program: %1 (PID %2)").arg(program).arg(pid);
}

std::optional<QString> foreignLockHolder(const QString &devicePath,
                                         const QStringList &lockDirectories)
{
    const QString name = lockFileName(devicePath);
    for (const QString &dir : lockDirectories) {
        QFile file(QDir(dir).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = lockFilePid(file.read(64));
        if (pid == 0 || pid == QCoreApplication::applicationPid() || !processIsAlive(pid))
            continue;
        return heldByReason(processName(pid), pid);
    }
    return std::nullopt;
}

} // namespace ringlatch
