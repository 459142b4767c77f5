#pragma once

#include "device_link/port_listing.h"

#include <QString>

// Ports as the system would list them, for tests that give the program a
// port list of their own.
namespace ringlatch_tests {

// A USB serial adapter.
inline ringlatch::PortInfo usb(const QString &device, quint16 vendor, quint16 product,
                               const QString &serial = {},
                               const QString &description = QStringLiteral("USB-SERIAL CH340"),
                               const QString &location = {})
{
    ringlatch::PortInfo port;
    port.device = device;
    port.description = description;
    port.hasUsbIds = true;
    port.vendorId = vendor;
    port.productId = product;
    port.serialNumber = serial;
    port.location = location;
    return port;
}

// A port without USB IDs: built in, Bluetooth, a pseudo-terminal.
inline ringlatch::PortInfo plain(const QString &device, const QString &description = {})
{
    ringlatch::PortInfo port;
    port.device = device;
    port.description = description;
    return port;
}

inline const QString kBluetooth = QStringLiteral("Standard Serial over Bluetooth link");

} // namespace ringlatch_tests
