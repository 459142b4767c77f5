/*
 * Builds the program's list of serial ports from Qt's QSerialPortInfo and offers helpers that look
 * up, classify and describe listed ports. listPorts adds each port's socket location from
 * platform::portLocations, matched on the same device name that listedAs later compares, and
 * systemPorts hands listPorts to platform::cachedListing rather than calling it directly.
 */
#include "device_link/port_listing.h"

#include "device_link/one_line.h"
#include "device_link/platform.h"

#include <QSerialPortInfo>
#include <QStringList>
#include <algorithm>

namespace ringlatch {

namespace {

// The name to give --port: the device path on Unix, "COM4" (not "\\.\COM4")
// on Windows.
QString deviceName(const QSerialPortInfo &info)
{
    const QString location = info.systemLocation();
    // Only a location that begins with '/' is kept, so every Windows location falls back to the
    // short port name.
    return location.startsWith(u'/') ? location : info.portName();
}

QList<PortInfo> listPorts()
{
    const QHash<QString, QString> locations = platform::portLocations();
    QList<PortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortInfo port;
        port.device = deviceName(info);
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        // A port that reports only one of the two IDs counts as having none, though both numbers
        // are still copied.
        port.hasUsbIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        port.vendorId = info.vendorIdentifier();
        port.productId = info.productIdentifier();
        port.serialNumber = info.serialNumber();
        // A device the platform map does not name gets an empty location.
        port.location = locations.value(port.device);
        ports.append(port);
    }
    return ports;
}

} // namespace

QList<PortInfo> systemPorts()
{
    return platform::cachedListing(listPorts);
}

const PortInfo *listedAs(const QList<PortInfo> &ports, const QString &device)
{
    const auto found = std::find_if(ports.cbegin(), ports.cend(),
                                    [&](const PortInfo &port) { return port.device == device; });
    // The pointer points into ports, so it is valid only while that list lives unchanged.
    return found == ports.cend() ? nullptr : &*found;
}

bool isBluetooth(const PortInfo &port)
{
    return port.description.contains(QStringLiteral("Bluetooth"), Qt::CaseInsensitive) ||
           port.device.startsWith(QStringLiteral("/dev/rfcomm"));
}

QString usbId(quint16 id)
{
    // For example, 6790 becomes "1a86" in base 16, zero-padded to four digits, then "1A86".
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

QString usbIds(const PortInfo &port)
{
    if (!port.hasUsbIds)
        return {};
    return usbId(port.vendorId) + u':' + usbId(port.productId);
}

QString portDetails(const PortInfo &port)
{
    QStringList known;
    // Each part is put on one line first, and an empty one is left out of the joined text.
    if (const QString description = oneLine(port.description); !description.isEmpty())
        known.append(description);
    if (port.hasUsbIds)
        known.append(usbIds(port));
    if (const QString serial = oneLine(port.serialNumber); !serial.isEmpty())
        known.append(QStringLiteral("serijski broj ") + serial);
    return known.join(QStringLiteral(", "));
}

} // namespace ringlatch
