#include "device_link/platform.h"

#include <QRegularExpression>

// In this order: windows.h first, and initguid.h before devguid.h, so that the
// device class GUIDs are defined here, not only declared.
// clang-format off
#include <qt_windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

namespace ringlatch::platform {

QString normalDeviceName(const QString &name)
{
    QString device = name.trimmed();
    // The device namespace that COM10 and above need in CreateFile.
    for (const QString &prefix : {QStringLiteral("\\\\.\\"), QStringLiteral("\\\\?\\")}) {
        if (device.startsWith(prefix))
            device.remove(0, prefix.size());
    }
    static const QRegularExpression comName(QStringLiteral("^com([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch com = comName.match(device); com.hasMatch())
        return QStringLiteral("COM") + com.captured(1);
    return device;
}

namespace {

// A registry or device property string, which need not end in a NUL.
QString fromWide(const wchar_t *text, DWORD bytes)
{
    const qsizetype length = static_cast<qsizetype>(bytes / sizeof(wchar_t));
    qsizetype end = 0;
    while (end < length && text[end] != L'\0')
        ++end;
    return QString::fromWCharArray(text, end);
}

} // namespace

QHash<QString, QString> portLocations()
{
    // Each port of the Ports class with its COM name (its "PortName") and
    // where it sits: the first of its location paths
    // ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USBMI(0)").
    QHash<QString, QString> locations;
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return locations;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &info); ++index) {
        const HKEY key =
            ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t name[64] = {};
        DWORD size = sizeof name;
        DWORD type = 0;
        const bool named =
            ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(name),
                               &size) == ERROR_SUCCESS &&
            type == REG_SZ;
        ::RegCloseKey(key);
        if (!named)
            continue;
        wchar_t paths[1024] = {};
        DWORD pathBytes = 0;
        if (!::SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_LOCATION_PATHS, nullptr,
                                                 reinterpret_cast<BYTE *>(paths),
                                                 sizeof paths - sizeof(wchar_t), &pathBytes))
            continue;
        const QString location = fromWide(paths, pathBytes);
        if (!location.isEmpty())
            locations.insert(normalDeviceName(fromWide(name, size)), location);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return locations;
}

QList<PortInfo> cachedListing(QList<PortInfo> (*list)())
{
    return list();
}

bool deviceExists(const QString &device, const QList<PortInfo> &listed)
{
    return listedAs(listed, device) != nullptr;
}

} // namespace ringlatch::platform
