#pragma once

#include "device_link/port_error.h"
#include "device_link/port_listing.h"

#include <QHash>
#include <QList>
#include <QSerialPort>
#include <QString>

// What differs between the systems the program runs on, behind one small
// interface: each function is written once per platform, in
// platform_unix.cpp and platform_windows.cpp (CMake builds the one that
// fits).
namespace ringlatch::platform {

// A device name as the user, the command line or the settings give it, in
// the one form the program keeps and compares: trimmed; on Unix a bare name
// is the one in /dev ("ttyUSB0" is "/dev/ttyUSB0"); on Windows COM names are
// upper-case and without the device namespace ("com4" and "\\.\COM4" are
// "COM4").
QString normalDeviceName(const QString &name);

// Where each listed port sits on the USB bus, by device name, where the
// system says so (see PortInfo::location).
QHash<QString, QString> portLocations();

// The system's port list, made by list(), or the last one where nothing it
// is made from has changed since.
QList<PortInfo> cachedListing(QList<PortInfo> (*list)());

// Whether a device that was open is still there: its node exists (Unix), or
// the system lists it (Windows).
bool deviceExists(const QString &device, const QList<PortInfo> &listed);

// What a failed open of the node means for the user, from Qt's class of the
// port's error and, where that is ambiguous, from the node itself.
PortErrorKind openErrorKind(const QString &node, const QSerialPort &port);

// Whether the port's refusal to set DTR or RTS means it has no modem lines
// (a pseudo-terminal, a driver without them), which is no error.
bool lacksModemControl(const QSerialPort &port);

// Whether an error of an open, working port can mean that its device went
// away (an adapter pulled out).
bool meansGone(QSerialPort::SerialPortError error);

// Whether the open port's line has hung up, its device gone; where the
// system cannot tell, true (the error itself says it).
bool lineHungUp(const QSerialPort &port);

// Whether the error came from another program reading the same port, which
// leaves this one working.
bool anotherReader(QSerialPort::SerialPortError error, const QSerialPort &port);

// Reads into the port's buffer what the system has received for it and the
// event loop has not read yet, where the system holds such bytes apart.
void pullWaiting(QSerialPort &port);

// How the user starts the program on this platform: "Ringlatch_1.exe" on
// Windows, "ringlatch" elsewhere.
QString programCommand();

// The user's login name, for the advice about the dialout group.
QString loginName();

} // namespace ringlatch::platform
