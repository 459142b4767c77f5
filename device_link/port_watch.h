#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace ringlatch {

// Tells the device link when a closed COM1 may now open: a port arrived or
// left, or a program let go of the port it held. It opens nothing itself.
// While nothing changes it costs nothing: it wakes on the system's own
// notifications, not on a timer, wherever the system has them.
class PortWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Watches for serial ports arriving and leaving, the device's name among
    // them; for a port held by another program (held), also for that program
    // letting go of it.
    virtual void start(const QString &device, bool held) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
    // Forgets what the device link has just caused itself: a look opens the
    // port, which touches its node and lock files.
    virtual void settle() {}
    // How many times the system woke the watch since it was made.
    virtual quint64 wakeUps() const { return 0; }

signals:
    // Something changed that may let COM1 open; look now.
    void changed();
};

// A port arrives in steps (its node, then udev's record, its links): the
// watch tells of a change this long after the first sign of it, so that one
// look sees the port whole.
inline constexpr std::chrono::milliseconds kPortSettleTime{150};

// The system's own watch: inotify on Linux, the device notifications on
// Windows, a look once a second where the system offers neither.
std::unique_ptr<PortWatch> systemPortWatch();

} // namespace ringlatch
