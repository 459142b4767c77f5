#pragma once

#include "device_link/port_listing.h"

#include <QHash>
#include <QList>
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

} // namespace ringlatch::platform
