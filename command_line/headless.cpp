/*
 * Runs the command-line modes. runCommandLine switches on the parsed Invocation mode and calls one
 * function per mode. Each of these builds its own DeviceLink, does its single task, prints lines
 * to the output or error stream and returns one of the kExit codes. --store and --read-out open
 * the port first and print any port failure through the link's report lines. --store refuses a bad
 * number before it builds any link, and the window mode is left to the caller.
 */
#include "command_line/headless.h"

#include "command_line/console.h"
#include "device_link/device_link.h"
#include "device_link/messages.h"
#include "device_link/number_rule.h"
#include "device_link/one_line.h"

namespace ringlatch {

namespace {

// Prints every line of the link's report on the error stream, so a port failure reads the same in
// every mode.
void reportPortError(const DeviceLink &link, const PortStatus &failure)
{
    for (const QString &line : link.report(failure))
        printErrorLine(line);
}

// Trims the text and gives "-" for empty or whitespace-only text, so no tab-separated column is
// ever blank.
QString orDash(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text.trimmed();
}

} // namespace

// An empty com1 marks no port. For example, with com1 "/dev/ttyUSB0", only the line for that
// device gets a trailing tab and "*".
QStringList portListLines(const QList<PortInfo> &ports, const QString &com1)
{
    // With no ports, a single message line replaces the table.
    if (ports.isEmpty())
        return {QStringLiteral("Nema serijskih portova")};
    QStringList lines;
    for (const PortInfo &port : ports) {
        QString line = port.device + u'\t' + orDash(oneLine(port.description)) + u'\t' +
                       orDash(usbIds(port)) + u'\t' + orDash(oneLine(port.serialNumber));
        if (port.device == com1)
            line += QStringLiteral("\t*");
        lines.append(line);
    }
    return lines;
}

QString rememberedLine(const RememberedPort &port)
{
    // The details go in parentheses only when portDetails returns something.
    const QString details = portDetails(port);
    QString line = QStringLiteral("Zapamceno: COM1 je %1").arg(port.device);
    if (!details.isEmpty())
        line += QStringLiteral(" (%1)").arg(details);
    return line;
}

int listPorts()
{
    const DeviceLink link;
    // Where the remembered adapter is not plugged in, no port is COM1, not
    // even another device under its name.
    const Com1 com1 = link.decide();
    for (const QString &line :
         portListLines(link.ports(), com1.openable() ? com1.device : QString()))
        printLine(line);
    return kExitOk;
}

int rememberPort(const QString &device)
{
    DeviceLink link;
    // remember() also makes the device COM1, but this link ends with the function, so only the
    // saved settings matter here.
    const bool kept = link.remember(device);
    // The saved settings could not be written, so the mode fails with exit code 1 and names where
    // they are kept.
    if (!kept) {
        printErrorLine(notKeptLine(link.memoryLocation()));
        return kExitFailed;
    }
    printLine(rememberedLine(link.remembered()));
    return kExitOk;
}

int forgetPort()
{
    DeviceLink link;
    if (!link.forget()) {
        printErrorLine(QStringLiteral("Zapamceni port ne moze da se zaboravi: %1 nije upisiv")
                           .arg(link.memoryLocation()));
        return kExitFailed;
    }
    // decide() runs after the forget, so the line names the device that is COM1 from now on.
    printLine(
        QStringLiteral("Zaboravljen je zapamceni port; COM1 je %1").arg(link.decide().device));
    return kExitOk;
}

// The exit code is 64 for a number that may not be sent, 2 when the port fails to open or fails
// during the store, 1 when the device does not acknowledge and 0 when it does.
int storeNumber(const QString &device, const QString &number)
{
    // Refused before the port is touched: nothing reaches the device.
    if (const auto problem = numberProblem(number)) {
        printErrorLine(*problem);
        return kExitUsage;
    }
    DeviceLink link(device);
    if (const PortStatus opened = link.open(); !opened.ok()) {
        reportPortError(link, opened);
        printLine(QString::fromLatin1(kNotStoredMessage));
        return kExitPortError;
    }
    // Runs an event loop until the link emits the store's outcome.
    const StoreResult result = link.storeAndWait(number);
    switch (result.outcome) {
    case StoreResult::Outcome::Acknowledged:
        printLine(QString::fromLatin1(kStoredMessage));
        return kExitOk;
    case StoreResult::Outcome::NotAcknowledged:
        printLine(QString::fromLatin1(kNotStoredMessage));
        // A script's log tells a silent device from one that answered wrongly.
        if (result.silent())
            printErrorLine(QString::fromLatin1(kNoAnswerMessage));
        return kExitFailed;
    case StoreResult::Outcome::PortFailed:
        // Leaves the switch for the shared port-failure tail below.
        break;
    }
    // As the window does: the port's error, then that the store failed.
    reportPortError(link, result.failure);
    printLine(QString::fromLatin1(kNotStoredMessage));
    return kExitPortError;
}

// Listens for listenMs, writes whatever arrived to the output, then gives exit code 2 for a port
// failure, 1 when the write failed, and 0 otherwise.
int readOut(const QString &device, int listenMs)
{
    DeviceLink link(device);
    if (const PortStatus opened = link.open(); !opened.ok()) {
        reportPortError(link, opened);
        return kExitPortError;
    }
    const Listened listened = link.listen(listenMs);
    // What arrived before a failure is not lost: it goes out first.
    const bool written = writeBinaryOut(listened.bytes);
    if (!listened.failure.ok()) {
        reportPortError(link, listened.failure);
        return kExitPortError;
    }
    return written ? kExitOk : kExitFailed;
}

int runCommandLine(const Invocation &invocation, const Options &options)
{
    using Mode = Invocation::Mode;
    switch (invocation.mode) {
    case Mode::Help: {
        QString help = options.helpText();
        // The help text loses its final newline before it is printed as a line.
        if (help.endsWith(u'\n'))
            help.chop(1);
        printLine(help);
        return kExitOk;
    }
    case Mode::Version:
        printLine(QString::fromLatin1(kVersionLine));
        return kExitOk;
    case Mode::ListPorts:
        return listPorts();
    case Mode::RememberPort:
        return rememberPort(invocation.device);
    case Mode::ForgetPort:
        return forgetPort();
    case Mode::Store:
        return storeNumber(invocation.device, invocation.number);
    case Mode::ReadOut:
        return readOut(invocation.device, invocation.listenMs);
    case Mode::UsageError:
        printErrorLine(invocation.problem);
        printErrorLine(QStringLiteral("Pomoc: --help"));
        return kExitUsage;
    // The window is not a command-line mode, so asking this function to run it gives the usage
    // exit code.
    case Mode::Window:
        break;
    }
    return kExitUsage;
}

} // namespace ringlatch
