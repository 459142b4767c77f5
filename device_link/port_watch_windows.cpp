#include "device_link/port_watch.h"

#include <QTimer>
// windows.h first: dbt.h uses what it defines.
// clang-format off
#include <qt_windows.h>
#include <dbt.h>
// clang-format on

namespace ringlatch {

namespace {

// The device interface class of serial ports.
constexpr GUID kComPortInterface = {
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

constexpr wchar_t kWindowClass[] = L"RinglatchPortWatch";

// Windows tells every top-level window of a port arriving or leaving
// (WM_DEVICECHANGE, DBT_DEVICEARRIVAL for a port, DBT_DEVNODES_CHANGED for
// any device), and a window registered for the serial port interface of its
// interfaces too. The watch keeps a hidden window for that while it runs: it
// is woken only when a device comes or goes. A program letting go of a port
// it held is told nobody, so while the port is held the watch also looks
// once a second. Under Wine the system sends no such message for a port
// mapped to a path (the tests broadcast one, as Windows does).
class DeviceNotificationWatch final : public PortWatch {
public:
    DeviceNotificationWatch()
    {
        settle_.setSingleShot(true);
        settle_.setInterval(kPortSettleTime);
        connect(&settle_, &QTimer::timeout, this, &DeviceNotificationWatch::look);
        held_.setInterval(1000);
        connect(&held_, &QTimer::timeout, this, &DeviceNotificationWatch::look);
    }
    ~DeviceNotificationWatch() override { stop(); }

    void start(const QString &, bool held) override
    {
        stop();
        registerClass();
        window_ = ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
        if (window_ != nullptr) {
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = kComPortInterface;
            notification_ =
                ::RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
        if (held)
            held_.start();
    }

    void stop() override
    {
        settle_.stop();
        held_.stop();
        if (notification_ != nullptr)
            ::UnregisterDeviceNotification(notification_);
        notification_ = nullptr;
        if (window_ != nullptr)
            ::DestroyWindow(window_);
        window_ = nullptr;
    }

    bool active() const override { return window_ != nullptr || held_.isActive(); }
    quint64 wakeUps() const override { return wakeUps_; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DEVICECHANGE) {
            auto *watch = reinterpret_cast<DeviceNotificationWatch *>(
                ::GetWindowLongPtrW(window, GWLP_USERDATA));
            if (watch != nullptr && !watch->settle_.isActive())
                watch->settle_.start();
            return TRUE;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    static void registerClass()
    {
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = windowProc;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kWindowClass;
            return ::RegisterClassW(&windowClass) != 0;
        }();
        Q_UNUSED(registered);
    }

    void look()
    {
        ++wakeUps_;
        emit changed();
    }

    HWND window_ = nullptr;
    HDEVNOTIFY notification_ = nullptr;
    QTimer settle_;
    QTimer held_;
    quint64 wakeUps_ = 0;
};

} // namespace

std::unique_ptr<PortWatch> systemPortWatch()
{
    return std::make_unique<DeviceNotificationWatch>();
}

} // namespace ringlatch
