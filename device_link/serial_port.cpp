#include "device_link/serial_port.h"

#include "device_link/platform.h"
#include "device_link/port_lock.h"

#include <utility>

namespace ringlatch {

namespace {

QString notOpenReason()
{
    return QStringLiteral("Port nije otvoren");
}

} // namespace

SerialPort::SerialPort(QString com1Device, QObject *parent)
    : QObject(parent), com1Device_(std::move(com1Device)), port_(makePort()),
      lockDirectories_(defaultLockDirectories())
{}

SerialPort::~SerialPort()
{
    closing_ = true;
    port_->close();
}

std::unique_ptr<QSerialPort> SerialPort::makePort()
{
    // Only the port in use speaks for this one: a port being opened in its
    // stead reports through what its open returns.
    auto port = std::make_unique<QSerialPort>();
    QSerialPort *made = port.get();
    connect(made, &QSerialPort::readyRead, this, [this, made] {
        if (made == port_.get())
            emit readyRead();
    });
    connect(made, &QSerialPort::bytesWritten, this, [this, made] {
        if (made == port_.get())
            onBytesWritten();
    });
    connect(made, &QSerialPort::errorOccurred, this,
            [this, made](QSerialPort::SerialPortError error) {
                if (made == port_.get())
                    onErrorOccurred(error);
            });
    return port;
}

PortStatus SerialPort::setSettings(const QString &settings)
{
    const auto parsed = LineSettings::parse(settings);
    if (!parsed)
        return PortStatus::failure(
            {}, QStringLiteral("Neispravna podesavanja porta: %1").arg(settings));
    settings_ = *parsed;
    if (isOpen())
        return applySettings(*port_, com1Device_);
    return PortStatus::success();
}

void SerialPort::setDevice(const QString &device)
{
    if (!isOpen())
        com1Device_ = device;
}

PortStatus SerialPort::setCommPort(int number)
{
    if (isOpen())
        return PortStatus::failure({}, QStringLiteral("Port je vec otvoren"));
    if (number != 1)
        return PortStatus::failure({}, QStringLiteral("Nepostoji COM%1").arg(number));
    commPort_ = number;
    return PortStatus::success();
}

PortStatus SerialPort::open()
{
    if (isOpen())
        return PortStatus::failure({}, QStringLiteral("Port je vec otvoren"));
    if (commPort_ == 0)
        return PortStatus::failure({}, QStringLiteral("Port nije izabran"));
    return openOn(*port_, com1Device_);
}

PortStatus SerialPort::openInstead(const QString &device)
{
    if (!isOpen()) {
        const QString before = com1Device_;
        setDevice(device);
        PortStatus opened = open();
        if (!opened.ok())
            setDevice(before);
        return opened;
    }
    std::unique_ptr<QSerialPort> fresh = makePort();
    if (PortStatus opened = openOn(*fresh, device); !opened.ok())
        return opened;
    close();
    port_ = std::move(fresh);
    com1Device_ = device;
    return PortStatus::success();
}

PortStatus SerialPort::openOn(QSerialPort &port, const QString &device)
{
    if (device.isEmpty())
        return PortStatus::failure({}, QStringLiteral("Nije zadat uredjaj za COM1"));
    const QString node = platform::normalDeviceName(device);
    if (const auto lock = foreignLock(node, lockDirectories_))
        return PortStatus::failure(device, lock->reason, lock->kind, lock->lockFile);

    port.setPortName(device);
    port.clearError();
    inCall_ = true;
    const bool opened = port.open(QIODevice::ReadWrite);
    inCall_ = false;
    if (!opened)
        return PortStatus::failure(device, port.errorString(), platform::openErrorKind(node, port));
    if (PortStatus applied = applySettings(port, device); !applied.ok()) {
        closing_ = true;
        port.close();
        closing_ = false;
        return applied;
    }
    return PortStatus::success();
}

PortStatus SerialPort::applySettings(QSerialPort &port, const QString &device)
{
    inCall_ = true;
    const bool ok = port.setBaudRate(settings_.baudRate) && port.setDataBits(settings_.dataBits) &&
                    port.setParity(settings_.parity) && port.setStopBits(settings_.stopBits) &&
                    port.setFlowControl(QSerialPort::NoFlowControl);
    PortStatus status =
        ok ? setModemLines(port, device) : PortStatus::failure(device, port.errorString());
    inCall_ = false;
    return status;
}

PortStatus SerialPort::setModemLines(QSerialPort &port, const QString &device)
{
    // The device is built for a line opened with DTR on and RTS off: DTR may
    // power or wake its interface, RTS may reset it. Linux raises both at
    // every open, and Windows leaves DTR as the last program did. Set after
    // the line settings: on Windows, applying a DCB can put DTR back to the
    // DCB's value. A port without modem lines is no error; a port that has
    // them and refuses is, as the device would not answer on it.
    const bool set = port.setDataTerminalReady(true) && port.setRequestToSend(false);
    if (!set && !platform::lacksModemControl(port))
        return PortStatus::failure(device, port.errorString());
    port.clearError();
    return PortStatus::success();
}

void SerialPort::close()
{
    if (!port_->isOpen())
        return;
    // Closing a device that has gone away reports errors of its own; they
    // belong to this close, not to a new failure.
    closing_ = true;
    // Closing drops what the port has received but nobody has taken yet; keep
    // it for the next take once the port is open again.
    kept_ += port_->readAll();
    port_->close();
    port_->clearError();
    closing_ = false;
}

bool SerialPort::isOpen() const
{
    return port_->isOpen();
}

PortStatus SerialPort::transmit(const QByteArray &bytes)
{
    if (!isOpen())
        return PortStatus::failure(com1Device_, notOpenReason());
    if (bytes.isEmpty())
        return PortStatus::success();
    port_->clearError();
    inCall_ = true;
    // QSerialPort only queues the bytes and writes them from the event loop,
    // after whatever else is pending there; hand them to the system now.
    bool written = port_->write(bytes) == bytes.size();
    port_->flush();
    written = written && port_->error() == QSerialPort::NoError;
    inCall_ = false;
    if (!written) {
        // A pulled adapter refuses the write at once (Linux: EIO; Windows:
        // WriteFile fails), before the event loop has seen it go.
        PortStatus failure = deviceGone(port_->error())
                                 ? PortStatus::gone(com1Device_)
                                 : PortStatus::failure(com1Device_, port_->errorString());
        close();
        return failure;
    }
    return PortStatus::success();
}

qint64 SerialPort::bytesToWrite() const
{
    return port_->bytesToWrite();
}

Taken SerialPort::take()
{
    if (!isOpen())
        return {{}, PortStatus::failure(com1Device_, notOpenReason())};
    pullWaiting();
    QByteArray bytes = std::exchange(kept_, {}) + port_->readAll();
    if (inputLen_ > 0 && bytes.size() > inputLen_) {
        kept_ = bytes.mid(inputLen_);
        bytes.truncate(inputLen_);
    }
    return {bytes, PortStatus::success()};
}

double SerialPort::lineTimeMs(qsizetype characters) const
{
    return static_cast<double>(characters) * settings_.bitsPerCharacter() * 1000.0 /
           settings_.baudRate;
}

void SerialPort::pullWaiting()
{
    // Bytes the system has received but the event loop has not read yet came
    // before this take too: a take right after the port opened, or right
    // before a request, must not leave them to be counted as what comes
    // after.
    if (pulling_)
        return;
    pulling_ = true;
    inCall_ = true;
    platform::pullWaiting(*port_);
    port_->clearError();
    inCall_ = false;
    pulling_ = false;
}

bool SerialPort::deviceGone(QSerialPort::SerialPortError error) const
{
    return platform::meansGone(error) && platform::lineHungUp(*port_);
}

void SerialPort::onBytesWritten()
{
    if (port_->bytesToWrite() == 0)
        emit allWritten();
}

void SerialPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Errors of the operation in progress are returned by it; only a port
    // that was working can fail here. A device that has gone away keeps signalling
    // errors for as long as it stays open, so close it at once and report once.
    if (error == QSerialPort::NoError || closing_ || inCall_ || !port_->isOpen())
        return;
    // The port still works; after a resource error Qt stops watching it for
    // input, which a read starts again.
    if (platform::anotherReader(error, *port_)) {
        port_->clearError();
        kept_ += port_->readAll();
        return;
    }
    const PortStatus failure = deviceGone(error)
                                   ? PortStatus::gone(com1Device_)
                                   : PortStatus::failure(com1Device_, port_->errorString());
    close();
    emit failed(failure);
}

} // namespace ringlatch
