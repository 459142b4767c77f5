#include "device_link/device_link.h"

#include "device_link/com1.h"
#include "device_link/line_settings.h"
#include "device_link/messages.h"
#include "device_link/one_line.h"
#include "device_link/platform.h"
#include "device_link/port_watch.h"
#include "device_link/serial_port.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

namespace ringlatch {

namespace {

// QT_LOGGING_RULES="ringlatch.watch.debug=true" shows each look the watch
// makes and how long it took (the benchmark and the tests count them).
Q_LOGGING_CATEGORY(lcWatch, "ringlatch.watch", QtWarningMsg)

} // namespace

DeviceLink::DeviceLink(const QString &portOption, QObject *parent, PortLister lister)
    : QObject(parent), portOption_(platform::normalDeviceName(portOption)),
      remembered_(memory_.load()), port_(new SerialPort(QString(), this)),
      exchange_(new Exchange(*port_, this)), lister_(std::move(lister))
{
    // A failure during a store is reported with its outcome; any other
    // failure of the open port here, once. (Between the end of a store and
    // its outcome reaching the window, the exchange is idle already: a
    // failure then is not the store's.)
    connect(exchange_, &Exchange::failedOutsideStore, this, &DeviceLink::onFailed);
    connect(port_, &SerialPort::readyRead, this, &DeviceLink::readyRead);
    connect(exchange_, &Exchange::stored, this, &DeviceLink::onStored);
}

DeviceLink::~DeviceLink() = default;

Com1 DeviceLink::decide() const
{
    using How = FoundPort::How;
    if (chosen_ || (portOption_.isEmpty() && !remembered_.isNull())) {
        // Only an adapter with USB IDs is looked for in the list.
        const QList<PortInfo> listed = remembered_.hasUsbIds ? ports() : QList<PortInfo>{};
        FoundPort found = findAgain(remembered_, listed);
        const QString named = found.found() ? found.device : remembered_.device;
        return {chosen_ ? Com1::Source::Chosen : Com1::Source::Remembered, named, std::move(found)};
    }
    if (!portOption_.isEmpty())
        return {Com1::Source::PortOption, portOption_, {portOption_, How::ByName, {}, {}}};
    const QString com1 = QString::fromLatin1(kCom1Device);
    return {Com1::Source::Default, com1, {com1, How::ByName, {}, {}}};
}

QString DeviceLink::device() const
{
    return port_->device();
}

QString DeviceLink::com1Description() const
{
    const bool adapter =
        current_.source == Com1::Source::Chosen || current_.source == Com1::Source::Remembered;
    return adapter ? oneLine(remembered_.description) : QString();
}

bool DeviceLink::remember(const QString &device)
{
    remembered_ = RememberedPort::of(platform::normalDeviceName(device), ports());
    chosen_ = true;
    return memory_.save(remembered_);
}

DeviceLink::Choice DeviceLink::choose(const QString &device)
{
    const RememberedPort chosen = RememberedPort::of(platform::normalDeviceName(device), ports());
    if (!port_->isOpen() || port_->device() != chosen.device) {
        PortStatus status = port_->setSettings(QString::fromLatin1(kDeviceLineSettings));
        if (status.ok() && !port_->isOpen())
            status = port_->setCommPort(kCom1);
        if (status.ok())
            status = port_->openInstead(chosen.device);
        if (!status.ok())
            return {status, true};
        port_->setInputLen(0);
    }
    remembered_ = chosen;
    chosen_ = true;
    current_ = {
        Com1::Source::Chosen, chosen.device, {chosen.device, FoundPort::How::SameName, {}, {}}};
    stopWatching();
    return {PortStatus::success(), memory_.save(remembered_)};
}

bool DeviceLink::forget()
{
    remembered_ = {};
    chosen_ = false;
    return memory_.forget();
}

PortStatus DeviceLink::openCom1(const std::optional<Com1> &decided)
{
    if (!port_->isOpen()) {
        current_ = decided ? *decided : decide();
        port_->setDevice(current_.device);
        // Another device under the adapter's name is never opened in its
        // stead: the number would go to the wrong device.
        if (!current_.openable())
            return PortStatus::failure({}, notFoundReason(remembered_, current_.found),
                                       PortErrorKind::AdapterAway);
    }
    PortStatus status = port_->setSettings(QString::fromLatin1(kDeviceLineSettings));
    if (status.ok())
        status = port_->setCommPort(kCom1);
    if (status.ok())
        status = port_->open();
    port_->setInputLen(0);
    return status;
}

PortStatus DeviceLink::open()
{
    PortStatus status = openCom1();
    afterOpen(status);
    return status;
}

PortStatus DeviceLink::reopen()
{
    if (port_->isOpen())
        port_->close();
    return open();
}

void DeviceLink::afterOpen(const PortStatus &status)
{
    // An open the user asked for: one that a port arriving cannot help ends
    // the watch (the user has been told why).
    if (status.ok() || !curedByArrival(status.kind))
        stopWatching();
    else
        watchFor(status);
}

bool DeviceLink::isOpen() const
{
    return port_->isOpen();
}

void DeviceLink::keepOpen(std::unique_ptr<PortWatch> watch)
{
    keepOpen_ = true;
    watch_ = watch ? std::move(watch) : systemPortWatch();
    connect(watch_.get(), &PortWatch::changed, this, &DeviceLink::look);
}

bool DeviceLink::watching() const
{
    return watch_ && watch_->active();
}

void DeviceLink::watchFor(const PortStatus &failure)
{
    if (!keepOpen_ || !curedByArrival(failure.kind))
        return;
    const QString com1 = port_->device();
    // Opening a Bluetooth port can wait for seconds while the system looks
    // for the paired device: only the user does that, with a click.
    // (What is known without listing the ports; a look checks the list.)
    PortInfo known;
    known.device = com1;
    if (remembered_.device == com1)
        known = remembered_;
    if (isBluetooth(known)) {
        stopWatching();
        return;
    }
    const bool held = heldByAnother(failure.kind);
    if (watch_->active() && watchedDevice_ == com1 && watchedHeld_ == held)
        return;
    watchedDevice_ = com1;
    watchedHeld_ = held;
    watch_->start(platform::normalDeviceName(com1), held);
    qCDebug(lcWatch).noquote() << "watching for" << com1 << (held ? "(held)" : "");
}

void DeviceLink::stopWatching()
{
    if (watch_)
        watch_->stop();
}

void DeviceLink::look()
{
    if (port_->isOpen()) {
        stopWatching();
        return;
    }
    // Never during a store or a read-out; a store that was cut off is not
    // sent again.
    if (busy())
        return;
    QElapsedTimer took;
    took.start();
    const Com1 com1 = decide();
    if (const PortInfo *listed = listedAs(ports(), com1.device);
        listed != nullptr && isBluetooth(*listed)) {
        qCDebug(lcWatch).noquote() << "look: a Bluetooth port, left to the user";
        return;
    }
    const PortStatus status = openCom1(com1);
    // The look itself touched the port's node and lock files.
    watch_->settle();
    qCDebug(lcWatch).noquote() << "look:"
                               << (status.ok() ? QStringLiteral("opened") : reasonLine(status))
                               << took.nsecsElapsed() / 1000 << "us";
    if (status.ok()) {
        stopWatching();
        emit reopened();
    } else {
        // Whatever kept it closed this time (still away, or held now, or not
        // yet ours to open while udev sets its rights), the next change may
        // cure it.
        watchFor(status);
    }
}

void DeviceLink::store(const QString &number)
{
    exchange_->storeNumber(number);
}

bool DeviceLink::busy() const
{
    return exchange_->busy();
}

void DeviceLink::onStored(const StoreResult &outcome)
{
    StoreResult result = outcome;
    // A write that never completes: on Windows the driver of a pulled
    // adapter may leave it pending for ever. Where the device is gone from
    // the system, that is what happened.
    if (result.outcome == StoreResult::Outcome::PortFailed &&
        result.failure.kind == PortErrorKind::Stalled &&
        !platform::deviceExists(device(), ports())) {
        port_->close();
        result.failure = PortStatus::gone(device());
    }
    if (result.outcome == StoreResult::Outcome::PortFailed)
        watchFor(result.failure);
    emit stored(result);
}

void DeviceLink::onFailed(const PortStatus &failure)
{
    watchFor(failure);
    emit failed(failure);
}

ReadOutResult DeviceLink::readOut()
{
    return exchange_->readOut();
}

StoreResult DeviceLink::storeAndWait(const QString &number)
{
    StoreResult result;
    bool done = false;
    QEventLoop loop;
    connect(this, &DeviceLink::stored, &loop, [&](const StoreResult &outcome) {
        result = outcome;
        done = true;
        loop.quit();
    });
    store(number);
    if (!done)
        loop.exec();
    return result;
}

Listened DeviceLink::listen(int ms)
{
    Listened listened;
    QEventLoop loop;
    const auto takeAll = [&] {
        const Taken taken = exchange_->takeAll();
        if (taken.ok())
            listened.bytes += taken.bytes;
    };
    connect(this, &DeviceLink::readyRead, &loop, takeAll);
    connect(this, &DeviceLink::failed, &loop, [&](const PortStatus &failure) {
        listened.failure = failure;
        loop.quit();
    });
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    if (listened.failure.ok())
        takeAll();
    return listened;
}

QList<PortInfo> DeviceLink::ports() const
{
    return lister_ ? lister_() : QList<PortInfo>{};
}

QStringList DeviceLink::report(const PortStatus &failure) const
{
    const bool needsPorts =
        failure.kind == PortErrorKind::Missing || failure.kind == PortErrorKind::AdapterAway;
    return report(failure, needsPorts ? ports() : QList<PortInfo>{});
}

QStringList DeviceLink::report(const PortStatus &failure, const QList<PortInfo> &ports) const
{
    return portErrorLines(failure,
                          adviceLines(failure.kind, ports, device(), platform::programCommand(),
                                      platform::loginName(), failure.lockFile));
}

} // namespace ringlatch
