#pragma once

#include "device_link/port_report.h"

#include <QList>
#include <QString>

namespace ringlatch {

// The adapter the user chose as COM1, as the system listed it when chosen:
// its device name and what identifies it whatever name the system gives it
// later.
struct RememberedPort : PortInfo {
    bool isNull() const { return device.isEmpty(); } // nothing remembered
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

// A USB ID as four upper-case hexadecimal digits: "1A86".
QString usbId(quint16 id);
// "1A86:7523", or an empty string for a port without USB IDs.
QString usbIds(const PortInfo &port);

// A device name the program may open and keep: not empty, no control
// characters, not absurdly long.
bool acceptableDeviceName(const QString &device);

} // namespace ringlatch
