#include "sim_device.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTest>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Linux's struct termios2, which TCGETS2 fills; its header <asm/termbits.h>
// cannot be included together with <termios.h>.
struct termios2 {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};

SimDevice::SimDevice(QString linkPath, QObject *parent)
    : QObject(parent), line_(std::move(linkPath))
{
    // Opens and closes of the node are seen by inotify, from outside the program.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0)
        ::inotify_add_watch(inotify_, QFile::encodeName(line_.slavePath()).constData(),
                            IN_OPEN | IN_CLOSE);
    notifier_ = new QSocketNotifier(line_.master(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SimDevice::onReadable);
}

SimDevice::~SimDevice()
{
    vanish();
}

void SimDevice::setAnswer(const QByteArray &answer, int delayMs)
{
    answer_ = answer;
    answerDelayMs_ = delayMs;
}

void SimDevice::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (line_.isOpen() && done < bytes.size()) {
        const ssize_t n = ::write(line_.master(), bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            sent_.append(bytes.constData() + done, n);
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            // The program reads as it runs its event loop; let it.
            QTest::qWait(1);
        } else {
            break;
        }
    }
}

bool SimDevice::waitUntilQueued(int n, int timeoutMs) const
{
    // The kernel moves written bytes to the other end in the background.
    for (int waited = 0; waited <= timeoutMs; ++waited) {
        int queued = 0;
        if (line_.isOpen() && ::ioctl(line_.slave(), FIONREAD, &queued) == 0 && queued >= n)
            return true;
        ::usleep(1000);
    }
    return false;
}

QByteArray SimDevice::takeReceived()
{
    return std::exchange(received_, {});
}

bool SimDevice::waitForReceived(qsizetype n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return received_.size() >= n; }, timeoutMs);
}

termios SimDevice::lineSettings() const
{
    termios t{};
    ::tcgetattr(line_.slave(), &t);
    return t;
}

unsigned SimDevice::baudRate() const
{
    termios2 t{};
    return ::ioctl(line_.slave(), TCGETS2, &t) == 0 ? t.c_ospeed : 0;
}

QString SimDevice::nodeEvents()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = inotify_ < 0 ? -1 : ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const char *word = (event->mask & IN_OPEN)    ? "open"
                               : (event->mask & IN_CLOSE) ? "close"
                                                          : nullptr;
            if (word)
                nodeEvents_ +=
                    (nodeEvents_.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1String(word);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return nodeEvents_;
}

void SimDevice::vanish()
{
    (void)nodeEvents(); // what happened until now is kept
    if (inotify_ >= 0) {
        ::close(inotify_);
        inotify_ = -1;
    }
    if (!line_.isOpen())
        return;
    delete notifier_;
    notifier_ = nullptr;
    line_.close();
}

void SimDevice::onReadable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(line_.master(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        // A request begins with its letter; each one is answered once.
        const bool newRequest = buffer[0] == 'd';
        received_.append(buffer, n);
        emit bytesReceived(QByteArray(buffer, n));
        if (newRequest) {
            ++requests_;
            if (!answer_.isEmpty()) {
                // Each byte's time is fixed from the request on, so a late
                // event loop sends overdue bytes together, never further apart.
                for (qsizetype i = 0; i < answer_.size(); ++i) {
                    const QByteArray byte = answer_.mid(i, 1);
                    QTimer::singleShot(answerDelayMs_ + int(i * 25 / 6), Qt::PreciseTimer, this,
                                       [this, byte] { send(byte); });
                }
            }
        }
    }
}
