#include "device_link/serial_port.h"

#include "device_link/port_lock.h"

#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ringlatch {

namespace {

QString notOpenReason()
{
    return QStringLiteral("Port nije otvoren");
}

// What the user reads when an open port goes away: the errno left behind by
// the failed read says nothing about what happened.
QString goneReason()
{
    return QStringLiteral("uredjaj je iskljucen");
}

// An error of an open, working port that means the device is no longer
// there: pulled out (Qt reports a resource error, or a read that finds the
// line hung up), or its node removed. Windows names a pulled adapter's
// pending read as access denied, or a broken pipe, which Qt files under no
// class of its own.
bool meansGone(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::DeviceNotFoundError:
        return true;
#ifdef Q_OS_WIN
    case QSerialPort::PermissionError:
    case QSerialPort::UnknownError:
        return true;
#endif
    default:
        return false;
    }
}

// What a failed open means for the user, from Qt's class of the error and,
// where that is ambiguous, from the device itself.
PortErrorKind openErrorKind(const QString &device, QSerialPort::SerialPortError error)
{
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    if (error == QSerialPort::DeviceNotFoundError)
        return PortErrorKind::Missing;
    // Windows opens a port exclusively: access denied means that another
    // program has it open.
    if (error == QSerialPort::PermissionError)
        return PortErrorKind::Held;
#else
    // An input/output error at open (Qt's resource error) means that the node
    // exists but nothing is behind it, as with /dev/ttyS0 on a PC without a
    // serial port.
    if (error == QSerialPort::DeviceNotFoundError || error == QSerialPort::ResourceError)
        return PortErrorKind::Missing;
    // Qt gives the same error for a node the user may not open and for one
    // that another program holds (busy, or its lock). The check uses the
    // effective IDs and capabilities, as the open did.
    if (error == QSerialPort::PermissionError) {
        if (::faccessat(AT_FDCWD, device.toLocal8Bit().constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
            errno == EACCES)
            return PortErrorKind::NoPermission;
        return PortErrorKind::Held;
    }
#endif
    return PortErrorKind::Other;
}

// COM1 may be any device (a USB adapter given for one run), so every reason
// the user sees names the device it is about.
QString onDevice(const QString &device, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(device, reason.isEmpty() ? QStringLiteral("?") : reason);
}

} // namespace

SerialPort::SerialPort(QString com1Device, QObject *parent)
    : QObject(parent), com1Device_(std::move(com1Device)),
      lockDirectories_(defaultLockDirectories())
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::readyRead);
    connect(&port_, &QSerialPort::bytesWritten, this, &SerialPort::onBytesWritten);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::onErrorOccurred);
}

SerialPort::~SerialPort()
{
    closing_ = true;
    port_.close();
}

PortStatus SerialPort::setSettings(const QString &settings)
{
    const auto parsed = LineSettings::parse(settings);
    if (!parsed)
        return PortStatus::failure(
            QStringLiteral("Neispravna podesavanja porta: %1").arg(settings));
    settings_ = *parsed;
    if (isOpen())
        return applySettings();
    return PortStatus::success();
}

PortStatus SerialPort::setCommPort(int number)
{
    if (isOpen())
        return PortStatus::failure(QStringLiteral("Port je vec otvoren"));
    if (number != 1)
        return PortStatus::failure(QStringLiteral("Nepostoji COM%1").arg(number));
    commPort_ = number;
    port_.setPortName(com1Device_);
    return PortStatus::success();
}

PortStatus SerialPort::open()
{
    if (isOpen())
        return PortStatus::failure(QStringLiteral("Port je vec otvoren"));
    if (commPort_ == 0)
        return PortStatus::failure(QStringLiteral("Port nije izabran"));
    if (com1Device_.isEmpty())
        return PortStatus::failure(QStringLiteral("Nije zadat uredjaj za COM1"));
    if (const auto holder = foreignLockHolder(com1Device_, lockDirectories_))
        return PortStatus::failure(onDevice(com1Device_, *holder), PortErrorKind::HeldNamed);

    port_.clearError();
    inCall_ = true;
    const bool opened = port_.open(QIODevice::ReadWrite);
    inCall_ = false;
    if (!opened)
        return PortStatus::failure(onDevice(com1Device_, port_.errorString()),
                                   openErrorKind(com1Device_, port_.error()));
    if (PortStatus applied = applySettings(); !applied.ok()) {
        close();
        return applied;
    }
    return PortStatus::success();
}

