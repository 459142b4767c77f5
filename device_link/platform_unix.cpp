#include "device_link/platform.h"

#include <QDir>
#include <QFileInfo>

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

} // namespace ringlatch::platform
