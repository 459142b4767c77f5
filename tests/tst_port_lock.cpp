#include "device_link/port_lock.h"
#include "device_link/port_report.h"
#include "device_link/serial_port.h"
#include "port_fixtures.h"
#include "sim_device.h"
#include "without_file_override.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

using namespace ringlatch;
using ringlatch_tests::openOn;

Q_DECLARE_METATYPE(ringlatch::PortErrorKind)

namespace {

void writeLock(const QString &path, const QByteArray &contents)
{
    QFile lock(path);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    QCOMPARE(lock.write(contents), contents.size());
}

// The lock file Qt's serial port uses for a device: in the first of its
// folders that can be read and written, named as Qt names it.
QString qtLockFile(const QString &device)
{
    for (const QString &dir : defaultLockDirectories()) {
        const QFileInfo folder(dir);
        if (folder.isDir() && folder.isReadable() && folder.isWritable())
            return QDir(dir).filePath(lockFileName(device));
    }
    return {};
}

} // namespace

class TestPortLock : public QObject {
    Q_OBJECT
private slots:
    void lockFileNamedAfterTheDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("lock");
        QTest::newRow("serial") << "/dev/ttyS0"
                                << "LCK..ttyS0";
        QTest::newRow("pseudo-terminal") << "/dev/pts/3"
                                         << "LCK..pts_3";
        QTest::newRow("outside /dev") << "/tmp/x/ttyS0"
                                      << "LCK.._tmp_x_ttyS0";
    }
    void lockFileNamedAfterTheDevice()
    {
        QFETCH(QString, device);
        QFETCH(QString, lock);
        QCOMPARE(lockFileName(device), lock);
    }

    void holderReadFromTheLockFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qint64>("pid");
        QTest::newRow("terminal program, padded") << QByteArray("      4242\n") << qint64(4242);
        QTest::newRow("Qt lock file") << QByteArray("4242\nminiterm\nhost\n") << qint64(4242);
        qint32 binary = 4242;
        QTest::newRow("binary") << QByteArray(reinterpret_cast<const char *>(&binary), 4)
                                << qint64(4242);
        QTest::newRow("four digits as text") << QByteArray("4242") << qint64(4242);
        QTest::newRow("largest process ID") << QByteArray("2147483647\n") << qint64(2147483647);
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("garbage") << QByteArray("hello\n") << qint64(0);
        // kill() would read these as "this process group" and "every process".
        QTest::newRow("2^32") << QByteArray("4294967296\n") << qint64(0);
        QTest::newRow("2^32 - 1") << QByteArray("4294967295\n") << qint64(0);
        QTest::newRow("2^31") << QByteArray("2147483648\n") << qint64(0);
        QTest::newRow("zero") << QByteArray("0\n") << qint64(0);
        QTest::newRow("negative") << QByteArray("-1\n") << qint64(0);
        QTest::newRow("negative, padded") << QByteArray("        -5\n") << qint64(0);
        qint32 negative = -1;
        QTest::newRow("binary negative")
            << QByteArray(reinterpret_cast<const char *>(&negative), 4) << qint64(0);
    }
    void holderReadFromTheLockFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(qint64, pid);
        QCOMPARE(lockFilePid(contents), pid);
    }

    // A lock is only foreign while its holder lives. The reason names the
    // holder, its PID and the lock file, where a stale lock can be removed.
    void liveHolderOnly()
    {
        QTemporaryDir dir;
        const QString device = QStringLiteral("/dev/ttyS0");
        const QString lockPath = dir.filePath(QStringLiteral("LCK..ttyS0"));
        QVERIFY(!foreignLock(device, {dir.path()}));

        QProcess holder;
        holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(holder.waitForStarted());
        writeLock(lockPath, QByteArray::number(holder.processId()).rightJustified(10, ' ') + '\n');

        const auto lock = foreignLock(device, {dir.path()});
        QVERIFY(lock);
        QCOMPARE(lock->reason, QStringLiteral("Port koristi drugi program: sleep (PID %1, %2)")
                                   .arg(holder.processId())
                                   .arg(lockPath));
        QCOMPARE(lock->kind, PortErrorKind::HeldNamed);
        QCOMPARE(lock->lockFile, lockPath);

        holder.kill();
        holder.waitForFinished();
        QVERIFY(!foreignLock(device, {dir.path()}));
    }

    // A lock file that no running program holds never keeps the port
    // closed: it is removed before the open, as serial tools that honour
    // lock files do, in the folder where Qt looks for it too (Qt itself
    // would refuse the port for any of these but a dead PID in its own
    // format). Through the real open: the device then receives what is sent.
    void staleLockRemovedAtOpen_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("2^32") << QByteArray("4294967296\n");
        QTest::newRow("2^32 - 1") << QByteArray("4294967295\n");
        QTest::newRow("zero") << QByteArray("0\n");
        QTest::newRow("zero, padded") << QByteArray("         0\n");
        QTest::newRow("-1") << QByteArray("-1\n");
        QTest::newRow("-5, padded") << QByteArray("        -5\n");
        QTest::newRow("garbage") << QByteArray("garbage\n");
        QTest::newRow("garbage, padded") << QByteArray("   garbage\n");
        QTest::newRow("binary garbage") << QByteArray("\x01\xff lock\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a dead program's PID") << QByteArray("dead");
        QTest::newRow("a dead Qt program's lock") << QByteArray("dead Qt");
    }
    void staleLockRemovedAtOpen()
    {
        QFETCH(QByteArray, contents);
        SimDevice device;
        if (contents.startsWith("dead")) {
            QProcess ended;
            ended.start(QStringLiteral("true"), {});
            QVERIFY(ended.waitForFinished());
            const QByteArray pid = QByteArray::number(ended.processId());
            contents = contents == "dead"
                           ? pid.rightJustified(10) + '\n'
                           : pid + "\nminicom\n" + QSysInfo::machineHostName().toUtf8() + '\n';
        }
        const QString lockPath = qtLockFile(device.portPath());
        QVERIFY2(!lockPath.isEmpty(), "no lock folder that Qt would use");
        writeLock(lockPath, contents);

        SerialPort port(device.portPath());
        const PortStatus status = openOn(port);
        QVERIFY2(status.ok(), qPrintable(reasonLine(status)));
        QVERIFY(port.transmit("d1").ok());
        QVERIFY(device.waitForReceived(2));
        QCOMPARE(device.received(), QByteArray("d1"));
        port.close();
        QVERIFY(!QFile::exists(lockPath));
    }

    // One that cannot be removed (a folder the user may not write) is named,
    // with what to do.
    void staleLockThatCannotGo()
    {
        QTemporaryDir dir;
        const QString lockPath = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
        writeLock(lockPath, "garbage\n");
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        std::optional<ForeignLock> lock;
        {
            const WithoutFileOverride asUser;
            QVERIFY(asUser.works());
            lock = foreignLock(QStringLiteral("/dev/ttyUSB0"), {dir.path()});
        }
        QVERIFY(QFile::setPermissions(dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(lock);
        QCOMPARE(lock->kind, PortErrorKind::LockStale);
        QCOMPARE(lock->reason,
                 QStringLiteral("Datoteka zakljucavanja porta je ostala iza programa koji vise ne "
                                "radi i ne moze da se obrise (%1)")
                     .arg(lockPath));
        QCOMPARE(lock->lockFile, lockPath);
        QVERIFY(QFile::exists(lockPath));
    }

    // A process may name itself anything, escape sequences and line breaks
    // included; the box and standard error get it on one line.
    void holderNameOnOneLine()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("x\x1b[1mA\nB\tC"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        QProcess holder;
        holder.start(program, {QStringLiteral("30")});
        QVERIFY(holder.waitForStarted());
        const QString lockPath = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
        const qint64 pid = holder.processId();
        writeLock(lockPath, QByteArray::number(pid) + '\n');

        const auto lock = foreignLock(QStringLiteral("/dev/ttyUSB0"), {dir.path()});
        holder.kill();
        holder.waitForFinished();
        QVERIFY(lock);
        QCOMPARE(lock->reason, QStringLiteral("Port koristi drugi program: x [1mA B C (PID %1, %2)")
                                   .arg(pid)
                                   .arg(lockPath));
    }

    // A lock that is not ours and cannot be read (left by root, say) stops
    // the open too, and says so: whether a program holds the port cannot be
    // told. Root reads any file, so the check runs without that right.
    void unreadableLock()
    {
        QTemporaryDir dir;
        const QString lockPath = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
        writeLock(lockPath, "      4242\n");
        QVERIFY(QFile::setPermissions(lockPath, {}));
        std::optional<ForeignLock> lock;
        {
            const WithoutFileOverride asUser;
            QVERIFY(asUser.works());
            lock = foreignLock(QStringLiteral("/dev/ttyUSB0"), {dir.path()});
        }
        QVERIFY(lock);
        QCOMPARE(lock->reason,
                 QStringLiteral("Datoteka zakljucavanja porta nije nasa i ne moze da se procita "
                                "(%1)")
                     .arg(lockPath));
        QCOMPARE(lock->kind, PortErrorKind::LockUnreadable);
        QCOMPARE(lock->lockFile, lockPath);
    }

    // /var/lock is usually a link to /run/lock: the user is told the real path.
    void lockFileNamedByItsRealPath()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("run-lock")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("run-lock")),
                            dir.filePath(QStringLiteral("var-lock"))));
        writeLock(dir.filePath(QStringLiteral("run-lock/LCK..ttyS0")),
                  QByteArray::number(QCoreApplication::applicationPid() == 1 ? 2 : 1) + '\n');
        const auto lock =
            foreignLock(QStringLiteral("/dev/ttyS0"), {dir.filePath(QStringLiteral("var-lock"))});
        QVERIFY(lock);
        QCOMPARE(lock->lockFile, dir.filePath(QStringLiteral("run-lock/LCK..ttyS0")));
        QVERIFY2(lock->reason.endsWith(QStringLiteral(", %1)").arg(lock->lockFile)),
                 qPrintable(lock->reason));
    }
};

QTEST_GUILESS_MAIN(TestPortLock)
#include "tst_port_lock.moc"