PortStatus SerialPort::applySettings()
{
    inCall_ = true;
    const bool ok = port_.setBaudRate(settings_.baudRate) &&
                    port_.setDataBits(settings_.dataBits) && port_.setParity(settings_.parity) &&
                    port_.setStopBits(settings_.stopBits) &&
                    port_.setFlowControl(QSerialPort::NoFlowControl);
    const QString reason = ok ? QString() : onDevice(com1Device_, port_.errorString());
    if (ok)
        setModemLines();
    inCall_ = false;
    return ok ? PortStatus::success() : PortStatus::failure(reason);
}

void SerialPort::setModemLines()
{
    // The device is built for a line opened with DTR on and RTS off: DTR may
    // power or wake its interface, RTS may reset it. Linux raises both at
    // every open, and Windows leaves DTR as the last program did. Set after
    // the line settings: on Windows, applying a DCB can put DTR back to the
    // DCB's value. A pseudo-terminal has no modem lines; that is no error.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(false);
    port_.clearError();
}

void SerialPort::close()
{
    if (!port_.isOpen())
        return;
    // Closing a device that has gone away reports errors of its own; they
    // belong to this close, not to a new failure.
    closing_ = true;
    // Closing drops what the port has received but nobody has taken yet; keep
    // it for the next take once the port is open again.
    kept_ += port_.readAll();
    port_.close();
    port_.clearError();
    closing_ = false;
}

bool SerialPort::isOpen() const
{
    return port_.isOpen();
}

PortStatus SerialPort::transmit(const QByteArray &bytes)
{
    if (!isOpen())
        return PortStatus::failure(onDevice(com1Device_, notOpenReason()));
    if (bytes.isEmpty())
        return PortStatus::success();
    port_.clearError();
    inCall_ = true;
    // QSerialPort only queues the bytes and writes them from the event loop,
    // after whatever else is pending there; hand them to the system now.
    bool written = port_.write(bytes) == bytes.size();
    port_.flush();
    written = written && port_.error() == QSerialPort::NoError;
    inCall_ = false;
    if (!written) {
        PortStatus failure = PortStatus::failure(onDevice(com1Device_, port_.errorString()));
        close();
        return failure;
    }
    return PortStatus::success();
}

qint64 SerialPort::bytesToWrite() const
{
    return port_.bytesToWrite();
}

Taken SerialPort::take()
{
    if (!isOpen())
        return {{}, onDevice(com1Device_, notOpenReason()), PortErrorKind::Other};
    QByteArray bytes = std::exchange(kept_, {}) + port_.readAll();
    if (inputLen_ > 0 && bytes.size() > inputLen_) {
        kept_ = bytes.mid(inputLen_);
        bytes.truncate(inputLen_);
    }
    return {bytes, {}};
}

double SerialPort::lineTimeMs(qsizetype characters) const
{
    return static_cast<double>(characters) * settings_.bitsPerCharacter() * 1000.0 /
           settings_.baudRate;
}

void SerialPort::onBytesWritten()
{
    if (port_.bytesToWrite() == 0)
        emit allWritten();
}

void SerialPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Errors of the operation in progress are returned by it; only a port
    // that was working can fail here. A device that has gone away keeps signalling
    // errors for as long as it stays open, so close it at once and report once.
    if (error == QSerialPort::NoError || closing_ || inCall_ || !port_.isOpen())
        return;
    const PortStatus failure =
        meansGone(error)
            ? PortStatus::failure(onDevice(com1Device_, goneReason()), PortErrorKind::Gone)
            : PortStatus::failure(onDevice(com1Device_, port_.errorString()));
    close();
    emit failed(failure);
}

} // namespace ringlatch
