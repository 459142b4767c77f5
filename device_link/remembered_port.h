#pragma once

#include "device_link/port_report.h"

#include <QList>
#include <QString>

namespace ringlatch {

// The adapter the user chose as COM1, as it was when chosen: its device name
// and what identifies it whatever name the system gives it later.
struct RememberedPort {
    QString device; // "COM4", "/dev/ttyUSB0"; empty: nothing remembered
    QString description;
    bool hasUsbIds = false;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber;
    QString byIdPath;

    bool isNull() const { return device.isEmpty(); }
    // The device with what the system lists about it, where it is listed.
    static RememberedPort of(const QString &device, const QList<PortInfo> &ports);
};

// Where the remembered adapter is now, and how it was found.
struct FoundPort {
    enum class How {
        SameName,     // listed under the remembered name, with the same IDs
        SameIds,      // the one port with the same vendor, product and serial number
        AsRemembered, // not found: the remembered name as it is
    };
    QString device;
    How how = How::AsRemembered;
};

// Finds the remembered adapter among the ports the system lists: the same
// name with the same IDs; otherwise the one port with the same vendor ID,
// product ID and, where the adapter has one, serial number, whatever its name
// now; otherwise the remembered name as it is. Two adapters of the same model
// without serial numbers are never guessed between.
FoundPort findAgain(const RememberedPort &remembered, const QList<PortInfo> &ports);

// "1A86:7523", or an empty string for a port without USB IDs.
QString usbIds(bool hasUsbIds, quint16 vendorId, quint16 productId);
inline QString usbIds(const PortInfo &port)
{
    return usbIds(port.hasUsbIds, port.vendorId, port.productId);
}

// A device name the program may open and keep: not empty, no control
// characters, not absurdly long.
bool acceptableDeviceName(const QString &device);

} // namespace ringlatch
