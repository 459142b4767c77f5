#include "device_link/remembered_port.h"

#include <QFileInfo>
#include <algorithm>

namespace ringlatch {

namespace {

bool sameIds(const RememberedPort &remembered, const PortInfo &port)
{
    return port.hasUsbIds && port.vendorId == remembered.vendorId &&
           port.productId == remembered.productId &&
           (remembered.serialNumber.isEmpty() || port.serialNumber == remembered.serialNumber);
}

// "FT232R USB UART, 0403:6001", or the name alone where nothing else is known.
QString detailsOr(const PortInfo &port, const QString &otherwise)
{
    const QString details = portDetails(port);
    return details.isEmpty() ? otherwise : details;
}

} // namespace

RememberedPort RememberedPort::of(const QString &device, const QList<PortInfo> &ports)
{
    RememberedPort remembered;
    remembered.device = device;
    const PortInfo *listed = listedAs(ports, device);
    // A link to a listed port (/dev/serial/by-id/..., one of the user's own)
    // is that port, kept under the name the system lists.
    if (const QString node = QFileInfo(device).canonicalFilePath(); !listed && !node.isEmpty()) {
        const auto same = std::find_if(ports.cbegin(), ports.cend(), [&](const PortInfo &port) {
            return QFileInfo(port.device).canonicalFilePath() == node;
        });
        listed = same == ports.cend() ? nullptr : &*same;
    }
    if (listed != nullptr)
        static_cast<PortInfo &>(remembered) = *listed;
    return remembered;
}

FoundPort findAgain(const RememberedPort &remembered, const QList<PortInfo> &ports)
{
    using How = FoundPort::How;
    // A port without USB IDs (built-in, Bluetooth, typed by the user) has
    // only its name.
    if (!remembered.hasUsbIds)
        return {remembered.device, How::ByName, {}, {}};
    QList<PortInfo> matching;
    std::copy_if(ports.cbegin(), ports.cend(), std::back_inserter(matching),
                 [&](const PortInfo &port) { return sameIds(remembered, port); });
    if (matching.size() == 1) {
        const QString &device = matching.constFirst().device;
        return {device, device == remembered.device ? How::SameName : How::SameIds, {}, {}};
    }
    if (matching.size() > 1) {
        // Alike to the system (no serial numbers, or cheap copies that all
        // carry one): the one in the same USB socket, where that is known.
        // The name says nothing on Linux, where adapters are numbered in
        // the order they were plugged in.
        if (!remembered.location.isEmpty()) {
            for (const PortInfo &port : std::as_const(matching)) {
                if (port.location == remembered.location)
                    return {port.device, How::SameSocket, {}, {}};
            }
        }
        QStringList alike;
        for (const PortInfo &port : std::as_const(matching))
            alike.append(port.device);
        return {{}, How::Alike, {}, alike};
    }
    FoundPort away{{}, How::Away, {}, {}};
    if (const PortInfo *stranger = listedAs(ports, remembered.device))
        away.stranger = *stranger;
    return away;
}

QString notFoundReason(const RememberedPort &remembered, const FoundPort &found)
{
    const QString adapter =
        QStringLiteral("Zapamceni adapter (%1)").arg(detailsOr(remembered, remembered.device));
    if (found.how == FoundPort::How::Alike)
        return QStringLiteral("%1 ne moze da se razlikuje od drugih istog modela: %2")
            .arg(adapter, found.alike.join(QStringLiteral(", ")));
    if (!found.stranger.device.isEmpty())
        return QStringLiteral("%1 nije prikljucen; %2 je sada drugi uredjaj (%3)")
            .arg(adapter, found.stranger.device,
                 detailsOr(found.stranger, QStringLiteral("bez USB oznaka")));
    return QStringLiteral("%1 nije prikljucen (bio je %2)").arg(adapter, remembered.device);
}

bool acceptableDeviceName(const QString &device)
{
    constexpr qsizetype kLongestName = 4096;
    if (device.trimmed().isEmpty() || device.size() > kLongestName)
        return false;
    return std::none_of(device.cbegin(), device.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

} // namespace ringlatch
