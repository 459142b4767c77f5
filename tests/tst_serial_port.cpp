#include "device_link/port_lock.h"
#include "device_link/port_report.h"
#include "device_link/serial_port.h"
#include "lock_name.h"
#include "port_fixtures.h"
#include "sim_device.h"
#include "without_file_override.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ringlatch;
using ringlatch_tests::openOn;

Q_DECLARE_METATYPE(ringlatch::PortErrorKind)

namespace {

// When not 0, the error every request to set or clear modem lines fails
// with. A pseudo-terminal has no modem lines and refuses them only with
// ENOTTY, as a port without modem control does; a UART that has them can
// fail in other ways, which the kernel offers no way to bring about.
std::atomic<int> modemLineError{0};

} // namespace

// Stands in for the C library's ioctl() in this program and in the Qt
// libraries it loads.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list rest;
    va_start(rest, request);
    void *argument = va_arg(rest, void *);
    va_end(rest);
    const int error = modemLineError.load();
    if (error != 0 && (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET)) {
        errno = error;
        return -1;
    }
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}

namespace {


} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    // The device sees 2400 baud, 8 data bits, no parity, one stop bit, even
    // when the last program left the line at something else.
    void lineSettingsSeenByDevice()
    {
        SimDevice device;
        termios other = device.lineSettings();
        cfsetspeed(&other, B9600);
        other.c_cflag |= PARENB | CSTOPB;
        other.c_cflag = (other.c_cflag & ~CSIZE) | CS7;
        QVERIFY(tcsetattr(open(device.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY),
                          TCSANOW, &other) == 0);

        SerialPort port(device.portPath());
        QVERIFY(openOn(port).ok());
        const termios t = device.lineSettings();
        QCOMPARE(cfgetospeed(&t), speed_t(B2400));
        QCOMPARE(cfgetispeed(&t), speed_t(B2400));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));
        QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(0));
        QCOMPARE(t.c_cflag & CRTSCTS, tcflag_t(0));
    }

    void portSelection()
    {
        SimDevice device;
        SerialPort port(device.portPath());
        QVERIFY(!port.setCommPort(2).ok());
        QVERIFY(!port.open().ok()); // no port selected yet
        QVERIFY(openOn(port).ok());
        QVERIFY(!port.setCommPort(1).ok()); // never on an open port
        QVERIFY(!port.setSettings(QStringLiteral("2400,n,9,1")).ok());
    }

    // Received bytes wait in order until a take removes them; a take returns
    // only what had arrived by then.
    void takeEverythingInOrder()
    {
        SimDevice device;
        SerialPort port(device.portPath());
        QVERIFY(openOn(port).ok());
        QCOMPARE(port.take().bytes, QByteArray());

        device.send("abc");
        QSignalSpy ready(&port, &SerialPort::readyRead);
        QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }));
        device.send("def");
        QVERIFY(device.waitUntilQueued(3));
        // Part read by the event loop, part still with the system: one take.
        const Taken first = port.take();
        QVERIFY(first.ok());
        QCOMPARE(first.bytes, QByteArray("abcdef"));

        device.send("ghi");
        QVERIFY(device.waitUntilQueued(3));
        QCOMPARE(port.take().bytes, QByteArray("ghi"));
        QCOMPARE(port.take().bytes, QByteArray());

        QVERIFY(port.transmit("d0641234567").ok());
        QVERIFY(device.waitForReceived(11));
        QCOMPARE(device.received(), QByteArray("d0641234567"));
    }

    void transmitHandsBytesToTheSystemAtOnce()
    {
        // The request must not wait in Qt's buffer for the event loop: the
        // acknowledgement's timing starts from the moment it left.
        SimDevice device;
        SerialPort port(device.portPath());
        QVERIFY(openOn(port).ok());
        QSignalSpy written(&port, &SerialPort::allWritten);
        QVERIFY(port.transmit("d0641234567").ok());
        QCOMPARE(port.bytesToWrite(), 0);
        QVERIFY(device.waitForReceived(11));
        QTRY_COMPARE(written.size(), 1);
        QCOMPARE(device.received(), QByteArray("d0641234567"));
    }

    // Bytes received but not taken survive a reopen and an unplug: the next
    // take after the port is open again returns them first.
    void untakenBytesSurviveAClose()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyS0"));
        auto device = std::make_unique<SimDevice>(link);
        SerialPort port(link);
        QVERIFY(openOn(port).ok());
        device->send("abc");
        QSignalSpy ready(&port, &SerialPort::readyRead);
        QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }));
        port.close();
        QVERIFY(!port.take().ok());
        QVERIFY(port.open().ok());
        device->send("def");
        QVERIFY(device->waitUntilQueued(3));
        QCOMPARE(port.take().bytes, QByteArray("abcdef"));

        QSignalSpy failed(&port, &SerialPort::failed);
        ready.clear();
        device->send("ghi");
        QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }));
        device->vanish();
        QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 2000));
        device = std::make_unique<SimDevice>(link);
        QVERIFY(port.open().ok());
        QCOMPARE(port.take().bytes, QByteArray("ghi"));
    }

    void inputLenLimitsATake()
    {
        SimDevice device;
        SerialPort port(device.portPath());
        QVERIFY(openOn(port).ok());
        port.setInputLen(2);
        device.send("abcde");
        QVERIFY(device.waitUntilQueued(5));
        QCOMPARE(port.take().bytes, QByteArray("ab"));
        port.setInputLen(0);
        QCOMPARE(port.take().bytes, QByteArray("cde"));
    }

    void closedPortOperationsFail()
    {
        SimDevice device;
        SerialPort port(device.portPath());
        QVERIFY(!port.transmit("d1").ok());
        QVERIFY(!port.take().ok());
        QVERIFY(openOn(port).ok());
        port.close();
        QVERIFY(!port.isOpen());
        QVERIFY(!port.take().ok());
        QVERIFY(!reasonLine(port.transmit("d1")).isEmpty());
    }

    void unusableDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<PortErrorKind>("kind");
        QTest::newRow("missing") << QStringLiteral("/dev/ringlatch-no-such-port")
                                 << QStringLiteral("/dev/ringlatch-no-such-port: No such file")
                                 << PortErrorKind::Missing;
        QTest::newRow("not a terminal")
            << QStringLiteral("/dev/null") << QStringLiteral("/dev/null: Inappropriate ioctl")
            << PortErrorKind::Other;
        QTest::newRow("no name") << QString() << QStringLiteral("Nije zadat uredjaj")
                                 << PortErrorKind::Other;
    }
    // The reason names the device, which may be any the user gave for COM1,
    // and the kind says what the user can do about it.
    void unusableDevice()
    {
        QFETCH(QString, device);
        QFETCH(QString, reason);
        QFETCH(PortErrorKind, kind);
        SerialPort port(device);
        const PortStatus s = openOn(port);
        QVERIFY(!s.ok());
        QVERIFY2(reasonLine(s).startsWith(reason), qPrintable(reasonLine(s)));
        QCOMPARE(s.kind, kind);
        QVERIFY(!port.isOpen());
    }

    // A node with nothing behind it fails its open with an input/output
    // error, as /dev/ttyS0 does on a PC without a serial port: the device
    // counts as missing. A pseudo-terminal that is still locked does the same.
    void nothingBehindTheNode()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0);
        const QString node = QString::fromLocal8Bit(::ptsname(master));
        SerialPort port(node);
        const PortStatus s = openOn(port);
        ::close(master);
        QCOMPARE(reasonLine(s), node + QStringLiteral(": Input/output error"));
        QCOMPARE(s.kind, PortErrorKind::Missing);
    }

    // A device node the user may not open: the system's reason, of the kind
    // NoPermission; once the node is open to the user, the retry works.
    void noPermission()
    {
        SimDevice device;
        const QByteArray node = device.slavePath().toLocal8Bit();
        QVERIFY(::chmod(node.constData(), 0) == 0);
        SerialPort port(device.portPath());
        {
            const WithoutFileOverride asUser;
            if (!asUser.works())
                QSKIP("root's file capabilities cannot be dropped here");
            const PortStatus s = openOn(port);
            QCOMPARE(reasonLine(s), device.portPath() + QStringLiteral(": Permission denied"));
            QCOMPARE(s.kind, PortErrorKind::NoPermission);
        }
        QCOMPARE(device.nodeEvents(), QString());
        QVERIFY(::chmod(node.constData(), 0600) == 0);
        QVERIFY(port.open().ok());
    }

    void modemLines_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("none to set (pseudo-terminal, ENOTTY)") << ENOTTY << QString();
        QTest::newRow("driver without modem control (EINVAL)") << EINVAL << QString();
        QTest::newRow("refused by the UART (EIO)") << EIO << QStringLiteral("Input/output error");
        QTest::newRow("not permitted (EPERM)")
            << EPERM << QStringLiteral("Operation not permitted");
    }
    // DTR on and RTS off, or the open fails with the system's reason: on a
    // line left with RTS up the device would never answer. A port that has no
    // modem lines opens as ever.
    void modemLines()
    {
        QFETCH(int, error);
        QFETCH(QString, reason);
        SimDevice device;
        SerialPort port(device.portPath());
        modemLineError = error;
        const PortStatus s = openOn(port);
        modemLineError = 0;
        if (reason.isEmpty()) {
            QVERIFY2(s.ok(), qPrintable(reasonLine(s)));
            QVERIFY(port.isOpen());
            return;
        }
        QCOMPARE(reasonLine(s), device.portPath() + QStringLiteral(": ") + reason);
        QCOMPARE(s.kind, PortErrorKind::Other);
        QVERIFY(!port.isOpen());
        QVERIFY(port.open().ok()); // the retry, once the line behaves
    }

    void noPermissionByAnyName_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::newRow("/dev/pts/N") << false;
        QTest::newRow("pts/N, as --port takes it") << true;
    }
    // A name without a folder is a device in /dev: the advice about the right
    // to open it is the same whichever way the user named it, from any folder.
    void noPermissionByAnyName()
    {
        QFETCH(bool, relative);
        SimDevice device;
        QVERIFY(::chmod(device.slavePath().toLocal8Bit().constData(), 0) == 0);
        const QString name = relative ? device.slavePath().mid(5) : device.slavePath();
        QTemporaryDir elsewhere;
        const QString folder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        SerialPort port(name);
        PortStatus s;
        {
            const WithoutFileOverride asUser;
            QVERIFY(asUser.works());
            s = openOn(port);
        }
        QVERIFY(QDir::setCurrent(folder));
        QCOMPARE(reasonLine(s), name + QStringLiteral(": Permission denied"));
        QCOMPARE(s.kind, PortErrorKind::NoPermission);
    }

    // What the system has received counts as arrived before the take, even
    // where the event loop has not read it yet (right after the open, or
    // right before a request).
    void takeIncludesWhatTheSystemHolds()
    {
        SimDevice device;
        SerialPort port(device.portPath());
        QVERIFY(openOn(port).ok());
        device.send("abc");
        QVERIFY(device.waitUntilQueued(3));
        QCOMPARE(port.take().bytes, QByteArray("abc"));
        QCOMPARE(port.take().bytes, QByteArray());
    }

    // A write that the system refuses because the adapter was pulled, before
    // the event loop has seen it go: the device is gone, reported once, by
    // the write.
    void transmitToAPulledDevice()
    {
        SimDevice device;
        SerialPort port(device.portPath());
        QVERIFY(openOn(port).ok());
        QSignalSpy failed(&port, &SerialPort::failed);
        device.vanish();
        const PortStatus s = port.transmit("d0641234567");
        QCOMPARE(reasonLine(s), device.portPath() + QStringLiteral(": uredjaj je iskljucen"));
        QCOMPARE(s.kind, PortErrorKind::Gone);
        QVERIFY(!port.isOpen());
        QTest::qWait(200);
        QCOMPARE(failed.size(), 0);
    }

    // Another process that reads the same port can take the bytes first; the
    // program's read then finds none (EAGAIN). That is no unplug: the port
    // stays open and reads on, and every byte went to one reader or the other.
    void anotherReaderIsNoUnplug()
    {
        SimDevice device;
        // Opened first, so that its notifier is served before the port's.
        const int other = ::open(device.slavePath().toLocal8Bit().constData(),
                                 O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(other >= 0);
        QByteArray stolen;
        auto notifier = std::make_unique<QSocketNotifier>(other, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
            char buffer[256];
            ssize_t n = 0;
            while ((n = ::read(other, buffer, sizeof buffer)) > 0)
                stolen.append(buffer, n);
        });
        SerialPort port(device.portPath());
        QVERIFY(openOn(port).ok());
        QSignalSpy failed(&port, &SerialPort::failed);
        QByteArray taken;
        QObject::connect(&port, &SerialPort::readyRead, [&] { taken += port.take().bytes; });
        for (int i = 0; i < 40; ++i) {
            device.send(QByteArray(1, char('A' + i % 26)));
            QTest::qWait(3);
        }
        QVERIFY(QTest::qWaitFor([&] { return stolen.size() + taken.size() >= 40; }, 5000));
        QVERIFY2(failed.isEmpty(),
                 qPrintable(reasonLine(failed.value(0).value(0).value<PortStatus>())));
        QVERIFY(port.isOpen());
        qInfo("the other reader took %lld of 40 bytes", static_cast<long long>(stolen.size()));
        QVERIFY(!stolen.isEmpty());

        notifier.reset();
        ::close(other);
        device.send("after");
        QVERIFY(QTest::qWaitFor([&] { return taken.endsWith("after"); }, 5000));
        QCOMPARE(stolen.size() + taken.size(), 45);
        QCOMPARE(failed.size(), 0);
    }

    // An adapter pulled out while the port is open: one failure, port closed,
    // no stream of errors afterwards.
    void unplugReportedOnce()
    {
        SimDevice device;
        SerialPort port(device.portPath());
        QVERIFY(openOn(port).ok());
        QSignalSpy failed(&port, &SerialPort::failed);
        device.vanish();
        QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 2000));
        QTest::qWait(100);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!port.isOpen());
        // What happened, not the errno the failed read left behind.
        const auto failure = failed.first().first().value<PortStatus>();
        QCOMPARE(reasonLine(failure), device.portPath() + QStringLiteral(": uredjaj je iskljucen"));
        QCOMPARE(failure.kind, PortErrorKind::Gone);
    }

    void foreignLockRefused_data()
    {
        QTest::addColumn<bool>("padded");
        QTest::addColumn<QByteArray>("trailer");
        QTest::newRow("terminal program (padded PID)") << true << QByteArray("\n");
        QTest::newRow("another Qt program (QLockFile)")
            << false << QByteArray("\nringlatch\nhost\n");
    }
    // A lock file stops the open while its holder lives; once it is gone the
    // retry opens the port.
    void foreignLockRefused()
    {
        QFETCH(bool, padded);
        QFETCH(QByteArray, trailer);
        SimDevice device;
        QTemporaryDir locks;
        SerialPort port(device.portPath());
        port.setLockDirectories({locks.path()});

        QProcess holder;
        holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(holder.waitForStarted());
        QFile lock(locks.filePath(uucpLockName(device.portPath())));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        const QByteArray pid = QByteArray::number(holder.processId());
        lock.write((padded ? pid.rightJustified(10, ' ') : pid) + trailer);
        lock.close();

        const PortStatus refused = openOn(port);
        const QString lockPath = locks.filePath(uucpLockName(device.portPath()));
        QCOMPARE(reasonLine(refused),
                 device.portPath() +
                     QStringLiteral(": Port koristi drugi program: sleep (PID %1, %2)")
                         .arg(QString::fromLatin1(pid), lockPath));
        QCOMPARE(refused.kind, PortErrorKind::HeldNamed);
        QCOMPARE(refused.lockFile, lockPath);
        QVERIFY(!port.isOpen());
        QCOMPARE(device.nodeEvents(), QString()); // the device was never even opened

        holder.kill();
        holder.waitForFinished();
        QVERIFY(port.open().ok());
    }

    // Another program has the port open exclusively: the open fails with the
    // system's reason and nothing is sent; once it lets go, the retry works.
    // Root's CAP_SYS_ADMIN ignores the exclusive flag, so the opening side
    // runs as a child process without that capability.
    void exclusiveOpenRefused()
    {
        SimDevice device;
        const int holder = ::open(device.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(holder >= 0);
        QVERIFY(::ioctl(holder, TIOCEXCL) == 0);

        const auto openInChild = [&](QString *output) {
            QProcess child;
            QStringList args{QCoreApplication::applicationFilePath(), QStringLiteral("--open"),
                             device.portPath()};
            QString program = args.takeFirst();
            if (::geteuid() == 0) {
                args.prepend(program);
                args = QStringList{QStringLiteral("--bounding-set=-sys_admin"),
                                   QStringLiteral("--inh-caps=-sys_admin")} +
                       args;
                program = QStringLiteral("setpriv");
            }
            child.start(program, args);
            if (!child.waitForFinished(20000))
                return -1;
            *output = QString::fromLocal8Bit(child.readAllStandardOutput() +
                                             child.readAllStandardError());
            return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        };

        QString output;
        QCOMPARE(openInChild(&output), 1);
        QVERIFY2(output.contains(QStringLiteral("busy"), Qt::CaseInsensitive), qPrintable(output));
        // Not known by whom: no lock file names the holder.
        QVERIFY2(output.contains(QStringLiteral("\n[held]\n")), qPrintable(output));
        QCOMPARE(device.received(), QByteArray());

        // The simulated device keeps the line open too, so the flag outlives the
        // holder's close unless it clears it, as a program letting go does.
        ::ioctl(holder, TIOCNXCL);
        ::close(holder);
        QCOMPARE(openInChild(&output), 0);
        QVERIFY(device.waitForReceived(2));
        QCOMPARE(device.received(), QByteArray("d1"));
    }
};

// With "--open DEVICE" the program opens the device as the program would,
// sends "d1" and reports the reason for a failure (for exclusiveOpenRefused).
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--open") == 0) {
        SerialPort port(QString::fromLocal8Bit(argv[2]));
        PortStatus status = openOn(port);
        if (status.ok())
            status = port.transmit("d1");
        if (status.ok() && port.bytesToWrite() > 0)
            (void)QTest::qWaitFor([&] { return port.bytesToWrite() == 0; }, 2000);
        std::puts(qPrintable(status.ok() ? QStringLiteral("opened") : reasonLine(status)));
        if (status.kind == PortErrorKind::Held)
            std::puts("[held]");
        return status.ok() ? 0 : 1;
    }
    TestSerialPort test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serial_port.moc"
