/*
 * Keeps the COM1 adapter in the user's native QSettings store under one group, and reads it back
 * only when the record is whole and well formed. save clears the group before writing, so keys it
 * leaves out, such as an empty description or absent USB IDs, do not linger from an earlier
 * choice. forget only clears the group. Both report through written, which syncs and then checks
 * the store. load returns an empty port for an unreadable store, an unacceptable device name, or
 * an unpaired or malformed USB ID.
 */
#include "device_link/port_memory.h"

#include "device_link/one_line.h"
#include "device_link/platform.h"

#include <QSettings>

namespace ringlatch {

namespace {

// Every key lies under kGroup, so removing that one group clears them all at once.
const QString kGroup = QStringLiteral("COM1");
const QString kDevice = QStringLiteral("COM1/device");
const QString kDescription = QStringLiteral("COM1/description");
const QString kVendorId = QStringLiteral("COM1/vendorId");
const QString kProductId = QStringLiteral("COM1/productId");
const QString kSerialNumber = QStringLiteral("COM1/serialNumber");
const QString kLocation = QStringLiteral("COM1/location");

QSettings settings()
{
    return {QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane"),
            QStringLiteral("Ringlatch_1")};
}

// A text as kept; anything else (a list, a number, another type) is nonsense.
QString readText(const QSettings &kept, const QString &key)
{
    const QVariant value = kept.value(key);
    // A value of any other type, such as a number, reads as empty text.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A USB ID as kept: four hexadecimal digits.
bool readId(const QSettings &kept, const QString &key, quint16 *id)
{
    const QString text = readText(kept, key);
    // The length check comes first: "1A86" passes, but "A86" or "01A86" fails even though toUInt
    // would parse it.
    if (text.size() != 4)
        return false;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    *id = static_cast<quint16>(value);
    // On false, *id may already hold a partial value; load then discards the whole port.
    return ok;
}

bool written(QSettings &kept)
{
    // Write errors surface in status only after sync has flushed the changes.
    kept.sync();
    return kept.isWritable() && kept.status() == QSettings::NoError;
}

} // namespace

RememberedPort PortMemory::load() const
{
    const QSettings kept = settings();
    if (kept.status() != QSettings::NoError)
        return {};
    RememberedPort port;
    port.device = readText(kept, kDevice);
    if (!acceptableDeviceName(port.device))
        return {};
    // Kept by an older version, or edited by hand: compared as the program
    // names devices now.
    port.device = platform::normalDeviceName(port.device);
    const bool hasVendor = kept.contains(kVendorId);
    // A vendor ID kept without a product ID, or the reverse, marks a half-written record.
    if (hasVendor != kept.contains(kProductId))
        return {};
    if (hasVendor) {
        if (!readId(kept, kVendorId, &port.vendorId) || !readId(kept, kProductId, &port.productId))
            return {};
        port.hasUsbIds = true;
    }
    // Only the description is put on one line; the serial number and location are kept as read.
    port.description = oneLine(readText(kept, kDescription));
    port.serialNumber = readText(kept, kSerialNumber);
    port.location = readText(kept, kLocation);
    return port;
}

bool PortMemory::save(const RememberedPort &port) const
{
    QSettings kept = settings();
    // Removing the group first makes the saved record replace the old one rather than merge with
    // it.
    kept.remove(kGroup);
    kept.setValue(kDevice, port.device);
    if (!port.description.isEmpty())
        kept.setValue(kDescription, port.description);
    if (port.hasUsbIds) {
        kept.setValue(kVendorId, usbId(port.vendorId));
        kept.setValue(kProductId, usbId(port.productId));
    }
    if (!port.serialNumber.isEmpty())
        kept.setValue(kSerialNumber, port.serialNumber);
    if (!port.location.isEmpty())
        kept.setValue(kLocation, port.location);
    return written(kept);
}

bool PortMemory::forget() const
{
    QSettings kept = settings();
    kept.remove(kGroup);
    return written(kept);
}

QString PortMemory::location() const
{
    return settings().fileName();
}

QString notKeptLine(const QString &location)
{
    return QStringLiteral("Izbor porta vazi samo do zatvaranja programa: nije mogao da se "
                          "sacuva u %1")
        .arg(location);
}

} // namespace ringlatch
