#pragma once

#include "device_link/port_listing.h"

#include <QList>
#include <QString>
#include <QStringList>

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
        SameName,   // listed under the remembered name, with the same IDs
        SameIds,    // the one port with the same vendor, product and serial number
        SameSocket, // of adapters alike, the one in the remembered USB socket
        ByName,     // a port without USB IDs (built-in, Bluetooth, typed): its name
        Away,       // not listed: not plugged in
        Alike,      // adapters alike, none known to be ours: never guessed between
    };
    QString device; // what COM1 is; empty where nothing may be opened (Away, Alike)
    How how = How::Away;
    PortInfo stranger; // Away: the port listed under the remembered name now, if any
    QStringList alike; // Alike: the ports that could each be the adapter
    bool found() const { return !device.isEmpty(); }
};

// Finds the remembered adapter among the ports the system lists. An adapter
// with USB IDs is its identity, not its name: it is the one listed port
// with its vendor ID, product ID and (where it has one) serial number,
// whatever its name now; of several alike (no serial numbers), the one in
// the USB socket it was in, where the system says so; otherwise none. A
// port under its name with other IDs, or with none, is never it. A port
// without USB IDs is found by its name.
FoundPort findAgain(const RememberedPort &remembered, const QList<PortInfo> &ports);

// Why COM1 is not opened when the remembered adapter is not found, naming it
// and the device now under its name: "Zapamceni adapter (FT232R USB UART,
// 0403:6001, serijski broj RLA0001) nije prikljucen; /dev/ttyUSB0 je sada
// drugi uredjaj (FT232R USB UART, 0403:6001, serijski broj RLB0002)".
QString notFoundReason(const RememberedPort &remembered, const FoundPort &found);

// A device name the program may open and keep: not empty, no control
// characters, not absurdly long.
bool acceptableDeviceName(const QString &device);

} // namespace ringlatch
