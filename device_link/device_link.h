#pragma once

#include "device_link/exchange.h"
#include "device_link/port_error.h"
#include "device_link/port_memory.h"
#include "device_link/port_report.h"
#include "device_link/remembered_port.h"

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

// Which device is COM1, and why.
struct Com1 {
    enum class Source {
        PortOption, // --port, for this run only
        Chosen,     // chosen during this run
        Remembered, // the remembered adapter, found again
        Default,    // the platform's COM1: COM1, /dev/ttyS0
    };
    Source source = Source::Default;
    QString device;
};

// Everything a face does with the device, in one place: decide which device
// is COM1, open it with the device's line settings, open it again, store a
// number, read out, list the system's ports, keep the user's adapter, and the
// report of a failure. The window and the command line each only choose how
// to show the results.
class DeviceLink : public QObject {
    Q_OBJECT
public:
    // portOption: the device --port names for this run; empty where none was
    // given, and COM1 is then the remembered adapter or the platform's COM1.
    // The ports come from the lister (the system's, or a test's own list).
    explicit DeviceLink(QString portOption = {}, QObject *parent = nullptr,
                        PortLister lister = systemPorts);

    // Which device is COM1 now: the device chosen or given for this run;
    // otherwise the remembered adapter, found again among the ports the
    // system lists; otherwise the platform's COM1. Decided anew at every
    // open.
    Com1 decide() const;
    // The device that is COM1 as last opened; empty before the first open.
    QString device() const;
    // Which device COM1 was at the last open, and why.
    const Com1 &current() const { return current_; }
    // The description kept with the adapter that COM1 is (chosen or
    // remembered); empty for any other device. Lists nothing.
    QString com1Description() const;

    // The adapter kept for later runs; null where none is.
    const RememberedPort &remembered() const { return remembered_; }
    // Makes the device COM1 from now on, for this run and, where the
    // settings can be written, for later ones; false where they cannot (the
    // choice then holds for this run). Its IDs come from the system's list.
    bool remember(const QString &device);
    // Forgets the kept adapter; false where the settings cannot be written.
    bool forget();
    // Where the adapter is kept, to tell the user.
    QString memoryLocation() const { return memory_.location(); }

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
    // The same, with the ports listed already (named only where the device
    // is missing).
    QStringList report(const PortStatus &failure, const QList<PortInfo> &ports) const;

signals:
    void stored(const ringlatch::StoreResult &result);
    // The open port failed, for example was unplugged; it is closed already.
    // During a store the outcome reports it too.
    void failed(const ringlatch::PortStatus &failure);
    // Bytes arrived; they wait for the next read-out.
    void readyRead();

private:
    QString portOption_;
    bool chosen_ = false; // remember() was called in this run
    PortMemory memory_;
    RememberedPort remembered_;
    Com1 current_;
    SerialPort *port_ = nullptr;
    Exchange *exchange_ = nullptr;
    PortLister lister_ = systemPorts;
};

} // namespace ringlatch
