#include "device_link/port_report.h"

#include "device_link/messages.h"
#include "device_link/one_line.h"

namespace ringlatch {

namespace {

QString listed(const PortInfo &port)
{
    const QString description = oneLine(port.description);
    return description.isEmpty() ? port.device
                                 : QStringLiteral("%1 (%2)").arg(port.device, description);
}

} // namespace

QStringList adviceLines(PortErrorKind kind, const QList<PortInfo> &ports,
                        const QString &failedDevice, const QString &program, const QString &user,
                        const QString &lockFile)
{
    switch (kind) {
    case PortErrorKind::Missing:
    case PortErrorKind::AdapterAway: {
        if (ports.isEmpty())
            return {QStringLiteral("Racunar nema nijedan serijski port. Da li je adapter "
                                   "prikljucen?")};
        QStringList names;
        QString other;
        for (const PortInfo &port : ports) {
            names.append(listed(port));
            if (other.isEmpty() && port.device != failedDevice)
                other = port.device;
        }
        QStringList lines{QStringLiteral("Pronadjeni portovi: ") +
                          names.join(QStringLiteral(", "))};
        // Only the failed port listed: there is nothing else to choose.
        if (!other.isEmpty())
            lines.append(
                QStringLiteral("Drugi port se bira ovako: %1 --port %2").arg(program, other));
        return lines;
    }
    case PortErrorKind::NoPermission:
        return {QStringLiteral("Nemate pravo pristupa portu. Dodajte korisnika u grupu dialout "
                               "(adduser %1 dialout) i ponovo se prijavite.")
                    .arg(user)};
    case PortErrorKind::Held:
        return {QStringLiteral("Port koristi drugi program.")};
    case PortErrorKind::HeldNamed:
        // The reason names the program; its PID may since belong to another.
        if (lockFile.isEmpty())
            break;
        return {QStringLiteral("Ako taj program ne koristi port, obrisite %1.").arg(lockFile)};
    case PortErrorKind::LockUnreadable:
        // Left behind by another user, or by root; only root can remove it.
        return {QStringLiteral("Ako nijedan program ne koristi port, neka je administrator "
                               "obrise: sudo rm %1")
                    .arg(lockFile)};
    case PortErrorKind::LockStale:
        // Its program has ended, but the file is not the user's to remove.
        return {QStringLiteral("Nijedan program ne koristi port; neka administrator obrise tu "
                               "datoteku: sudo rm %1")
                    .arg(lockFile)};
    case PortErrorKind::Gone: // the reason says it: "uredjaj je iskljucen"
    case PortErrorKind::Stalled:
    case PortErrorKind::Other:
    case PortErrorKind::None:
        break;
    }
    return {};
}

QString reasonLine(const PortStatus &failure)
{
    // COM1 may be any device (a USB adapter given for one run), so every
    // reason the user sees names the device it is about.
    return failure.device.isEmpty() ? failure.reason
                                    : QStringLiteral("%1: %2").arg(failure.device, failure.reason);
}

QStringList portErrorLines(const PortStatus &failure, const QStringList &advice)
{
    return QStringList{QString::fromLatin1(kPortErrorMessage), reasonLine(failure)} + advice;
}

} // namespace ringlatch
