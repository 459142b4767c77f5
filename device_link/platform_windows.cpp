#include "device_link/platform.h"

#include <QProcessEnvironment>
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

namespace {

// The Windows error codes Qt has no class for, which it reports as their
// system text (Qt's unknown error).
constexpr int kErrorInvalidFunction = 1;
constexpr int kErrorNotSupported = 50;

bool reported(const QSerialPort &port, int code)
{
    return port.errorString() == qt_error_string(code);
}

} // namespace

PortErrorKind openErrorKind(const QString &, const QSerialPort &port)
{
    const QSerialPort::SerialPortError error = port.error();
    if (error == QSerialPort::DeviceNotFoundError)
        return PortErrorKind::Missing;
    // Wine opens a port that is mapped to a path with nothing at it with
    // ERROR_INVALID_FUNCTION, which Qt has no class for (seen under Wine 10
    // with COM1 mapped to a pseudo-terminal's link that was not there).
    if (error == QSerialPort::UnknownError && reported(port, kErrorInvalidFunction))
        return PortErrorKind::Missing;
    // Windows opens a port exclusively: access denied means that another
    // program has it open.
    if (error == QSerialPort::PermissionError)
        return PortErrorKind::Held;
    return PortErrorKind::Other;
}

bool lacksModemControl(const QSerialPort &port)
{
    // A driver without modem lines answers ERROR_INVALID_PARAMETER (Qt's
    // unsupported operation), ERROR_INVALID_FUNCTION or ERROR_NOT_SUPPORTED.
    return port.error() == QSerialPort::UnsupportedOperationError ||
           reported(port, kErrorInvalidFunction) || reported(port, kErrorNotSupported);
}

bool meansGone(QSerialPort::SerialPortError error)
{
    // Qt files what a driver reports for a pulled adapter under several
    // classes. USB serial drivers answer a pending wait, a read or a write on
    // a removed device with ERROR_ACCESS_DENIED (Qt's permission error),
    // ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED or ERROR_OPERATION_ABORTED (its
    // resource error), or ERROR_GEN_FAILURE or ERROR_DEVICE_NOT_CONNECTED,
    // which Qt has no class for (unknown error). Under Wine 10 (checked with a
    // port whose device went away: the pseudo-terminal's far end closed) a
    // read fails with ERROR_BROKEN_PIPE and a write with ERROR_NOT_READY,
    // which Qt files as a read and a write error, and a new wait for line
    // events with ERROR_INVALID_PARAMETER, which Qt calls an unsupported
    // operation. None of these comes from a port that works (settings a port
    // may refuse are set when it is opened, which reports their errors
    // itself).
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::UnknownError:
    case QSerialPort::UnsupportedOperationError:
        return true;
    default:
        return false;
    }
}

bool lineHungUp(const QSerialPort &)
{
    return true; // not known; the error itself says it
}

bool anotherReader(QSerialPort::SerialPortError, const QSerialPort &)
{
    return false; // Windows opens a port exclusively
}

void pullWaiting(QSerialPort &)
{
    // Windows hands received bytes over only through the event loop.
}

QString programCommand()
{
    return QStringLiteral("Ringlatch_1.exe");
}

QString loginName()
{
    const QString name = QProcessEnvironment::systemEnvironment().value(QStringLiteral("USERNAME"));
    return name.isEmpty() ? QStringLiteral("KORISNIK") : name;
}

} // namespace ringlatch::platform
