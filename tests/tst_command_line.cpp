// The real program's command line, run as a process against the simulated
// device: what it prints, its exit code, and what reaches the device. The
// command-line modes run with no display and with the xcb platform asked for,
// so one that created a GUI application would fail here.
#include "command_line/headless.h"
#include "command_line/options.h"
#include "device_link/messages.h"
#include "device_link/port_lock.h"
#include "device_link/port_memory.h"
#include "device_link/port_report.h"
#include "fake_ports.h"
#include "lock_name.h"
#include "port_fixtures.h"
#include "sim_device.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ringlatch;
using ringlatch_tests::plain;
using ringlatch_tests::usb;
using Mode = ringlatch::Invocation::Mode;

namespace {

// The outcome of one run of the program: its exit code and both streams, captured only after it
// has ended.
struct Run {
    // Stays -1 when the program had to be killed after the 20-second limit or ended by a crash, so
    // no expected exit code of 0, 1, 2 or 64 can match such a run.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The test's own environment minus both display variables, with the xcb platform asked for, so a
// command-line mode that built a GUI application would find no display to connect to.
QProcessEnvironment headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// With a wrapper (setpriv, unshare …), the program runs under it. The
// program is the build's unless another copy is named.
void start(QProcess &program, const QStringList &arguments,
           const QProcessEnvironment &env = headless(), const QStringList &wrapper = {},
           const QString &executable = QStringLiteral(RINGLATCH_PROGRAM))
{
    // The environment is set before start, since QProcess reads it only when the process is
    // launched.
    program.setProcessEnvironment(env);
    // Without a wrapper the program itself is launched directly with the arguments.
    if (wrapper.isEmpty()) {
        program.start(executable, arguments);
        return;
    }
    // The wrapper's first word is the program actually launched; its remaining words come before
    // the ringlatch path, e.g. {"setpriv", "--reuid=65534", …} with {"--version"} runs setpriv
    // --reuid=65534 … <program> --version.
    program.start(wrapper.constFirst(), wrapper.mid(1) + QStringList{executable} + arguments);
}

// Waits for the program while the simulated device keeps answering, in a
// real event loop: the device's answer goes out at the line's pace, which
// QTest::qWaitFor (it sleeps 10 ms between its rounds) would bunch up.
Run finish(QProcess &program)
{
    Run run;
    // A program that failed to start is already NotRunning, so no loop is entered for it and the
    // check below reads its (empty) streams.
    if (program.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
        // The loop ends either when the program finishes or after 20 s, whichever comes first; the
        // device's timers fire inside this same loop.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Still running after 20 s: it is killed and the Run keeps exitCode -1 with empty streams,
    // which fails any comparison the caller makes.
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    // QProcess buffers both pipes while the loop runs, so everything the program printed is read
    // here in one piece.
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    // A crash reports an exit code of no meaning, so it is mapped to -1 like a timeout.
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return run;
}

Run runProgram(const QStringList &arguments)
{
    QProcess program;
    start(program, arguments);
    return finish(program);
}

// Appends the line break the program puts after each line it prints, for comparing whole outputs.
QByteArray line(const char *text)
{
    return QByteArray(text) + '\n';
}

// One setup of the port per storeReportsTheOutcome row; the switch there builds each case before
// the program runs.
enum class Port {
    Device,
    Missing,        // the system's serial ports listed
    MissingNoPorts, // the system's ports hidden from the program
    NoPermission,
    NoPermissionRelative, // the same, the device named without /dev/
    LockedByOther,
    LockedByOddName, // the holder's name has an escape sequence and a line break
    PlainFile,
    Gone, // unplugged while the program waits for the answer
};

// Runs the program as a user who may not open a root-owned node: as nobody
// when this test is root, where permission bits do not apply to root.
QStringList asOrdinaryUser()
{
    // Any other user is already refused by the node's mode of 0, so no wrapper is needed.
    if (::geteuid() != 0)
        return {};
    // setpriv switches both real and effective user and group to 65534 and drops every
    // supplementary group, so no group membership can grant access to the node.
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
}

// A copy of the program that any user may run, wherever the build folder
// is (under /root, nobody could reach the build's own).
QString programForAnyone(const QTemporaryDir &dir)
{
    // The copy is made once per folder; a second call with the same folder returns the existing
    // copy.
    const QString copy = dir.filePath(QStringLiteral("ringlatch"));
    // A QTemporaryDir is created readable by its owner only, so both the folder and the copy are
    // set to 0755 for the other user to reach and run.
    if (!QFile::exists(copy)) {
        (void)QFile::copy(QStringLiteral(RINGLATCH_PROGRAM), copy);
        (void)::chmod(dir.path().toLocal8Bit().constData(), 0755);
        (void)::chmod(copy.toLocal8Bit().constData(), 0755);
    }
    return copy;
}

} // namespace

// Registered so that Port can be a column in storeReportsTheOutcome_data.
Q_DECLARE_METATYPE(Port)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Each row runs the program once with --port and --store and checks its exit code, standard
    // output, standard error and the exact bytes the device received.
    void storeReportsTheOutcome_data()
    {
        // An empty number is a legal value and is still sent, see the second row.
        QTest::addColumn<QString>("number");
        QTest::addColumn<Port>("port");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        // Placeholders %1, %2, %4 and %5 in this column are replaced after the run with the device
        // path, the holder's PID, the user and the lock file.
        QTest::addColumn<QString>("err");
        // The request as it reaches the device: the letter d followed by the number, with nothing
        // after it, e.g. d0641234567 for 0641234567.
        QTest::addColumn<QByteArray>("received");
        const QByteArray stored = QByteArray("Podaci uspesno upisani u eprom uredjaja!\n");
        const QByteArray notStored = QByteArray("Slanje podataka nije uspelo\n");
        const QString portError = QStringLiteral("Greska na portu COM1");

        // The answer o arrives 100 ms after the request and counts as the acknowledgement: exit 0
        // and the success line, nothing on standard error.
        QTest::newRow("acknowledged")
            << QStringLiteral("0641234567") << Port::Device << QByteArray("o") << 100 << 0 << stored
            << QString() << QByteArray("d0641234567");
        // With no number the request is the lone letter d, and it is still acknowledged.
        QTest::newRow("empty number, acknowledged")
            << QString() << Port::Device << QByteArray("o") << 0 << 0 << stored << QString()
            << QByteArray("d");
        // Twenty characters is the longest number accepted; blanks, plus, dashes and a hash all
        // pass through unchanged.
        QTest::newRow("twenty characters, acknowledged")
            << QStringLiteral("+381 64 123-45-67 #9") << Port::Device << QByteArray("o") << 0 << 0
            << stored << QString() << QByteArray("d+381 64 123-45-67 #9");
        // Only a lone lowercase o counts: O, ok and o followed by CR LF each end with exit 1 and
        // the failure line, but standard error stays empty because the device did answer.
        QTest::newRow("answered O") << QStringLiteral("5") << Port::Device << QByteArray("O") << 0
                                    << 1 << notStored << QString() << QByteArray("d5");
        QTest::newRow("answered ok") << QStringLiteral("5") << Port::Device << QByteArray("ok") << 0
                                     << 1 << notStored << QString() << QByteArray("d5");
        QTest::newRow("answered o CR LF")
            << QStringLiteral("5") << Port::Device << QByteArray("o\r\n") << 0 << 1 << notStored
            << QString() << QByteArray("d5");
        // Silence is told apart from a wrong answer, on standard error only.
        const QString noAnswer = QStringLiteral("Uredjaj nije odgovorio.") + u'\n';
        // An empty answer makes the device silent: the same exit code and output as a wrong
        // answer, plus one line on standard error.
        QTest::newRow("silence") << QStringLiteral("5") << Port::Device << QByteArray() << 0 << 1
                                 << notStored << noAnswer << QByteArray("d5");
        // An answer that starts 1600 ms after the request is treated exactly as silence.
        QTest::newRow("late answer") << QStringLiteral("5") << Port::Device << QByteArray("o")
                                     << 1600 << 1 << notStored << noAnswer << QByteArray("d5");

        // Exit 64 with nothing printed on standard output and nothing sent; the check after the
        // run also confirms the node was never opened.
        QTest::newRow("21 characters")
            << QStringLiteral("123456789012345678901") << Port::Device << QByteArray("o") << 0 << 64
            << QByteArray() << QStringLiteral("Broj je duzi od 20 znakova (ima ih 21)")
            << QByteArray();
        // A character outside printable ASCII is refused and named by its code point, e.g. ć as
        // U+0107; tab, line feed and delete below are refused the same way.
        QTest::newRow("non-ASCII")
            << QStringLiteral("064ć12") << Port::Device << QByteArray("o") << 0 << 64
            << QByteArray() << QStringLiteral("U+0107") << QByteArray();
        QTest::newRow("tab") << QStringLiteral("064\t12") << Port::Device << QByteArray("o") << 0
                             << 64 << QByteArray() << QStringLiteral("U+0009") << QByteArray();
        QTest::newRow("line feed")
            << QStringLiteral("064\n") << Port::Device << QByteArray("o") << 0 << 64 << QByteArray()
            << QStringLiteral("U+000A") << QByteArray();
        QTest::newRow("delete") << QStringLiteral("064\x7f") << Port::Device << QByteArray("o") << 0
                                << 64 << QByteArray() << QStringLiteral("U+007F") << QByteArray();

        // %1 is the device, %2 the lock's holder.
        QTest::newRow("port missing, the system's ports listed")
            << QStringLiteral("5") << Port::Missing << QByteArray("o") << 0 << 2 << notStored
            << portError +
                   QStringLiteral("\n%1: No such file or directory\n"
                                  "Pronadjeni portovi: /dev/ttyUSB3 (FT232R USB UART)\n"
                                  "Drugi port se bira ovako: ringlatch --port /dev/ttyUSB3\n")
            << QByteArray();
        // With no ports listed, the message asks about the adapter instead of listing any.
        QTest::newRow("port missing, no serial port")
            << QStringLiteral("5") << Port::MissingNoPorts << QByteArray("o") << 0 << 2 << notStored
            << portError + QStringLiteral("\n%1: No such file or directory\nRacunar nema nijedan "
                                          "serijski port. Da li je adapter prikljucen?\n")
            << QByteArray();
        // Same exit and message whether the program runs as this user or, when the test is root,
        // as nobody; %4 becomes whichever applies.
        QTest::newRow("no permission")
            << QStringLiteral("5") << Port::NoPermission << QByteArray("o") << 0 << 2 << notStored
            << portError + QStringLiteral("\n%1: Permission denied\nNemate pravo pristupa portu. "
                                          "Dodajte korisnika u grupu dialout (adduser %4 dialout) "
                                          "i ponovo se prijavite.\n")
            << QByteArray();
        // The device given without /dev/ is reported with its full /dev/ path.
        QTest::newRow("no permission, named as in /dev")
            << QStringLiteral("5") << Port::NoPermissionRelative << QByteArray("o") << 0 << 2
            << notStored
            << portError + QStringLiteral("\n%1: Permission denied\nNemate pravo pristupa portu. "
                                          "Dodajte korisnika u grupu dialout (adduser %4 dialout) "
                                          "i ponovo se prijavite.\n")
            << QByteArray();
        // %5 is the lock file.
        QTest::newRow("port held by another program's lock file")
            << QStringLiteral("5") << Port::LockedByOther << QByteArray("o") << 0 << 2 << notStored
            << portError + QStringLiteral("\n%1: Port koristi drugi program: sleep (PID %2, %5)\n"
                                          "Ako taj program ne koristi port, obrisite %5.\n")
            << QByteArray();
        // The holder's name contains an escape and a line break; the whole of standard error is
        // expected with each of these shown as a blank, so the name can neither colour the
        // terminal nor split the message.
        QTest::newRow("held by a program with control characters in its name")
            << QStringLiteral("5") << Port::LockedByOddName << QByteArray("o") << 0 << 2
            << notStored
            << portError + QStringLiteral("\n%1: Port koristi drugi program: s [31mx y (PID %2, "
                                          "%5)\nAko taj program ne koristi port, obrisite %5.\n")
            << QByteArray();
        // The device vanishes once the request has arrived, so the request d5 was received but no
        // answer comes; exit 2.
        QTest::newRow("unplugged during the wait")
            << QStringLiteral("5") << Port::Gone << QByteArray() << 0 << 2 << notStored
            << portError + QStringLiteral("\n%1: uredjaj je iskljucen\n") << QByteArray("d5");
        // This expected text has no trailing line break, so only this prefix is required; the
        // reason after it is not fixed, and the file's content is checked afterwards.
        QTest::newRow("a plain file as port")
            << QStringLiteral("5") << Port::PlainFile << QByteArray("o") << 0 << 2 << notStored
            << portError + QStringLiteral("\n%1: ") << QByteArray();
    }
    void storeReportsTheOutcome()
    {
        QFETCH(QString, number);
        QFETCH(Port, port);
        QFETCH(QByteArray, answer);
        QFETCH(int, delayMs);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QString, err);
        QFETCH(QByteArray, received);

