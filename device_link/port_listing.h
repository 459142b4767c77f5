#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace ringlatch {

// A serial port the system knows.
struct PortInfo {
    QString device; // as --port takes it: "/dev/ttyUSB0", "COM4"
    QString description;
    QString manufacturer;
    bool hasUsbIds = false;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber; // the adapter's own, where it has one
    // Which USB socket the adapter is plugged into, where the system says:
    // Linux: the /dev/serial/by-path link udev made for it; Windows: the
    // device's location path. Tells two adapters of one model without serial
    // numbers apart.
    QString location;
};

// The system's serial ports, in the order it lists them.
QList<PortInfo> systemPorts();
using PortLister = std::function<QList<PortInfo>()>;

// The listed port with this name, or null.
const PortInfo *listedAs(const QList<PortInfo> &ports, const QString &device);

// A Bluetooth serial port: opening one may wait for seconds while the system
// looks for the paired device, so the program never does so by itself.
bool isBluetooth(const PortInfo &port);

// A USB ID as four upper-case hexadecimal digits: "1A86".
QString usbId(quint16 id);
// "1A86:7523", or an empty string for a port without USB IDs.
QString usbIds(const PortInfo &port);
// What tells the user which adapter a port is, for a line of text:
// "FT232R USB UART, 0403:6001, serijski broj A50285BI"; empty where nothing
// is known beyond its name.
QString portDetails(const PortInfo &port);

} // namespace ringlatch
