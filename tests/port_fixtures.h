#pragma once

#include "device_link/port_listing.h"
#include "device_link/serial_port.h"

#include <QString>

// Ports as the system would list them, for tests that give the program a
// port list of their own, and a port opened as the program opens it.
namespace ringlatch_tests {

// Opens the port the way the program does: settings, port 1, open.
inline ringlatch::PortStatus openOn(ringlatch::SerialPort &port)
{
    ringlatch::PortStatus s = port.setSettings(QStringLiteral("2400,n,8,1"));
    if (s.ok())
        s = port.setCommPort(1);
    if (s.ok())
        s = port.open();
    return s;
}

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
