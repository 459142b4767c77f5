#include "device_link/remembered_port.h"

#include <algorithm>

namespace ringlatch {

namespace {

bool sameIds(const RememberedPort &remembered, const PortInfo &port)
{
    return port.hasUsbIds && port.vendorId == remembered.vendorId &&
           port.productId == remembered.productId &&
           (remembered.serialNumber.isEmpty() || port.serialNumber == remembered.serialNumber);
}

} // namespace

RememberedPort RememberedPort::of(const QString &device, const QList<PortInfo> &ports)
{
    RememberedPort remembered;
    const auto listed = std::find_if(ports.cbegin(), ports.cend(),
                                     [&](const PortInfo &port) { return port.device == device; });
    if (listed != ports.cend())
        static_cast<PortInfo &>(remembered) = *listed;
    remembered.device = device;
    return remembered;
}

FoundPort findAgain(const RememberedPort &remembered, const QList<PortInfo> &ports)
{
    using How = FoundPort::How;
    // A port without USB IDs (built-in, Bluetooth, typed by the user) has
    // only its name.
    if (!remembered.hasUsbIds)
        return {remembered.device, How::AsRemembered};
    for (const PortInfo &port : ports) {
        if (port.device == remembered.device && sameIds(remembered, port))
            return {port.device, How::SameName};
    }
    QString only;
    int matching = 0;
    for (const PortInfo &port : ports) {
        if (sameIds(remembered, port)) {
            only = port.device;
            ++matching;
        }
    }
    if (matching == 1)
        return {only, How::SameIds};
    return {remembered.device, How::AsRemembered};
}

QString usbId(quint16 id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

QString usbIds(const PortInfo &port)
{
    if (!port.hasUsbIds)
        return {};
    return usbId(port.vendorId) + u':' + usbId(port.productId);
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
