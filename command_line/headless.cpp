#include "command_line/headless.h"

#include "command_line/console.h"
#include "device_link/device_link.h"
#include "device_link/messages.h"
#include "device_link/number_rule.h"

#include <QEventLoop>
#include <QTimer>

namespace ringlatch {

namespace {

void reportPortError(const DeviceLink &link, const PortStatus &failure)
{
    for (const QString &line : link.report(failure))
        printErrorLine(line);
}

QString orDash(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text.trimmed();
}

StoreResult storeAndWait(DeviceLink &link, const QString &number)
{
    StoreResult result;
    bool done = false;
    QEventLoop loop;
    QObject::connect(&link, &DeviceLink::stored, &loop, [&](const StoreResult &outcome) {
        result = outcome;
        done = true;
        loop.quit();
    });
    link.store(number);
    if (!done)
        loop.exec();
    return result;
}

} // namespace

int listPorts()
{
    const QList<PortInfo> ports = systemPorts();
    if (ports.isEmpty())
        printLine(QStringLiteral("Nema serijskih portova"));
    for (const PortInfo &port : ports) {
        QString line =
            port.device + u'\t' + orDash(port.description) + u'\t' + orDash(port.manufacturer);
        if (port.hasUsbIds)
            line += QStringLiteral("\t%1:%2")
                        .arg(port.vendorId, 4, 16, QLatin1Char('0'))
                        .arg(port.productId, 4, 16, QLatin1Char('0'));
        printLine(line);
    }
    return kExitOk;
}

int storeNumber(const QString &device, const QString &number)
{
    // Refused before the port is touched: nothing reaches the device.
    if (const auto problem = numberProblem(number)) {
        printErrorLine(*problem);
        return kExitUsage;
    }
    DeviceLink link(device);
    PortStatus failure = link.open();
    const StoreResult result = failure.ok() ? storeAndWait(link, number) : StoreResult{};
    if (failure.ok() && result.acknowledged()) {
        printLine(QString::fromLatin1(kStoredMessage));
        return kExitOk;
    }
    if (failure.ok() && result.outcome == StoreResult::Outcome::PortFailed)
        failure = result.failure();
    // As the window does: the port's error, then that the store failed.
    if (!failure.ok())
        reportPortError(link, failure);
    printLine(QString::fromLatin1(kNotStoredMessage));
    // A script's log tells a silent device from one that answered wrongly.
    if (failure.ok() && result.silent())
        printErrorLine(QString::fromLatin1(kNoAnswerMessage));
    return failure.ok() ? kExitFailed : kExitPortError;
}

int readOut(const QString &device, int listenMs)
{
    DeviceLink link(device);
    if (const PortStatus opened = link.open(); !opened.ok()) {
        reportPortError(link, opened);
        return kExitPortError;
    }
    QByteArray collected;
    PortStatus failure;
    QEventLoop loop;
    const auto takeAll = [&] {
        const ReadOutResult read = link.readOut();
        if (read.ok())
            collected += toLine(read.text);
    };
    QObject::connect(&link, &DeviceLink::readyRead, &loop, takeAll);
    QObject::connect(&link, &DeviceLink::failed, &loop, [&](const PortStatus &failed) {
        failure = failed;
        loop.quit();
    });
    QTimer::singleShot(listenMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    if (failure.ok())
        takeAll();

    // What arrived before a failure is not lost: it goes out first.
    const bool written = writeBinaryOut(collected);
    if (!failure.ok()) {
        reportPortError(link, failure);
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
    case Mode::Store:
        return storeNumber(invocation.device, invocation.number);
    case Mode::ReadOut:
        return readOut(invocation.device, invocation.listenMs);
    case Mode::UsageError:
        printErrorLine(invocation.problem);
        printErrorLine(QStringLiteral("Pomoc: --help"));
        return kExitUsage;
    case Mode::Window:
        break;
    }
    return kExitUsage;
}

} // namespace ringlatch
