#include "device_link/device_link.h"

#include "device_link/com1.h"
#include "device_link/line_settings.h"
#include "device_link/one_line.h"
#include "device_link/serial_port.h"

#include <QEventLoop>
#include <QTimer>

namespace ringlatch {

DeviceLink::DeviceLink(QString portOption, QObject *parent, PortLister lister)
    : QObject(parent), portOption_(std::move(portOption)), remembered_(memory_.load()),
      port_(new SerialPort(QString(), this)), exchange_(new Exchange(*port_, this)),
      lister_(std::move(lister))
{
    // A failure during a store is reported with its outcome; any other
    // failure of the open port here, once. (Between the end of a store and
    // its outcome reaching the window, the exchange is idle already: a
    // failure then is not the store's.)
    connect(exchange_, &Exchange::failedOutsideStore, this, &DeviceLink::failed);
    connect(port_, &SerialPort::readyRead, this, &DeviceLink::readyRead);
    connect(exchange_, &Exchange::stored, this, &DeviceLink::stored);
}

Com1 DeviceLink::decide() const
{
    if (chosen_)
        return {Com1::Source::Chosen, remembered_.device};
    if (!portOption_.isEmpty())
        return {Com1::Source::PortOption, portOption_};
    if (!remembered_.isNull()) {
        // Only an adapter with USB IDs can be found under another name.
        const QList<PortInfo> listed = remembered_.hasUsbIds ? ports() : QList<PortInfo>{};
        return {Com1::Source::Remembered, findAgain(remembered_, listed).device};
    }
    return {Com1::Source::Default, QString::fromLatin1(kCom1Device)};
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
    remembered_ = RememberedPort::of(device, ports());
    chosen_ = true;
    return memory_.save(remembered_);
}

bool DeviceLink::forget()
{
    remembered_ = {};
    chosen_ = false;
    return memory_.forget();
}

PortStatus DeviceLink::open()
{
    if (!port_->isOpen()) {
        current_ = decide();
        port_->setDevice(current_.device);
    }
    PortStatus status = port_->setSettings(QString::fromLatin1(kDeviceLineSettings));
    if (status.ok())
        status = port_->setCommPort(kCom1);
    if (status.ok())
        status = port_->open();
    port_->setInputLen(0);
    return status;
}

PortStatus DeviceLink::reopen()
{
    if (port_->isOpen())
        port_->close();
    return open();
}

bool DeviceLink::isOpen() const
{
    return port_->isOpen();
}

void DeviceLink::store(const QString &number)
{
    exchange_->storeNumber(number);
}

bool DeviceLink::busy() const
{
    return exchange_->busy();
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
    const bool needsPorts = failure.kind == PortErrorKind::Missing;
    return report(failure, needsPorts ? ports() : QList<PortInfo>{});
}

QStringList DeviceLink::report(const PortStatus &failure, const QList<PortInfo> &ports) const
{
    return portErrorLines(failure, adviceLines(failure.kind, ports, device(), programCommand(),
                                               loginName(), failure.lockFile));
}

} // namespace ringlatch
