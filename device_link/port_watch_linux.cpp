#include "device_link/port_lock.h"
#include "device_link/port_watch.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace ringlatch {

namespace {

// What a watched path tells of.
enum class Sign {
    Ports,      // /dev: serial ports' nodes come and go (tty*, rfcomm*)
    Name,       // the device's own folder, where that is not /dev: its name
    Udev,       // /dev/serial/... and /run/udev/data: udev has described a port
    NodeClosed, // the held device itself: a program closed it
    Lock,       // a lock folder: the port's lock file went or changed
};

constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE;

// Linux's inotify: the kernel queues an event when a watched folder's entries
// change or the watched node is closed, and the watch wakes only then. A port
// arriving shows as its node in /dev (devtmpfs), then udev's record in
// /run/udev/data and its links in /dev/serial; another program letting go of
// a port shows as the node being closed and its lock file removed.
class InotifyWatch final : public PortWatch {
public:
    InotifyWatch()
    {
        settle_.setSingleShot(true);
        settle_.setInterval(kPortSettleTime);
        connect(&settle_, &QTimer::timeout, this, [this] {
            ++wakeUps_;
            emit changed();
        });
    }
    ~InotifyWatch() override { stop(); }

    void start(const QString &device, bool held) override
    {
        stop();
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return;
        device_ = device;
        held_ = held;
        arm();
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            ++wakeUps_;
            if (drain() && !settle_.isActive())
                settle_.start();
            arm(); // /dev/serial may have been made, the node come back
        });
    }

    void stop() override
    {
        settle_.stop();
        delete notifier_;
        notifier_ = nullptr;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        signs_.clear();
    }

    bool active() const override { return fd_ >= 0; }

    void settle() override
    {
        if (fd_ >= 0)
            (void)drain();
    }

    quint64 wakeUps() const override { return wakeUps_; }

private:
    void add(const QString &path, uint32_t events, Sign sign)
    {
        const int wd = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), events);
        if (wd >= 0)
            signs_.insert(wd, sign);
    }

    // Watches what exists now; adding a watch that is there already changes
    // nothing.
    void arm()
    {
        const QFileInfo device(device_);
        const QString folder = device.absolutePath();
        add(QStringLiteral("/dev"), kFolderEvents, Sign::Ports);
        if (folder != QStringLiteral("/dev"))
            add(folder, kFolderEvents, Sign::Name);
        for (const char *udev :
             {"/dev/serial", "/dev/serial/by-id", "/dev/serial/by-path", "/run/udev/data"})
            add(QString::fromLatin1(udev), kFolderEvents, Sign::Udev);
        if (!held_)
            return;
        // The node the name leads to (a link's target), closed by its holder.
        add(device_, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE, Sign::NodeClosed);
        for (const QString &locks : defaultLockDirectories())
            add(locks, kFolderEvents, Sign::Lock);
    }

    // Reads every event queued; true when one of them can matter.
    bool drain()
    {
        const QString name = QFileInfo(device_).fileName();
        // Named as Qt names it: after the name the port was opened by.
        const QString lock = lockFileName(device_);
        bool matters = false;
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    matters = true;
                    continue;
                }
                const auto sign = signs_.constFind(event->wd);
                if (sign == signs_.constEnd() || (event->mask & IN_IGNORED) != 0)
                    continue;
                const QString entry = event->len > 0 ? QFile::decodeName(event->name) : QString();
                switch (*sign) {
                case Sign::Ports:
                    matters |= entry.startsWith(QStringLiteral("tty")) ||
                               entry.startsWith(QStringLiteral("rfcomm")) ||
                               entry == QStringLiteral("serial") || entry == name;
                    break;
                case Sign::Name:
                    matters |= entry == name;
                    break;
                case Sign::Udev:
                case Sign::NodeClosed:
                    matters = true;
                    break;
                case Sign::Lock:
                    matters |= entry == lock;
                    break;
                }
            }
        }
        return matters;
    }

    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QTimer settle_;
    QString device_;
    bool held_ = false;
    QHash<int, Sign> signs_; // what each watch tells of
    quint64 wakeUps_ = 0;
};

} // namespace

std::unique_ptr<PortWatch> systemPortWatch()
{
    return std::make_unique<InotifyWatch>();
}

} // namespace ringlatch