        // A fresh device for each row, so received bytes and node events start empty.
        SimDevice device;
        device.setAnswer(answer, delayMs);
        QTemporaryDir dir;
        QString path = device.portPath();
        // The lock file sits in /tmp under the name uucpLockName gives the device path; it is
        // written only for the locked cases but removed after every row.
        QFile lock(QStringLiteral("/tmp/") + uucpLockName(path));
        QProcess holder;
        qint64 holderPid = 0;
        QStringList wrapper;
        QString executable = QStringLiteral(RINGLATCH_PROGRAM);
        std::optional<FakePorts> listed;
        // The effective user's name fills %4 unless the run is switched to nobody below.
        QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        switch (port) {
        case Port::Device:
            break;
        case Port::Missing:
        case Port::MissingNoPorts:
            // A path inside an empty temporary folder that is never created, so opening it fails
            // with No such file or directory.
            path = dir.filePath(QStringLiteral("ttyUSB0"));
            if (port == Port::Missing)
                listed.emplace(QList<FakePort>{
                    {QStringLiteral("ttyUSB3"), QStringLiteral("FT232R USB UART"),
                     QStringLiteral("FTDI"), QStringLiteral("A10K5B7Q"), 0x0403, 0x6001}});
            else
                listed.emplace(QList<FakePort>{});
            // FakePorts must have been set up before its wrapper can show the program this list.
            QVERIFY(listed->isValid());
            wrapper = listed->wrapper();
            break;
        case Port::NoPermissionRelative:
            // The /dev/ prefix is cut off, so a path /dev/X is passed as X; the fallthrough then
            // applies the permission setup as for the full path.
            path = path.mid(int(qstrlen("/dev/")));
            [[fallthrough]];
        case Port::NoPermission:
            // Mode 0 on the node refuses every user but root, which is why a root test is switched
            // to nobody just below.
            QVERIFY(::chmod(device.slavePath().toLocal8Bit().constData(), 0) == 0);
            wrapper = asOrdinaryUser();
            // Only when the test is root does the run go through setpriv, using a copy of the
            // program nobody can reach, and the expected user becomes nobody.
            if (!wrapper.isEmpty()) {
                executable = programForAnyone(dir);
                user = QStringLiteral("nobody");
            }
            break;
        case Port::LockedByOddName:
            // A copy of sleep under the odd name makes the holder process carry that name, which
            // the program reads back from the PID in the lock file.
            QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"),
                                dir.filePath(QStringLiteral("s\x1b[31mx\ny"))));
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("s\x1b[31mx\ny")),
                                          QFile::ReadOwner | QFile::ExeOwner));
            holder.start(dir.filePath(QStringLiteral("s\x1b[31mx\ny")), {QStringLiteral("30")});
            [[fallthrough]];
        case Port::LockedByOther:
            // The odd-name case has already started its holder and falls through; only the plain
            // case starts sleep here.
            if (holder.state() == QProcess::NotRunning)
                holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(holder.waitForStarted());
            holderPid = holder.processId();
            QVERIFY(lock.open(QIODevice::WriteOnly));
            // The lock file holds the holder's PID right-justified in ten characters and a line
            // break, the ASCII form of a UUCP lock file.
            lock.write(QByteArray::number(holderPid).rightJustified(10) + '\n');
            lock.close();
            break;
        case Port::Gone:
            // Unplugged once the request has arrived, before any answer.
            QObject::connect(&device, &SimDevice::bytesReceived, &device,
                             [&] { QTimer::singleShot(0, &device, [&] { device.vanish(); }); });
            break;
        case Port::PlainFile: {
            path = dir.filePath(QStringLiteral("plain"));
            // The file's content is checked after the run to prove the program neither wrote to it
            // nor truncated it.
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::WriteOnly));
            kept.write("keep me");
            break;
        }
        }

        QProcess program;
        start(program, {QStringLiteral("--port"), path, QStringLiteral("--store"), number},
              headless(), wrapper, executable);
        const Run run = finish(program);
        // Cleanup comes before the comparisons, because a failing QCOMPARE returns at once and
        // would leave the lock file and the sleeping holder behind.
        lock.remove();
        holder.kill();
        holder.waitForFinished();

        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        // An expected text that ends a line is the whole of standard error;
        // otherwise a part of it.
        // A device given without its folder is the one in /dev, and named so.
        const QString named =
            port == Port::NoPermissionRelative ? QStringLiteral("/dev/") + path : path;
        // Each replace returns the same string, so the four substitutions run one after another on
        // err.
        err.replace(QStringLiteral("%1"), named)
            .replace(QStringLiteral("%2"), QString::number(holderPid))
            .replace(QStringLiteral("%4"), user)
            .replace(QStringLiteral("%5"), lock.fileName());
        const QString shown = QString::fromLocal8Bit(run.err);
        // An empty expectation means standard error must be completely empty, not merely contain
        // nothing in particular.
        if (err.isEmpty())
            QCOMPARE(run.err, QByteArray());
        else if (err.endsWith(u'\n'))
            QCOMPARE(shown, err);
        else
            QVERIFY2(shown.contains(err), run.err.constData());
        QCOMPARE(device.received(), received);
        // A refused number must stop the program before it opens the node, so inotify saw no open
        // at all.
        if (exitCode == 64)
            QCOMPARE(device.nodeEvents(), QString()); // the port was never opened
        // Only the plain-file row checks its file, which must still hold exactly what was written
        // before the run.
        if (port == Port::PlainFile) {
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("keep me"));
        }
    }

    // An answer too late for one run's store reaches the line after that run
    // has ended; the next run's store, to a device that has since gone
    // silent, must not take it for its own acknowledgement.
    void lateAnswerIsNoAcknowledgement()
    {
        // The answer comes 2600 ms after the request, later than the first run waits, so it lands
        // on the line after that run has ended.
        SimDevice device;
        device.setAnswer("o", 2600);
        const QStringList storeFive{QStringLiteral("--port"), device.portPath(),
                                    QStringLiteral("--store"), QStringLiteral("5")};
        Run run = runProgram(storeFive);
        QCOMPARE(run.exitCode, 1);
        // First the device must have sent its late o, then that byte must sit unread on the
        // program's side of the line, so it is there when the second run opens the port.
        QVERIFY(QTest::qWaitFor([&] { return device.sent() == "o"; }, 5000));
        QVERIFY(device.waitUntilQueued(1));

        // The device is now silent, so the byte left on the line is the only thing that could look
        // like an acknowledgement.
        device.setAnswer({});
        run = runProgram(storeFive);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray("Slanje podataka nije uspelo\n"));
        QCOMPARE(run.err, QByteArray("Uredjaj nije odgovorio.\n"));
        // Both runs sent their request; the second still ended in silence, so the stale o was not
        // taken as its answer.
        QCOMPARE(device.received(), QByteArray("d5d5"));
    }

    // Every byte value comes out unchanged, with nothing added.
    void readOutIsBinarySafe()
    {
        SimDevice device;
        QByteArray all;
        // All 256 byte values, NUL, line break, CR and bytes above 127 included.
        for (int b = 0; b < 256; ++b)
            all += char(b);

        QProcess program;
        start(program, {QStringLiteral("--read-out"), QStringLiteral("--listen"),
                        QStringLiteral("1500"), QStringLiteral("--port"), device.portPath()});
        // Sending waits until inotify has seen the program open the node, so the bytes go to a
        // line the program is already reading.
        QVERIFY(QTest::qWaitFor(
            [&] { return device.nodeEvents().contains(QStringLiteral("open")); }, 10000));
        // Two writes 50 ms apart, so the output must join bytes that arrived separately, with
        // nothing added between them.
        device.send(all.left(100));
        QTest::qWait(50);
        device.send(all.mid(100));
        const Run run = finish(program);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        // Compared as hex so a difference in unprintable bytes shows readably in the failure
        // message.
        QCOMPARE(run.out.toHex(), all.toHex());
        QCOMPARE(device.received(), QByteArray()); // a read-out asks nothing
    }

    // What each command line asks for, parsed in-process: the mode and its
    // values, or the one problem the user is told.
    void parse_data()
    {
        // Each row parses an argument list in-process and checks the mode with its device, number
        // and listening time, or the problem reported.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("listenMs");
        QTest::addColumn<QString>("problem");
        // Splits on blanks and drops empty parts, so rows that need an empty argument or one
        // containing a line break spell out the list instead.
        const auto args = [](const char *text) {
            return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
        };
        const QString none;
        // A row the parser accepts: no problem is expected, and omitted values stay empty or at
        // the default listening time.
        const auto asked = [&](const char *name, const QStringList &arguments, Mode mode,
                               const QString &device = {}, const QString &number = {},
                               int listenMs = kDefaultListenMs) {
            QTest::newRow(name) << arguments << int(mode) << device << number << listenMs << none;
        };
        // A refused row expects UsageError with every value empty and the default listening time;
        // the problem text only has to be a prefix of the one reported.
        const auto refused = [&](const char *name, const QStringList &arguments,
                                 const QString &problem) {
            QTest::newRow(name) << arguments << int(Mode::UsageError) << none << none
                                << kDefaultListenMs << problem;
        };
        const QString adapter = QStringLiteral("/dev/ttyUSB7");

        asked("no options: the window", {}, Mode::Window);
        asked("the window on another port", args("--port /dev/ttyUSB7"), Mode::Window, adapter);
        asked("--version", args("--version"), Mode::Version);
        asked("-v", args("-v"), Mode::Version);
        asked("--help", args("--help"), Mode::Help);
        asked("--list-ports", args("--list-ports"), Mode::ListPorts);
        asked("--store", args("--store 0641234567"), Mode::Store, {}, QStringLiteral("0641234567"));
        asked("--store with --port", args("--store 12 --port /dev/ttyUSB7"), Mode::Store, adapter,
              QStringLiteral("12"));
        // An explicit empty argument after --store is an empty number, not a missing one.
        asked("--store of an empty number", {QStringLiteral("--store"), QString()}, Mode::Store);
        asked("--read-out", args("--read-out"), Mode::ReadOut);
        // 0 and 60000 are the bounds accepted; 60001 and -1 are refused below.
        asked("--read-out, --listen 0", args("--read-out --listen 0"), Mode::ReadOut, {}, {}, 0);
        asked("--read-out, --listen at most", args("--read-out --listen=60000"), Mode::ReadOut, {},
              {}, 60000);
        asked("--remember-port", args("--remember-port /dev/ttyUSB7"), Mode::RememberPort, adapter);
        asked("--forget-port", args("--forget-port"), Mode::ForgetPort);

        refused("unknown option", args("--bogus"), QStringLiteral("Nepoznata opcija: --bogus"));
        // A single-dash word such as -platform is refused as an unknown option instead of being
        // left for Qt.
        refused("unknown single-dash word", args("-platform offscreen"),
                QStringLiteral("Nepoznata opcija: -platform"));
        refused("a value for a flag", args("--read-out=5"),
                QStringLiteral("Opcija --read-out ne prima vrednost"));
        refused("missing number", args("--store"),
                QStringLiteral("Opciji --store nedostaje vrednost"));
        // A word that begins with -- after --store is not taken as the number, even though one
        // follows it.
        refused("an option as the number", args("--store --port /dev/ttyUSB7"),
                QStringLiteral("Opciji --store nedostaje vrednost"));
        refused("missing device", args("--read-out --port"),
                QStringLiteral("Opciji --port nedostaje vrednost"));
        refused("two modes", args("--store 1 --read-out"),
                QStringLiteral("Dozvoljena je samo jedna"));
        refused("same option twice", args("--store 1 --store 2"),
                QStringLiteral("Opcija --store je data vise puta"));
        refused("--listen alone", args("--listen 5"),
                QStringLiteral("Opcija --listen ide samo uz --read-out"));
        refused("--listen too long", args("--read-out --listen 60001"),
                QStringLiteral("Vrednost za --listen"));
        refused("--listen below zero", args("--read-out --listen=-1"),
                QStringLiteral("Vrednost za --listen"));
        refused("--listen not a number", args("--read-out --listen 1s"),
                QStringLiteral("Vrednost za --listen"));
        refused("an argument", args("0641234567"),
                QStringLiteral("Neocekivan argument: 0641234567"));
        refused("--remember-port with --store", args("--remember-port /dev/ttyUSB7 --store 1"),
                QStringLiteral("Dozvoljena je samo jedna"));
        refused("--forget-port with --read-out", args("--forget-port --read-out"),
                QStringLiteral("Dozvoljena je samo jedna"));
        refused("--remember-port with --forget-port",
                args("--remember-port /dev/ttyUSB7 --forget-port"),
                QStringLiteral("Dozvoljena je samo jedna"));
        refused("--remember-port with --port",
                args("--remember-port /dev/ttyUSB7 --port /dev/ttyS0"),
                QStringLiteral("Opcija --port ide samo uz"));
        refused("--port with --list-ports", args("--list-ports --port /dev/ttyUSB7"),
                QStringLiteral("Opcija --port ide samo uz"));
        refused("--remember-port without a device", args("--remember-port"),
                QStringLiteral("Opciji --remember-port nedostaje vrednost"));
        const QString badName = QStringLiteral("Neispravan naziv uredjaja");
        // The refused name is quoted with its escape character written as \x1b, so the message
        // cannot send the escape sequence to the terminal.
        refused("--remember-port with an escape sequence",
                {QStringLiteral("--remember-port"), QStringLiteral("COM4\x1b[2J")},
                badName + QStringLiteral(" (prazan, predug ili sa kontrolnim "
                                         "znakovima): \"COM4\\x1b[2J\""));
        refused("--remember-port with a line break",
                {QStringLiteral("--remember-port"), QStringLiteral("COM4\nCOM5")}, badName);
        refused("--remember-port empty", {QStringLiteral("--remember-port"), QString()}, badName);
        refused("--port with a line break",
                {QStringLiteral("--read-out"), QStringLiteral("--port"),
                 QStringLiteral("/dev/ttyUSB7\n")},
                badName);
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(QString, device);
        QFETCH(QString, number);
        QFETCH(int, listenMs);
        QFETCH(QString, problem);
        // The parser takes the whole argument list with the program name first, as main receives
        // it.
        const QStringList all = QStringList{QStringLiteral("ringlatch")} + arguments;
        const Invocation invocation = Options().parse(all);
        // startsWith accepts any problem when the expected text is empty, so on its own this line
        // checks only refused rows.
        QVERIFY2(invocation.problem.startsWith(problem), qPrintable(invocation.problem));
        // This line makes accepted rows fail if any problem was reported, and refused rows fail if
        // none was.
        QVERIFY(problem.isEmpty() == invocation.problem.isEmpty());
        QCOMPARE(int(invocation.mode), mode);
        QCOMPARE(invocation.device, device);
        QCOMPARE(invocation.number, number);
        QCOMPARE(invocation.listenMs, listenMs);
    }

    // What the program itself answers: its exit code and streams. Nothing
    // reaches the device unless the options are right.
    void exitCodeAndStreams_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("err");
        const auto args = [](const char *text) {
            return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
        };
        // The version line is compared whole, line break included.
        QTest::newRow("--version")
            << args("--version") << 0 << line("Ringlatch " RINGLATCH_VERSION) << QString();
        // Help is only required to contain this text somewhere on standard output.
        QTest::newRow("--help") << args("--help") << 0 << QByteArray("--store <broj>") << QString();
        // With --listen 0 the read-out ends at once, prints nothing and succeeds.
        QTest::newRow("--read-out of nothing")
            << args("--read-out --listen 0 --port %1") << 0 << QByteArray() << QString();
        // A usage error exits 64 with standard output empty.
        QTest::newRow("unknown option")
            << args("--bogus") << 64 << QByteArray() << QStringLiteral("Nepoznata opcija: --bogus");
        QTest::newRow("an option as the number")
            << args("--store --port %1") << 64 << QByteArray()
            << QStringLiteral("Opciji --store nedostaje vrednost");
        // Two modes are refused even though the port given is a working device, so nothing may
        // reach it.
        QTest::newRow("two modes") << args("--store 1 --read-out --port %1") << 64 << QByteArray()
                                   << QStringLiteral("Dozvoljena je samo jedna");
    }
    void exitCodeAndStreams()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QString, err);
        SimDevice device;
        device.setAnswer("o");
        // %1 becomes the simulated device's path, so every row that names a port names a working
        // one.
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("%1"), device.portPath());

        const Run run = runProgram(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Only a successful run with expected text is checked by containment; every other run must
        // print nothing on standard output.
        if (exitCode == 0 && !out.isEmpty())
            QVERIFY2(run.out.contains(out), run.out.constData());
        else
            QCOMPARE(run.out, QByteArray());
        if (err.isEmpty())
            QCOMPARE(run.err, QByteArray());
        else
            QVERIFY2(QString::fromLocal8Bit(run.err).startsWith(err), run.err.constData());
        // No row sends anything to the device: help, version and a zero-length read-out ask
        // nothing, and usage errors stop before the port.
        QCOMPARE(device.received(), QByteArray());
    }

    // The ports the system lists, as this test gives them, in the system's
    // order: one line each, device, description, USB IDs and serial number,
    // tab-separated, and a mark on the port that is COM1 now (nothing
    // remembered here: the build's /dev/ttyS0).
    void listPorts()
    {
        // Each case is the list of ports FakePorts shows the program and the exact output expected
        // for it.
        const struct {
            QList<FakePort> ports;
            QByteArray out;
        } cases[] = {
            {{{QStringLiteral("ttyUSB0"), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
               QStringLiteral("A10K5B7Q"), 0x0403, 0x6001},
              {QStringLiteral("ttyACM1"), QStringLiteral("USB Serial"), {}, {}, 0x1a86, 0x7523},
              {QStringLiteral("ttyS0"), {}, {}, {}, -1, -1, QStringLiteral("dw-apb-uart")}},
             "/dev/ttyUSB0\tFT232R USB UART\t0403:6001\tA10K5B7Q\n"
             "/dev/ttyACM1\tUSB Serial\t1A86:7523\t-\n"
             "/dev/ttyS0\t-\t-\t-\t*\n"},
            {{}, "Nema serijskih portova\n"},
        };
        // An empty settings folder, so no remembered port exists and COM1 is the build's default
        // device, /dev/ttyS0, marked with a star.
        const QTemporaryDir config;
        QProcessEnvironment env = headless();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        for (const auto &c : cases) {
            const FakePorts ports(c.ports);
            QVERIFY(ports.isValid());
            QProcess program;
            start(program, {QStringLiteral("--list-ports")}, env, ports.wrapper());
            const Run run = finish(program);
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.out, c.out);
        }
    }

    // The lines of --list-ports for a list of the test's own.
    void portListLines_data()
    {
        // Calls portListLines directly, with the COM1 name passed in rather than taken from the
        // system.
        QTest::addColumn<QList<PortInfo>>("ports");
        QTest::addColumn<QString>("com1");
        QTest::addColumn<QStringList>("lines");
        const PortInfo ch340 = usb(QStringLiteral("COM4"), 0x1a86, 0x7523);
        // The CR LF inside this description is expected back as a single blank, so each port stays
        // on one line.
        const PortInfo ftdi = usb(QStringLiteral("COM7"), 0x0403, 0x6001,
                                  QStringLiteral("A50285BI"), QStringLiteral("USB Serial\r\nPort"));
        const PortInfo builtIn = plain(QStringLiteral("COM1"));
        const QList<PortInfo> ports{builtIn, ch340, ftdi};
        // The star goes on whichever port has the name passed as com1, and only on it.
        QTest::newRow("COM1 is the adapter on COM4")
            << ports << QStringLiteral("COM4")
            << QStringList{QStringLiteral("COM1\t-\t-\t-"),
                           QStringLiteral("COM4\tUSB-SERIAL CH340\t1A86:7523\t-\t*"),
                           QStringLiteral("COM7\tUSB Serial Port\t0403:6001\tA50285BI")};
        QTest::newRow("COM1 is the built-in port")
            << ports << QStringLiteral("COM1")
            << QStringList{QStringLiteral("COM1\t-\t-\t-\t*"),
                           QStringLiteral("COM4\tUSB-SERIAL CH340\t1A86:7523\t-"),
                           QStringLiteral("COM7\tUSB Serial Port\t0403:6001\tA50285BI")};
        // COM9 is not among the ports, so no line is marked.
        QTest::newRow("COM1 not listed")
            << QList<PortInfo>{ch340} << QStringLiteral("COM9")
            << QStringList{QStringLiteral("COM4\tUSB-SERIAL CH340\t1A86:7523\t-")};
        QTest::newRow("no ports") << QList<PortInfo>{} << QStringLiteral("COM1")
                                  << QStringList{QStringLiteral("Nema serijskih portova")};
    }
    void portListLines()
    {
        QFETCH(QList<PortInfo>, ports);
        QFETCH(QString, com1);
        QFETCH(QStringList, lines);
        QCOMPARE(ringlatch::portListLines(ports, com1), lines);
    }

    // --remember-port keeps a device as COM1 for later runs, in the user's
    // settings (here a folder of the test's own); --store and --read-out
    // without --port then reach it; --forget-port forgets it.
    void rememberedPort()
    {
        QTemporaryDir config;
        QProcessEnvironment env = headless();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // Every run uses the same settings folder, so what one run stores the next run reads.
        const auto run = [&](const QStringList &arguments) {
            QProcess program;
            start(program, arguments, env);
            return finish(program);
        };
        SimDevice device;
        device.setAnswer("o");

        Run remembered = run({QStringLiteral("--remember-port"), device.portPath()});
        QCOMPARE(remembered.exitCode, 0);
        QCOMPARE(remembered.err, QByteArray());
        // The reply names the device now taken as COM1.
        QCOMPARE(remembered.out,
                 QStringLiteral("Zapamceno: COM1 je %1\n").arg(device.portPath()).toLocal8Bit());
        QFile settings(config.filePath(QStringLiteral("Korvane/Ringlatch_1.conf")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The settings file holds exactly one group with only the device, since no port list was
        // faked for this run.
        QCOMPARE(settings.readAll(),
                 QStringLiteral("[COM1]\ndevice=%1\n").arg(device.portPath()).toLocal8Bit());
        settings.close();

        // No --port here: the store reaches the remembered device, and the device receives the
        // full request.
        const Run stored = run({QStringLiteral("--store"), QStringLiteral("0641234567")});
        QCOMPARE(stored.exitCode, 0);
        QCOMPARE(device.received(), QByteArray("d0641234567"));

        const Run forgotten = run({QStringLiteral("--forget-port")});
        QCOMPARE(forgotten.exitCode, 0);
        // After forgetting, COM1 is again the build's default device.
        QCOMPARE(forgotten.out,
                 QByteArray("Zaboravljen je zapamceni port; COM1 je " RINGLATCH_COM1_DEVICE "\n"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The key is gone from the file, not merely ignored.
        QVERIFY(!settings.readAll().contains("device="));
    }

    // The remembered adapter is its identity, not its name: another adapter
    // of the same model that now has its name is never COM1. --store stops
    // before it opens anything, saying what happened; --list-ports marks no
    // port. (The stranger is a real pseudo-terminal that would receive the
    // number, listed with the adapter's model and another serial number.)
    void strangerUnderTheRememberedName()
    {
        SimDevice stranger;
        stranger.setAnswer("o");
        // FakePorts takes the name without /dev/.
        const QString name = stranger.slavePath().mid(QStringLiteral("/dev/").size());
        // Same model and USB IDs as the remembered adapter but another serial number.
        const FakePorts ports({{name, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                                QStringLiteral("RLB0002"), 0x0403, 0x6001}});
        QVERIFY(ports.isValid());
        QTemporaryDir config;
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("Korvane")));
        QFile settings(config.filePath(QStringLiteral("Korvane/Ringlatch_1.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // A settings file as --remember-port would have written it for an adapter with serial
        // number RLA0001 at the stranger's path.
        settings.write(QStringLiteral("[COM1]\ndescription=FT232R USB UART\ndevice=%1\n"
                                      "productId=6001\nserialNumber=RLA0001\nvendorId=0403\n")
                           .arg(stranger.slavePath())
                           .toLocal8Bit());
        settings.close();
        QProcessEnvironment env = headless();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const auto run = [&](const QStringList &arguments) {
            QProcess program;
            start(program, arguments, env, ports.wrapper());
            return finish(program);
        };

        const Run stored = run({QStringLiteral("--store"), QStringLiteral("0641234567")});
        // Exit 2 with the failure line on standard output; standard error explains the mismatch
        // line by line.
        QCOMPARE(stored.exitCode, 2);
        QCOMPARE(stored.out, QByteArray("Slanje podataka nije uspelo\n"));
        const QStringList err = QString::fromLocal8Bit(stored.err).split(u'\n');
        QCOMPARE(err.value(0), QStringLiteral("Greska na portu COM1"));
        QCOMPARE(err.value(1),
                 QStringLiteral("Zapamceni adapter (FT232R USB UART, 0403:6001, serijski broj "
                                "RLA0001) nije prikljucen; %1 je sada drugi uredjaj (FT232R USB "
                                "UART, 0403:6001, serijski broj RLB0002)")
                     .arg(stranger.slavePath()));
        QCOMPARE(
            err.value(2),
            QStringLiteral("Pronadjeni portovi: %1 (FT232R USB UART)").arg(stranger.slavePath()));
        // A short pause gives any bytes the program might have written time to reach the stranger
        // before it is checked.
        QTest::qWait(100);
        QCOMPARE(stranger.received(), QByteArray());
        // The stranger's node was never opened, not just left unwritten.
        QVERIFY(!stranger.nodeEvents().contains(QStringLiteral("open")));

        const Run readOut =
            run({QStringLiteral("--read-out"), QStringLiteral("--listen"), QStringLiteral("100")});
        // A read-out refuses the stranger the same way and also never opens it.
        QCOMPARE(readOut.exitCode, 2);
        QVERIFY(!stranger.nodeEvents().contains(QStringLiteral("open")));

        const Run listed = run({QStringLiteral("--list-ports")});
        QCOMPARE(listed.exitCode, 0);
        // The stranger is listed without the star, because no port matches the remembered
        // identity.
        QCOMPARE(listed.out, QStringLiteral("%1\tFT232R USB UART\t0403:6001\tRLB0002\n")
                                 .arg(stranger.slavePath())
                                 .toLocal8Bit());
    }

    // A name is the device's whichever way it is written: a bare name is the
    // one in /dev, blanks around it do not count. Kept with the IDs the
    // system lists for it, and marked as COM1 by --list-ports.
    void rememberedByAnyName_data()
    {
        QTest::addColumn<QString>("written"); // %1: the pseudo-terminal's name in /dev
        // %1 is replaced by the pseudo-terminal's name without /dev/.
        QTest::newRow("bare name") << "%1";
        // Leading and trailing blanks around a full path are dropped before the device is looked
        // up.
        QTest::newRow("full name, blanks around") << " /dev/%1 ";
    }
    void rememberedByAnyName()
    {
        QFETCH(QString, written);
        SimDevice device;
        const QString name = device.slavePath().mid(QStringLiteral("/dev/").size());
        const FakePorts ports({{name, QStringLiteral("USB-SERIAL CH340"), {}, {}, 0x1a86, 0x7523}});
        QVERIFY(ports.isValid());
        QTemporaryDir config;
        QProcessEnvironment env = headless();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        QProcess remember;
        start(remember, {QStringLiteral("--remember-port"), written.arg(name)}, env,
              ports.wrapper());
        const Run kept = finish(remember);
        QCOMPARE(kept.exitCode, 0);
        // The reply names the full /dev path and adds the description and USB IDs that FakePorts
        // lists for it.
        QCOMPARE(kept.out, QStringLiteral("Zapamceno: COM1 je %1 (USB-SERIAL CH340, 1A86:7523)\n")
                               .arg(device.slavePath())
                               .toLocal8Bit());
        QProcess list;
        start(list, {QStringLiteral("--list-ports")}, env, ports.wrapper());
        // The same settings then make --list-ports mark this device as COM1.
        QCOMPARE(finish(list).out, QStringLiteral("%1\tUSB-SERIAL CH340\t1A86:7523\t-\t*\n")
                                       .arg(device.slavePath())
                                       .toLocal8Bit());
    }

    // Settings that cannot be written: one line says so, and the exit code
    // says it was not done.
    void rememberedPortNotKept()
    {
        QTemporaryDir config;
        // A plain file where the settings folder must go, so the folder and its settings file
        // cannot be created.
        QFile blocker(config.filePath(QStringLiteral("Korvane")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
        blocker.close();
        QProcessEnvironment env = headless();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        QProcess program;
        start(program, {QStringLiteral("--remember-port"), QStringLiteral("/dev/ttyUSB0")}, env);
        const Run run = finish(program);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        // Standard error is exactly the line notKeptLine builds for the settings file's path,
        // followed by a line break.
        QCOMPARE(run.err,
                 (notKeptLine(config.filePath(QStringLiteral("Korvane/Ringlatch_1.conf"))) + u'\n')
                     .toLocal8Bit());
    }

    // The command line maps no GUI library: Qt Gui, Widgets and Svg belong to
    // the window's module, which only the window loads. The dynamic loader
    // names every library it loads when LD_DEBUG asks it to.
    void mapsNoGuiLibrary_data()
    {
        // Each row is one command-line mode that must run without loading any GUI library.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")};
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("--list-ports") << QStringList{QStringLiteral("--list-ports")};
        QTest::newRow("a usage error") << QStringList{QStringLiteral("--bogus")};
        QTest::newRow("--store") << QStringList{QStringLiteral("--port"), QStringLiteral("%1"),
                                                QStringLiteral("--store"),
                                                QStringLiteral("0641234567")};
    }
    void mapsNoGuiLibrary()
    {
        QFETCH(QStringList, arguments);
        SimDevice device;
        device.setAnswer("o");
        arguments.replaceInStrings(QStringLiteral("%1"), device.portPath());
        QProcessEnvironment env = headless();
        // LD_DEBUG=files makes the dynamic loader report each library it loads on standard error.
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        QProcess program;
        start(program, arguments, env);
        const Run run = finish(program);
        // A usage error exits 64; any other exit means the run itself went wrong, so the library
        // check below would prove nothing.
        QVERIFY2(run.exitCode == 0 || run.exitCode == 64, run.err.constData());
        // Qt Core always loads, so finding it proves the loader's trace reached standard error.
        QVERIFY2(run.err.contains("libQt6Core.so"), "the loader's trace is missing");
        // Neither the GUI libraries nor the window module may appear anywhere in the trace.
        for (const char *library : {"libQt6Gui", "libQt6Widgets", "libQt6Svg", "ringlatch-window"})
            QVERIFY2(!run.err.contains(library), library);
    }

    // A program whose window module is missing says so and exits; its command
    // line still works.
    void windowModuleMissing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The copy is run from a folder that holds nothing but itself.
        const QString copy = dir.filePath(QStringLiteral("ringlatch"));
        QVERIFY(QFile::copy(QStringLiteral(RINGLATCH_PROGRAM), copy));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window path get past the display check, which would
        // otherwise stop it first.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess window;
        window.setProcessEnvironment(env);
        window.start(copy, {});
        Run run = finish(window);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        // Only the start of the message is fixed; the reason after it comes from the failed load.
        QVERIFY2(run.err.startsWith("Ringlatch_1 ne moze da otvori prozor: "), run.err.constData());

        QProcess version;
        version.setProcessEnvironment(headless());
        version.start(copy, {QStringLiteral("--version")});
        run = finish(version);
        // The command line still runs from the same lone copy.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, line("Ringlatch " RINGLATCH_VERSION));
    }

    // Started for the window where no display can be opened (over SSH
    // without X forwarding, a console login): two lines and exit 1, before
    // any window is tried, instead of Qt's abort.
    void noDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Both the bare window and the window on a given port must stop before touching any
        // device.
        QTest::newRow("no options") << QStringList{};
        QTest::newRow("--port") << QStringList{QStringLiteral("--port"), QStringLiteral("%1")};
    }
    void noDisplay()
    {
        QFETCH(QStringList, arguments);
        SimDevice device;
        arguments.replaceInStrings(QStringLiteral("%1"), device.portPath());
        QProcessEnvironment env = headless();
        // Unlike the other tests, no platform is asked for, so Qt's default choice meets the
        // missing display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess program;
        start(program, arguments, env);
        const Run run = finish(program);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, line("Prozor ne moze da se otvori: nema ekrana (DISPLAY).") +
                              line("Bez prozora: ringlatch --store BROJ, ringlatch --read-out "
                                   "(ringlatch --help)"));
        // Even with --port, the node was never opened.
        QCOMPARE(device.nodeEvents(), QString()); // nothing was opened
    }

    // The window, given --port, opens that device as COM1: open, close, open.
    void windowOpensTheGivenPort()
    {
        SimDevice device;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        start(program, {QStringLiteral("--port"), device.portPath()}, env);
        // Waits for exactly this sequence of events or for the program to end, whichever comes
        // first.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return device.nodeEvents() == QStringLiteral("open close open") ||
                       program.state() == QProcess::NotRunning;
            },
            20000));
        // Still running, so the sequence did not come from a program that opened the port and then
        // crashed.
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(device.nodeEvents(), QStringLiteral("open close open"));
        // The window does not end by itself, so it is told to end and must do so within 10 s.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }
};

// The test creates no GUI application itself; the device notifiers and timers still need the event
// loop this provides.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
