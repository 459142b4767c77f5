#pragma once

#include "command_line/options.h"
#include "device_link/remembered_port.h"

#include <QList>
#include <QStringList>

namespace ringlatch {

// The lines of --list-ports: per port its device, description, VID:PID and
// serial number, tab-separated, "-" where unknown; "*" after the port that is
// COM1.
QStringList portListLines(const QList<PortInfo> &ports, const QString &com1);
// What --remember-port prints about what it kept.
QString rememberedLine(const RememberedPort &port);

// Runs a command-line mode (everything but the window) and returns the exit
// code. Needs a QCoreApplication; loads no GUI.
int runCommandLine(const Invocation &invocation, const Options &options);

// The modes, each printing what the user sees. Without a device, --store
// and --read-out use the remembered adapter or the platform's COM1.
int listPorts();
int rememberPort(const QString &device);
int forgetPort();
int storeNumber(const QString &device, const QString &number);
int readOut(const QString &device, int listenMs);

} // namespace ringlatch
