#include "device_link/device_link.h"

#include "device_link/com1.h"
#include "device_link/line_settings.h"
#include "device_link/serial_port.h"

#include <QEventLoop>
#include <QTimer>

namespace ringlatch {

DeviceLink::DeviceLink(const QString &com1Device, QObject *parent)
    : QObject(parent), device_(com1Device), port_(new SerialPort(com1Device, this)),
      exchange_(new Exchange(*port_, this))
{
    // A failure during a store is reported with its outcome; any other
    // failure of the open port here, once. (Between the end of a store and
    // its outcome reaching the window, the exchange is idle already: a
    // failure then is not the store's.)
    connect(exchange_, &Exchange::failedOutsideStore, this, &DeviceLink::failed);
    connect(port_, &SerialPort::readyRead, this, &DeviceLink::readyRead);
    connect(exchange_, &Exchange::stored, this, &DeviceLink::stored);
}

PortStatus DeviceLink::open()
{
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
    return portErrorLines(failure,
                          adviceLines(failure.kind, needsPorts ? ports() : QList<PortInfo>{},
                                      device_, programCommand(), loginName(), failure.lockFile));
}

} // namespace ringlatch
