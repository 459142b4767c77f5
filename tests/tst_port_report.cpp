// What the user is told about a port failure beyond the system's reason:
// built from the kind, the ports the system lists, the failed device and the
// platform's program name, without any port. Runs under Wine too, where the
// Windows program name is the one named.
#include "device_link/messages.h"
#include "device_link/port_report.h"
#include "port_fixtures.h"

#include <QTest>

using namespace ringlatch;

// Registers the error kind with the meta-type system, so that it can be a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(ringlatch::PortErrorKind)

namespace {

// A listed port, as the system names and describes it.
PortInfo port(const char *device, const char *description = "")
{
    // The description defaults to empty, and a port listed without one is shown by its name alone:
    // COM7 in the expected lines below, with no parentheses.
    return ringlatch_tests::plain(QString::fromLatin1(device), QString::fromLatin1(description));
}

} // namespace

class TestPortReport : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the kind, the ports the system lists, the device that failed, the program
    // command, and the exact lines expected after the reason. The program name is a column rather
    // than taken from the platform, so rows for both platforms run on any system.
    void addedLines_data()
    {
        QTest::addColumn<PortErrorKind>("kind");
        QTest::addColumn<QList<PortInfo>>("ports");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("lines");
        // One port has a description and one has none, so the expected list line shows both forms.
        const QList<PortInfo> windowsPorts{port("COM4", "USB-SERIAL CH340"), port("COM7")};
        const QList<PortInfo> linuxPorts{port("/dev/ttyS0", "ttyS0"),
                                         port("/dev/ttyUSB0", "FT232R USB UART")};
        const QString onWindows = QStringLiteral("Ringlatch_1.exe");
        const QString onLinux = QStringLiteral("ringlatch");

        // The hint names the first listed port that is not the failed one. COM1 failed and COM4
        // comes first, so the hint is "--port COM4".
        QTest::newRow("missing, Windows ports")
            << PortErrorKind::Missing << windowsPorts << QStringLiteral("COM1") << onWindows
            << QStringList{QStringLiteral("Pronadjeni portovi: COM4 (USB-SERIAL CH340), COM7"),
                           QStringLiteral("Drugi port se bira ovako: Ringlatch_1.exe --port COM4")};
        // /dev/ttyS0 with nothing behind it is listed by some systems: the
        // hint names the next port, not the one that just failed.
        QTest::newRow("missing, the failed port listed first")
            << PortErrorKind::Missing << linuxPorts << QStringLiteral("/dev/ttyS0") << onLinux
            << QStringList{
                   QStringLiteral("Pronadjeni portovi: /dev/ttyS0 (ttyS0), "
                                  "/dev/ttyUSB0 (FT232R USB UART)"),
                   QStringLiteral("Drugi port se bira ovako: ringlatch --port /dev/ttyUSB0")};
        // When the failed port is the only one listed, there is nothing else to suggest: the hint
        // line is dropped and only the list remains.
        QTest::newRow("missing, only the failed port listed")
            << PortErrorKind::Missing << QList<PortInfo>{port("COM1")} << QStringLiteral("COM1")
            << onWindows << QStringList{QStringLiteral("Pronadjeni portovi: COM1")};
        // Control characters and runs of blanks in a description collapse to single spaces, and
        // the trailing blank goes. "USB\r\nSerial\t Port " becomes "USB Serial Port".
        QTest::newRow("missing, a description with a line break")
            << PortErrorKind::Missing << QList<PortInfo>{port("COM3", "USB\r\nSerial\t Port ")}
            << QStringLiteral("COM1") << onWindows
            << QStringList{QStringLiteral("Pronadjeni portovi: COM3 (USB Serial Port)"),
                           QStringLiteral("Drugi port se bira ovako: Ringlatch_1.exe --port COM3")};
        // With an empty list, the two usual lines are replaced by one asking whether an adapter is
        // plugged in.
        QTest::newRow("missing, no ports")
            << PortErrorKind::Missing << QList<PortInfo>{} << QStringLiteral("/dev/ttyS0")
            << onLinux
            << QStringList{QStringLiteral(
                   "Racunar nema nijedan serijski port. Da li je adapter prikljucen?")};
        // The advice builds a ready-to-type command from the group and the login name given to
        // adviceLines, not from whoever runs the test.
        QTest::newRow("no permission")
            << PortErrorKind::NoPermission << linuxPorts << QStringLiteral("/dev/ttyUSB0")
            << onLinux
            << QStringList{
                   QStringLiteral("Nemate pravo pristupa portu. Dodajte korisnika u grupu "
                                  "dialout (adduser marko dialout) i ponovo se prijavite.")};
        QTest::newRow("held, not known by whom")
            << PortErrorKind::Held << windowsPorts << QStringLiteral("COM4") << onWindows
            << QStringList{QStringLiteral("Port koristi drugi program.")};
        // The reason already names the holder. With no lock file passed, this kind adds nothing,
        // unlike the lockAdvice rows.
        QTest::newRow("held, named in the reason")
            << PortErrorKind::HeldNamed << linuxPorts << QStringLiteral("/dev/ttyUSB0") << onLinux
            << QStringList{};
        // The reason names the adapter and what has its name; the ports
        // listed and how to take another, as for a missing device.
        QTest::newRow("the remembered adapter away, another device under its name")
            << PortErrorKind::AdapterAway << linuxPorts << QStringLiteral("/dev/ttyUSB0") << onLinux
            << QStringList{QStringLiteral("Pronadjeni portovi: /dev/ttyS0 (ttyS0), "
                                          "/dev/ttyUSB0 (FT232R USB UART)"),
                           QStringLiteral("Drugi port se bira ovako: ringlatch --port /dev/ttyS0")};
        // Gone and Other add no line, so the report is only the heading and the system's reason.
        QTest::newRow("gone") << PortErrorKind::Gone << linuxPorts << QStringLiteral("/dev/ttyUSB0")
                              << onLinux << QStringList{};
        QTest::newRow("other") << PortErrorKind::Other << linuxPorts << QStringLiteral("/dev/null")
                               << onLinux << QStringList{};
    }
    void addedLines()
    {
        QFETCH(PortErrorKind, kind);
        QFETCH(QList<PortInfo>, ports);
        QFETCH(QString, failed);
        QFETCH(QString, program);
        QFETCH(QStringList, lines);
        const QStringList added =
            adviceLines(kind, ports, failed, program, QStringLiteral("marko"));
        // Beyond the exact text, every character must be printable ASCII, 0x20 to 0x7e. This keeps
        // control characters and accented letters out of the box and standard error.
        QCOMPARE(added, lines);
        for (const QString &line : added) {
            for (QChar c : line)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(line));
        }
    }

    // Each row is one kind that involves a lock file; the expected line names that file's path.
    void lockAdvice_data()
    {
        QTest::addColumn<PortErrorKind>("kind");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("held by a program that may not be the lock's")
            << PortErrorKind::HeldNamed
            << QStringList{QStringLiteral(
                   "Ako taj program ne koristi port, obrisite /run/lock/LCK..ttyUSB0.")};
        QTest::newRow("a lock that cannot be read")
            << PortErrorKind::LockUnreadable
            << QStringList{QStringLiteral("Ako nijedan program ne koristi port, neka je "
                                          "administrator obrise: sudo rm /run/lock/LCK..ttyUSB0")};
        QTest::newRow("a stale lock that cannot be removed")
            << PortErrorKind::LockStale
            << QStringList{QStringLiteral("Nijedan program ne koristi port; neka administrator "
                                          "obrise tu datoteku: sudo rm /run/lock/LCK..ttyUSB0")};
    }
    // A lock file in the way is named, so that a stale one can be removed.
    void lockAdvice()
    {
        QFETCH(PortErrorKind, kind);
        QFETCH(QStringList, lines);
        // The sixth argument is the lock file. The ports and the failed device are the same in
        // every row, so only the kind changes the line, and no port list line appears for these
        // kinds.
        QCOMPARE(adviceLines(kind, {port("/dev/ttyS0")}, QStringLiteral("/dev/ttyUSB0"),
                             QStringLiteral("ringlatch"), QStringLiteral("marko"),
                             QStringLiteral("/run/lock/LCK..ttyUSB0")),
                 lines);
    }

    // The box and standard error: the heading, the reason, then the advice.
    void wholeReport()
    {
        const PortStatus failure = PortStatus::failure(
            QStringLiteral("COM1"), QStringLiteral("Access is denied."), PortErrorKind::Held);
        const QStringList added{QStringLiteral("Port koristi drugi program.")};
        // The expected order is a heading with the device, then the system's reason prefixed by
        // the device, then the added lines unchanged.
        QCOMPARE(portErrorLines(failure, added),
                 (QStringList{QStringLiteral("Greska na portu COM1"),
                              QStringLiteral("COM1: Access is denied."),
                              QStringLiteral("Port koristi drugi program.")}));
    }

    void programNamedAsTheUserTypesIt()
    {
#ifdef Q_OS_WIN
        QCOMPARE(platform::programCommand(), QStringLiteral("Ringlatch_1.exe"));
#else
        QCOMPARE(platform::programCommand(), QStringLiteral("ringlatch"));
#endif
        // The login name must not be empty, because the permission advice puts it into a command.
        QVERIFY(!platform::loginName().isEmpty());
    }
};

// Runs with a core application, with no GUI. The moc file is included because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestPortReport)
#include "tst_port_report.moc"
