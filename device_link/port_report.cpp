#include "device_link/port_report.h"

#include "device_link/messages.h"
#include "device_link/one_line.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

#ifdef Q_OS_WIN
#include <QProcessEnvironment>
#else
#include <pwd.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#endif

namespace ringlatch {

namespace {

// The name to give --port: the device path on Unix, "COM4" (not "\\.\COM4")
// on Windows.
QString deviceName(const QSerialPortInfo &info)
{
    const QString location = info.systemLocation();
    return location.startsWith(u'/') ? location : info.portName();
}

QString listed(const PortInfo &port)
{
    const QString description = oneLine(port.description);
    return description.isEmpty() ? port.device
                                 : QStringLiteral("%1 (%2)").arg(port.device, description);
}

// Linux: the links udev made in /dev/serial/by-id, by the node each points at.
QHash<QString, QString> byIdLinks()
{
    QHash<QString, QString> links;
#ifndef Q_OS_WIN
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo &link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        links.insert(link.canonicalFilePath(), link.absoluteFilePath());
#endif
    return links;
}

QList<PortInfo> listPorts()
{
    const QHash<QString, QString> links = byIdLinks();
    QList<PortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortInfo port;
        port.device = deviceName(info);
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.hasUsbIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        port.vendorId = info.vendorIdentifier();
        port.productId = info.productIdentifier();
        port.serialNumber = info.serialNumber();
        port.byIdPath = links.value(info.systemLocation());
        ports.append(port);
    }
    return ports;
}

#ifdef Q_OS_LINUX
// When the folders that make the port list last changed, in nanoseconds
// (-1 for one that is not there): a port comes and goes with its node in
// /dev, udev links it in /dev/serial/by-id, and its description and USB IDs
// are what udev recorded in /run/udev/data.
using ListingStamp = std::array<qint64, 3>;

ListingStamp listingStamp()
{
    static const std::array<const char *, 3> kFolders = {"/dev", "/dev/serial/by-id",
                                                         "/run/udev/data"};
    ListingStamp stamp{};
    for (std::size_t i = 0; i < kFolders.size(); ++i) {
        struct stat folder {};
        stamp[i] = ::stat(kFolders[i], &folder) == 0
                       ? qint64(folder.st_mtim.tv_sec) * 1000000000 + folder.st_mtim.tv_nsec
                       : -1;
    }
    return stamp;
}

qint64 nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
#endif

} // namespace

QList<PortInfo> systemPorts()
{
#ifdef Q_OS_LINUX
    // Qt lists the ports by walking every tty the kernel has and opening each
    // 8250 UART: a few milliseconds on a PC, many times that on a slow or
    // emulated one, and the window looks once a second while the adapter is
    // away or the port dialog is open. While none of the folders the list is
    // made from has changed, the last list stands. One taken within a second
    // of a change may have caught udev half way through a new adapter (its
    // link made, its IDs not yet recorded) and is not kept.
    constexpr qint64 kSettledNs = 1000000000;
    static QList<PortInfo> kept;
    static std::optional<ListingStamp> keptStamp;
    const ListingStamp stamp = listingStamp();
    if (keptStamp == stamp)
        return kept;
    QList<PortInfo> ports = listPorts();
    if (nowNs() - *std::max_element(stamp.cbegin(), stamp.cend()) >= kSettledNs) {
        kept = ports;
        keptStamp = stamp;
    } else {
        keptStamp.reset();
    }
    return ports;
#else
    return listPorts();
#endif
}

QString programCommand()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Ringlatch_1.exe");
#else
    return QStringLiteral("ringlatch");
#endif
}

QString loginName()
{
#ifdef Q_OS_WIN
    const QString name = QProcessEnvironment::systemEnvironment().value(QStringLiteral("USERNAME"));
#else
    const passwd *entry = ::getpwuid(::geteuid());
    const QString name = entry != nullptr ? QString::fromLocal8Bit(entry->pw_name)
                                          : QString::fromLocal8Bit(qgetenv("USER"));
#endif
    return name.isEmpty() ? QStringLiteral("KORISNIK") : name;
}

QStringList adviceLines(PortErrorKind kind, const QList<PortInfo> &ports,
                        const QString &failedDevice, const QString &program, const QString &user,
                        const QString &lockFile)
{
    switch (kind) {
    case PortErrorKind::Missing: {
        if (ports.isEmpty())
            return {QStringLiteral("Racunar nema nijedan serijski port. Da li je adapter "
                                   "prikljucen?")};
        QStringList names;
        QString other;
        for (const PortInfo &port : ports) {
            names.append(listed(port));
            if (other.isEmpty() && port.device != failedDevice)
                other = port.device;
        }
        QStringList lines{QStringLiteral("Pronadjeni portovi: ") +
                          names.join(QStringLiteral(", "))};
        // Only the failed port listed: there is nothing else to choose.
        if (!other.isEmpty())
            lines.append(
                QStringLiteral("Drugi port se bira ovako: %1 --port %2").arg(program, other));
        return lines;
    }
    case PortErrorKind::NoPermission:
        return {QStringLiteral("Nemate pravo pristupa portu. Dodajte korisnika u grupu dialout "
                               "(adduser %1 dialout) i ponovo se prijavite.")
                    .arg(user)};
    case PortErrorKind::Held:
        return {QStringLiteral("Port koristi drugi program.")};
    case PortErrorKind::HeldNamed:
        // The reason names the program; its PID may since belong to another.
        if (lockFile.isEmpty())
            break;
        return {QStringLiteral("Ako taj program ne koristi port, obrisite %1.").arg(lockFile)};
    case PortErrorKind::LockUnreadable:
        // Left behind by another user, or by root; only root can remove it.
        return {QStringLiteral("Ako nijedan program ne koristi port, neka je administrator "
                               "obrise: sudo rm %1")
                    .arg(lockFile)};
    case PortErrorKind::Gone: // the reason says it: "uredjaj je iskljucen"
    case PortErrorKind::Other:
    case PortErrorKind::None:
        break;
    }
    return {};
}

QStringList portErrorLines(const PortStatus &failure, const QStringList &advice)
{
    return QStringList{QString::fromLatin1(kPortErrorMessage), failure.error} + advice;
}

} // namespace ringlatch
