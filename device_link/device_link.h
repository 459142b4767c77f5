#pragma once

#include "device_link/exchange.h"
#include "device_link/port_error.h"
#include "device_link/port_report.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>

namespace ringlatch {

class SerialPort;

// What a listen collected: everything the device sent, and the failure that
// ended it early, if any.
struct Listened {
    QByteArray bytes;
    PortStatus failure;
};

// Everything a face does with the device, in one place: open COM1 with the
// device's line settings, open it again, store a number, read out, list the
// system's ports, and the report of a failure. The window and the command
// line each only choose how to show the results.
class DeviceLink : public QObject {
    Q_OBJECT
public:
    explicit DeviceLink(const QString &com1Device, QObject *parent = nullptr);

    // The device that is COM1.
    QString device() const { return device_; }
    // The port itself (the window's MSComm1).
    SerialPort &port() { return *port_; }

    // Applies the line settings, selects COM1 and opens it; a take then
    // returns everything received.
    PortStatus open();
    // Closes COM1 if it is open, and opens it again.
    PortStatus reopen();
    bool isOpen() const;

    // Sends "d" + number; stored() follows with the outcome.
    void store(const QString &number);
    bool busy() const;
    // Everything the device sent since the previous read-out.
    ReadOutResult readOut();

    // For a caller without an event loop of its own (the command line): the
    // store's outcome once it is known, and everything the device sends
    // within the time given (less if the port fails), each running the
    // event loop meanwhile.
    StoreResult storeAndWait(const QString &number);
    Listened listen(int ms);

    // The ports the system has now; tests give a list of their own.
    QList<PortInfo> ports() const;
    void setPortLister(PortLister lister) { lister_ = std::move(lister); }

    // What the user is told about a failure, one line each: "Greska na portu
    // COM1", the reason, and what to do. Lists the ports as it is called.
    QStringList report(const PortStatus &failure) const;

signals:
    void stored(const ringlatch::StoreResult &result);
    // The open port failed, for example was unplugged; it is closed already.
    // During a store the outcome reports it too.
    void failed(const ringlatch::PortStatus &failure);
    // Bytes arrived; they wait for the next read-out.
    void readyRead();

private:
    QString device_;
    SerialPort *port_ = nullptr;
    Exchange *exchange_ = nullptr;
    PortLister lister_ = systemPorts;
};

} // namespace ringlatch
