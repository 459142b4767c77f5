#include "device_link/platform.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#endif

namespace ringlatch::platform {

QString normalDeviceName(const QString &name)
{
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'/') || trimmed.startsWith(QStringLiteral("./")) ||
        trimmed.startsWith(QStringLiteral("../")))
        return trimmed;
    // As Qt opens it: "ttyUSB0", "pts/3" are nodes in /dev.
    return QStringLiteral("/dev/") + trimmed;
}

QHash<QString, QString> portLocations()
{
    // udev links each port by where it is plugged in, in /dev/serial/by-path
    // ("pci-0000:00:14.0-usb-0:2:1.0-port0"): the same socket gives the same
    // link, whichever adapter is in it and whatever its name.
    QHash<QString, QString> locations;
    const QDir dir(QStringLiteral("/dev/serial/by-path"));
    for (const QFileInfo &link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString node = link.canonicalFilePath();
        if (!node.isEmpty() && !locations.contains(node))
            locations.insert(node, link.absoluteFilePath());
    }
    return locations;
}

#ifdef Q_OS_LINUX
namespace {

// When the folders that make the port list last changed, in nanoseconds
// (-1 for one that is not there): a port comes and goes with its node in
// /dev, udev links it in /dev/serial, and its description and USB IDs are
// what udev recorded in /run/udev/data.
using ListingStamp = std::array<qint64, 4>;

ListingStamp listingStamp()
{
    static const std::array<const char *, 4> kFolders = {"/dev", "/dev/serial/by-id",
                                                         "/dev/serial/by-path", "/run/udev/data"};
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

} // namespace
#endif

QList<PortInfo> cachedListing(QList<PortInfo> (*list)())
{
#ifdef Q_OS_LINUX
    // Qt lists the ports by walking every tty the kernel has and opening each
    // 8250 UART: a few milliseconds on a PC, many times that on a slow or
    // emulated one. While none of the folders the list is made from has
    // changed, the last list stands. One taken within a second of a change
    // may have caught udev half way through a new adapter (its link made,
    // its IDs not yet recorded) and is not kept.
    constexpr qint64 kSettledNs = 1000000000;
    static QList<PortInfo> kept;
    static std::optional<ListingStamp> keptStamp;
    const ListingStamp stamp = listingStamp();
    if (keptStamp == stamp)
        return kept;
    QList<PortInfo> ports = list();
    if (nowNs() - *std::max_element(stamp.cbegin(), stamp.cend()) >= kSettledNs) {
        kept = ports;
        keptStamp = stamp;
    } else {
        keptStamp.reset();
    }
    return ports;
#else
    return list();
#endif
}

bool deviceExists(const QString &device, const QList<PortInfo> &)
{
    return QFileInfo::exists(device);
}

PortErrorKind openErrorKind(const QString &node, const QSerialPort &port)
{
    const QSerialPort::SerialPortError error = port.error();
    // An input/output error at open (Qt's resource error) means that the node
    // exists but nothing is behind it, as with /dev/ttyS0 on a PC without a
    // serial port.
    if (error == QSerialPort::DeviceNotFoundError || error == QSerialPort::ResourceError)
        return PortErrorKind::Missing;
    // Qt gives the same error for a node the user may not open and for one
    // that another program holds (busy, or its lock). The check uses the
    // effective IDs and capabilities, as the open did.
    if (error == QSerialPort::PermissionError) {
        if (::faccessat(AT_FDCWD, node.toLocal8Bit().constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
            errno == EACCES)
            return PortErrorKind::NoPermission;
        return PortErrorKind::Held;
    }
    return PortErrorKind::Other;
}

bool lacksModemControl(const QSerialPort &port)
{
    // A pseudo-terminal refuses modem lines with ENOTTY, a driver that has
    // none with ENOTTY, EINVAL or ENOIOCTLCMD: Qt's unsupported operation.
    return port.error() == QSerialPort::UnsupportedOperationError;
}

bool meansGone(QSerialPort::SerialPortError error)
{
    // Pulled out: Qt reports a resource error (EIO, ENXIO, ENODEV), or a read
    // or write error, or the node removed. None of these comes from a port
    // that works, except another reader's (see anotherReader); settings a
    // port may refuse are set when it is opened, which reports their errors
    // itself.
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::DeviceNotFoundError:
        return true;
    default:
        return false;
    }
}

bool lineHungUp(const QSerialPort &port)
{
    // A terminal whose device has gone (a USB adapter pulled, a
    // pseudo-terminal's other end closed) is hung up and refuses every
    // request with EIO; a working one still answers.
    termios line{};
    return ::tcgetattr(port.handle(), &line) != 0;
}

bool anotherReader(QSerialPort::SerialPortError error, const QSerialPort &port)
{
    // Another process reading the same port took the bytes first, and the
    // read found none: with the line's settings (no minimum, no timeout) the
    // system returns no bytes, or EAGAIN, and Qt calls that a read error or a
    // resource error. The port still works as long as the line is not hung
    // up.
    return (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) &&
           !lineHungUp(port);
}

void pullWaiting(QSerialPort &port)
{
    // The kernel holds what arrived until the event loop reads it: read it
    // now, a bounded number of times (a device sending without pause would
    // keep it busy for ever).
    for (int round = 0; round < 64; ++round) {
        int waiting = 0;
        if (::ioctl(port.handle(), FIONREAD, &waiting) != 0 || waiting <= 0 ||
            !port.waitForReadyRead(0))
            break;
    }
}

QString programCommand()
{
    return QStringLiteral("ringlatch");
}

QString loginName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    const QString name = entry != nullptr ? QString::fromLocal8Bit(entry->pw_name)
                                          : QString::fromLocal8Bit(qgetenv("USER"));
    return name.isEmpty() ? QStringLiteral("KORISNIK") : name;
}

} // namespace ringlatch::platform
