#pragma once

#include "device_link/line_settings.h"
#include "device_link/port_error.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <memory>

namespace ringlatch {

// The program's one serial port. It offers the operations the window needs:
// apply line settings, select the port by number, open, close, transmit and
// take what was received. Received bytes wait in the port's buffer, in order,
// until a take removes them; nothing else reads them.
//
// Port number 1 is the device given to the constructor; no other number
// exists. Line settings and the modem lines (DTR on, RTS off) are applied
// anew on every open, because a serial device keeps whatever the last
// program left in it.
class SerialPort : public QObject {
    Q_OBJECT
public:
    explicit SerialPort(QString com1Device, QObject *parent = nullptr);
    ~SerialPort() override;

    PortStatus setSettings(const QString &settings);
    const LineSettings &settings() const { return settings_; }

    // The device that is port number 1; changed only while the port is
    // closed, and taking effect at the next selection of the port.
    QString device() const { return com1Device_; }
    void setDevice(const QString &device);

    // Selects the port by number; only allowed while the port is closed.
    PortStatus setCommPort(int number);
    int commPort() const { return commPort_; }

    PortStatus open();
    // Opens the device in place of the open one, which stays open until the
    // new one is: where the new one fails, nothing changes. On a closed port
    // the same as choosing the device and opening it, and where that fails the
    // port keeps its device.
    PortStatus openInstead(const QString &device);
    void close();
    bool isOpen() const;

    // How many bytes a take returns at most; 0 means everything received.
    void setInputLen(int length) { inputLen_ = length; }
    int inputLen() const { return inputLen_; }

    // Hands bytes over for sending; allWritten() follows once the system has them.
    PortStatus transmit(const QByteArray &bytes);
    qint64 bytesToWrite() const;

    // Returns at once with what was received since the previous take,
    // including what the system holds and the event loop has not read yet.
    Taken take();

    // Time the line needs to carry this many characters at the current settings.
    double lineTimeMs(qsizetype characters) const;

    // Lock file directories consulted before opening (tests point these elsewhere).
    void setLockDirectories(const QStringList &directories) { lockDirectories_ = directories; }

signals:
    void readyRead();
    void allWritten();
    // The open port failed (for example, the device was unplugged: the reason
    // is then "<device>: uredjaj je iskljucen", of the kind Gone). The port
    // has been closed already; this is emitted once per failure.
    void failed(const ringlatch::PortStatus &failure);

private:
    std::unique_ptr<QSerialPort> makePort();
    PortStatus openOn(QSerialPort &port, const QString &device);
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void onBytesWritten();
    PortStatus applySettings(QSerialPort &port, const QString &device);
    PortStatus setModemLines(QSerialPort &port, const QString &device);
    void pullWaiting();
    bool deviceGone(QSerialPort::SerialPortError error) const;

    QString com1Device_;
    std::unique_ptr<QSerialPort> port_;
    LineSettings settings_;
    int commPort_ = 0;
    int inputLen_ = 0;
    bool closing_ = false;
    QByteArray kept_;     // received before a close, not taken yet
    bool inCall_ = false; // an operation that reports its own errors is running
    bool pulling_ = false;
    QStringList lockDirectories_;
};

} // namespace ringlatch
