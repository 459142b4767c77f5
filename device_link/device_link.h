#pragma once

#include "device_link/exchange.h"
#include "device_link/port_error.h"
#include "device_link/port_listing.h"
#include "device_link/port_memory.h"
#include "device_link/port_report.h"
#include "device_link/port_watch.h"
#include "device_link/remembered_port.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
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
    // The device opened as COM1; where the adapter is not found, the name
    // it was remembered by, which is not opened.
    QString device;
    // How the chosen or remembered adapter was found; for the others, by name.
    FoundPort found;
    bool openable() const { return found.found(); }
};

// Everything a face does with the device, in one place: decide which device
// is COM1, open it with the device's line settings, open it again, keep it
// open where the face wants that, store a number, read out, list the
// system's ports, keep the user's adapter, and the report of a failure. The
// window and the command line each only choose how to show the results.
class DeviceLink : public QObject {
    Q_OBJECT
public:
    // portOption: the device --port names for this run; empty where none was
    // given, and COM1 is then the remembered adapter or the platform's COM1.
    // The ports come from the lister (the system's, or a test's own list).
    explicit DeviceLink(const QString &portOption = {}, QObject *parent = nullptr,
                        PortLister lister = systemPorts);
    ~DeviceLink() override;

    // Which device is COM1 now: the device chosen for this run, or else the
    // one given with --port; otherwise the remembered adapter, found again
    // among the ports the system lists (by its USB IDs, never by its name
    // alone); otherwise the platform's COM1. Decided anew at every open.
    Com1 decide() const;
    // The device that is COM1 as last opened (or, where the adapter was not
    // found, the name it was remembered by); empty before the first open.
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
    // The device the user chose as COM1 in the window. It is opened first,
    // while COM1 stays open: only where it opens does it become COM1 and get
    // remembered (kept is false where the settings could not be written).
    // Where it fails, nothing changes and status says why.
    struct Choice {
        PortStatus status;
        bool kept = true;
    };
    Choice choose(const QString &device);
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

    // Keeps COM1 open from now on (the window does; the command line never
    // waits for a port): while COM1 is closed for a reason that a port
    // arriving or being let go of can cure (missing, pulled out, the adapter
    // away, held by another program), the link watches for that and opens
    // COM1 by itself as soon as it can, never during a store, and says so
    // with reopened(). The watch is the system's unless one is given.
    void keepOpen(std::unique_ptr<PortWatch> watch = {});
    // True while the link waits for COM1 to become openable.
    bool watching() const;
    // The watch kept while waiting; null before keepOpen().
    PortWatch *watch() const { return watch_.get(); }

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
    // COM1 was closed and the link has opened it by itself.
    void reopened();

private:
    // Opens COM1; where it is closed, the device is the one just decided
    // (decided, or decide() now).
    PortStatus openCom1(const std::optional<Com1> &decided = std::nullopt);
    void afterOpen(const PortStatus &status);
    void watchFor(const PortStatus &failure);
    void stopWatching();
    void look();
    void onStored(const StoreResult &outcome);
    void onFailed(const PortStatus &failure);

    QString portOption_;
    bool chosen_ = false; // remember() or choose() succeeded in this run
    PortMemory memory_;
    RememberedPort remembered_;
    Com1 current_;
    SerialPort *port_ = nullptr;
    Exchange *exchange_ = nullptr;
    PortLister lister_ = systemPorts;
    bool keepOpen_ = false;
    std::unique_ptr<PortWatch> watch_;
    QString watchedDevice_;
    bool watchedHeld_ = false;
};

} // namespace ringlatch
