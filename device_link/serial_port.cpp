#include "device_link/serial_port.h"

#include "device_link/messages.h"
#include "device_link/platform.h"
#include "device_link/port_lock.h"

#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace ringlatch {

namespace {

QString notOpenReason()
{
    return QStringLiteral("Port nije otvoren");
}

QString goneReason()
{
    return QString::fromLatin1(kGoneReason);
}

// An error of an open, working port that can mean the device is no longer
// there: pulled out (Qt reports a resource error, or a read that finds the
// line hung up), or its node removed.
//
// Windows: Qt files what a driver reports for a pulled adapter under several
// classes. USB serial drivers answer a pending wait, a read or a write on a
// removed device with ERROR_ACCESS_DENIED (Qt's permission error),
// ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED or ERROR_OPERATION_ABORTED (its
// resource error), or ERROR_GEN_FAILURE or ERROR_DEVICE_NOT_CONNECTED, which
// Qt has no class for (unknown error). Under Wine 10 (checked with a port
// whose device went away: the pseudo-terminal's far end closed) a read fails
// with ERROR_BROKEN_PIPE and a write with ERROR_NOT_READY, which Qt files as a
// read and a write error, and a new wait for line events with
// ERROR_INVALID_PARAMETER, which Qt calls an unsupported operation. None of
// these comes from a port that works (settings a port may refuse are set in
// open(), which returns their errors itself).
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
    case QSerialPort::UnsupportedOperationError:
        return true;
#endif
    default:
        return false;
    }
}

// What a failed open means for the user, from Qt's class of the error and,
// where that is ambiguous, from the device itself.
PortErrorKind openErrorKind(const QString &device, const QSerialPort &port)
{
    const QSerialPort::SerialPortError error = port.error();
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    if (error == QSerialPort::DeviceNotFoundError)
        return PortErrorKind::Missing;
    // Wine opens a port that is mapped to a path with nothing at it with
    // ERROR_INVALID_FUNCTION, which Qt has no class for (seen under Wine 10
    // with COM1 mapped to a pseudo-terminal's link that was not there).
    constexpr int kErrorInvalidFunction = 1;
    if (error == QSerialPort::UnknownError &&
        port.errorString() == qt_error_string(kErrorInvalidFunction))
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

// A port without modem lines: a pseudo-terminal (ENOTTY), or a driver that
// says it cannot set them (Qt's unsupported operation: ENOTTY, EINVAL or
// ENOIOCTLCMD; on Windows ERROR_INVALID_PARAMETER, and ERROR_INVALID_FUNCTION
// or ERROR_NOT_SUPPORTED, which Qt files as unknown errors).
bool lacksModemControl(const QSerialPort &port)
{
    if (port.error() == QSerialPort::UnsupportedOperationError)
        return true;
#ifdef Q_OS_WIN
    constexpr int kErrorInvalidFunction = 1;
    constexpr int kErrorNotSupported = 50;
    const QString reason = port.errorString();
    return reason == qt_error_string(kErrorInvalidFunction) ||
           reason == qt_error_string(kErrorNotSupported);
#else
    return false;
#endif
}

// COM1 may be any device (a USB adapter given for one run), so every reason
// the user sees names the device it is about.
QString onDevice(const QString &device, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(device, reason.isEmpty() ? QStringLiteral("?") : reason);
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
            QStringLiteral("Neispravna podesavanja porta: %1").arg(settings));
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
        return PortStatus::failure(QStringLiteral("Port je vec otvoren"));
    if (number != 1)
        return PortStatus::failure(QStringLiteral("Nepostoji COM%1").arg(number));
    commPort_ = number;
    return PortStatus::success();
}

PortStatus SerialPort::open()
{
    if (isOpen())
        return PortStatus::failure(QStringLiteral("Port je vec otvoren"));
    if (commPort_ == 0)
        return PortStatus::failure(QStringLiteral("Port nije izabran"));
    return openOn(*port_, com1Device_);
}

PortStatus SerialPort::openInstead(const QString &device)
{
    if (!isOpen()) {
        setDevice(device);
        return open();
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
        return PortStatus::failure(QStringLiteral("Nije zadat uredjaj za COM1"));
    const QString node = platform::normalDeviceName(device);
    if (const auto lock = foreignLock(node, lockDirectories_))
        return PortStatus::failure(onDevice(device, lock->reason), lock->kind, lock->lockFile);

    port.setPortName(device);
    port.clearError();
    inCall_ = true;
    const bool opened = port.open(QIODevice::ReadWrite);
    inCall_ = false;
    if (!opened)
        return PortStatus::failure(onDevice(device, port.errorString()), openErrorKind(node, port));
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
    PortStatus status = ok ? setModemLines(port, device)
                           : PortStatus::failure(onDevice(device, port.errorString()));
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
    if (!set && !lacksModemControl(port))
        return PortStatus::failure(onDevice(device, port.errorString()));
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
        return PortStatus::failure(onDevice(com1Device_, notOpenReason()));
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
        PortStatus failure =
            deviceGone(port_->error())
                ? PortStatus::failure(onDevice(com1Device_, goneReason()), PortErrorKind::Gone)
                : PortStatus::failure(onDevice(com1Device_, port_->errorString()));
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
        return {{}, onDevice(com1Device_, notOpenReason()), PortErrorKind::Other};
    pullWaiting();
    QByteArray bytes = std::exchange(kept_, {}) + port_->readAll();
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

void SerialPort::pullWaiting()
{
#ifndef Q_OS_WIN
    // Bytes the system has received but the event loop has not read yet came
    // before this take too: a take right after the port opened, or right
    // before a request, must not leave them to be counted as what comes
    // after. (Windows hands received bytes over only through the event loop.)
    if (pulling_)
        return;
    pulling_ = true;
    inCall_ = true;
    for (int round = 0; round < 64; ++round) {
        int waiting = 0;
        if (::ioctl(port_->handle(), FIONREAD, &waiting) != 0 || waiting <= 0 ||
            !port_->waitForReadyRead(0))
            break;
    }
    port_->clearError();
    inCall_ = false;
    pulling_ = false;
#endif
}

bool SerialPort::lineHungUp() const
{
#ifdef Q_OS_WIN
    return true; // not known; the error itself says it
#else
    // A terminal whose device has gone (a USB adapter pulled, a
    // pseudo-terminal's other end closed) is hung up and refuses every
    // request with EIO; a working one still answers.
    termios line{};
    return ::tcgetattr(port_->handle(), &line) != 0;
#endif
}

bool SerialPort::deviceGone(QSerialPort::SerialPortError error) const
{
    return meansGone(error) && lineHungUp();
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
#ifndef Q_OS_WIN
    // Another process reading the same port took the bytes first, and the
    // read found none: with the line's settings (no minimum, no timeout) the
    // system returns no bytes, or EAGAIN, and Qt calls that a read error or a
    // resource error. The port still works as long as the line is not hung
    // up. After a resource error Qt stops watching the port for input; a read
    // starts that again.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && !lineHungUp()) {
        port_->clearError();
        kept_ += port_->readAll();
        return;
    }
#endif
    const PortStatus failure =
        deviceGone(error)
            ? PortStatus::failure(onDevice(com1Device_, goneReason()), PortErrorKind::Gone)
            : PortStatus::failure(onDevice(com1Device_, port_->errorString()));
    close();
    emit failed(failure);
}

} // namespace ringlatch
