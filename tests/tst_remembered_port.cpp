// The adapter chosen as COM1, found again among the ports the system lists
// now: by its name, or by its USB IDs under another name, and never by a
// guess between two adapters alike.
#include "device_link/com1.h"
#include "device_link/device_link.h"
#include "device_link/platform.h"
#include "device_link/port_memory.h"
#include "device_link/remembered_port.h"
#include "port_fixtures.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ringlatch;
using namespace ringlatch_tests;

// Registers both enums with the meta-type system. How is a QTest data column in findAgain_data and
// is read back with QFETCH.
Q_DECLARE_METATYPE(ringlatch::FoundPort::How)
Q_DECLARE_METATYPE(ringlatch::Com1::Source)

class TestRememberedPort : public QObject {
    Q_OBJECT
#ifndef Q_OS_WIN
    // The user's settings are never touched: the native format's files go
    // to a folder of the test's own.
    QTemporaryDir config_;
    // This is where the native format puts the organisation and application file under the folder
    // set in initTestCase. keptAsWritten and writeSettings use this path directly.
    QString settingsFile() const
    {
        return config_.filePath(QStringLiteral("Korvane/Ringlatch_1.conf"));
    }
    void writeSettings(const QByteArray &content) const
    {
        // The folder is made first because init removes it before each test.
        QVERIFY(QDir().mkpath(config_.filePath(QStringLiteral("Korvane"))));
        QFile file(settingsFile());
        // Truncate keeps a shorter content from leaving the tail of an earlier one. The file is
        // closed when QFile goes out of scope, before any load.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
#endif

    static QList<PortInfo> laterPorts()
    {
        // The ports of a later run. The chosen adapter shows up with the same IDs and serial under
        // another name. Its path does not exist, so an open there fails.
        return {plain(QStringLiteral("/dev/ttyS0")),
                usb(QStringLiteral("/nonexistent/ttyUSB1"), 0x0403, 0x6001,
                    QStringLiteral("A50285BI"), QStringLiteral("FT232R USB UART"))};
    }

private slots:
#ifndef Q_OS_WIN
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        // Runs before any PortMemory or DeviceLink is made, so all user-scope settings land in the
        // temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    }
    void init()
    {
        // Removes both a folder and a plain file of that name, because settingsCannotBeWritten
        // leaves a file there. Each test then starts with nothing kept.
        QDir(config_.filePath(QStringLiteral("Korvane"))).removeRecursively();
        QFile::remove(config_.filePath(QStringLiteral("Korvane")));
    }

    // Which device is COM1: --port for this run, else the kept adapter found
    // again, else the platform's COM1.
    void com1FromPortThenRememberedThenDefault()
    {
        const QString com1 = QString::fromLatin1(kCom1Device);
        // With no --port value and nothing kept, the platform's default is chosen.
        QCOMPARE(DeviceLink().decide().device, com1);
        QCOMPARE(DeviceLink().decide().source, Com1::Source::Default);

        // The list as it stood when the adapter was chosen; remember takes the adapter's IDs,
        // serial and description from it.
        const QList<PortInfo> chosenFrom{
            usb("/dev/ttyUSB0", 0x0403, 0x6001, "A50285BI", "FT232R USB UART")};
        {
            // The first argument is the --port value, empty here, and the third supplies the
            // listed ports. The link lives only in this block, so the next link knows the choice
            // only through the settings.
            DeviceLink link({}, nullptr, [&] { return chosenFrom; });
            QVERIFY(link.remember(QStringLiteral("/dev/ttyUSB0")));
            QCOMPARE(link.decide().device, QStringLiteral("/dev/ttyUSB0"));
        }
        // A later run: the adapter is ttyUSB1 now.
        DeviceLink later({}, nullptr, laterPorts);
        // The adapter is found by its IDs under a new name, so the source is Remembered.
        QCOMPARE(later.decide().source, Com1::Source::Remembered);
        QCOMPARE(later.decide().device, QStringLiteral("/nonexistent/ttyUSB1"));
        // The open fails because the path does not exist, but device() still reports the decided
        // name: a failed open does not decide again.
        QVERIFY(!later.open().ok()); // no such device here; the decision stands
        QCOMPARE(later.device(), QStringLiteral("/nonexistent/ttyUSB1"));
        QCOMPARE(later.com1Description(), QStringLiteral("FT232R USB UART"));

        // --port wins, and is not kept.
        const DeviceLink given(QStringLiteral("/dev/ttyS3"), nullptr, laterPorts);
        QCOMPARE(given.decide().source, Com1::Source::PortOption);
        QCOMPARE(given.decide().device, QStringLiteral("/dev/ttyS3"));
        QCOMPARE(given.com1Description(), QString());
        // A run with --port leaves the kept adapter as it was.
        QCOMPARE(PortMemory().load().device, QStringLiteral("/dev/ttyUSB0"));

        // Forgotten: the platform's COM1 again.
        DeviceLink forgetting({}, nullptr, laterPorts);
        // After forget, both this link and a fresh one fall back to the default.
        QVERIFY(forgetting.forget());
        QCOMPARE(forgetting.decide().device, com1);
        QCOMPARE(DeviceLink({}, nullptr, laterPorts).decide().source, Com1::Source::Default);
    }

    // What the settings file holds, in the platform's own format.
    void keptAsWritten()
    {
        const PortInfo listed =
            usb(QStringLiteral("/dev/ttyUSB0"), 0x1a86, 0x7523, {}, QStringLiteral("USB Serial"),
                QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"));
        // No serial number was listed; the expected text has no key for it.
        QVERIFY(PortMemory().save(RememberedPort::of(listed.device, {listed})));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // IDs are written as upper-case hexadecimal, so 0x1a86 becomes 1A86. The location is kept
        // as listed.
        QCOMPARE(file.readAll(),
                 QByteArray("[COM1]\n"
                            "description=USB Serial\n"
                            "device=/dev/ttyUSB0\n"
                            "location=/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n"
                            "productId=7523\n"
                            "vendorId=1A86\n"));
    }

    // Settings written by hand or by an older version: the device as the
    // program names it now; a link udev made by the adapter's IDs is not
    // what identifies it (its IDs are), and is left out.
    void keptByAnOlderVersion()
    {
        // An extra key, a bare name with blanks around it, and IDs: only the device and the IDs
        // are taken.
        writeSettings("[COM1]\n"
                      "byIdPath=/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0\n"
                      "device= ttyUSB0 \n"
                      "productId=7523\n"
                      "vendorId=1A86\n");
        const RememberedPort kept = PortMemory().load();
        // The blanks are trimmed and the bare name is put in /dev, the same rule normalNames
        // checks.
        QCOMPARE(kept.device, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(usbIds(kept), QStringLiteral("1A86:7523"));
        QVERIFY(kept.location.isEmpty());
    }

    // Settings that cannot be read, are half written or hold nonsense: the
    // default, never a crash.
    void badSettings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        // The size is given because the bytes start with a NUL, which would otherwise end the
        // array at once.
        QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe[\x01\n=\n\x80\x81", 10);
        // IDs with no device are not enough to keep anything.
        QTest::newRow("no device, IDs only")
            << QByteArray("[COM1]\nvendorId=1A86\nproductId=7523\n");
        QTest::newRow("device cut off") << QByteArray("[COM1]\ndevice=");
        // The quoted value with an escaped \n reads as a name with a line break, which deviceNames
        // shows is not acceptable.
        QTest::newRow("device with a line break") << QByteArray("[COM1]\ndevice=\"COM4\\nCOM5\"\n");
        QTest::newRow("device with an escape") << QByteArray("[COM1]\ndevice=COM4\x1b[2J\n");
        QTest::newRow("vendor ID not hexadecimal")
            << QByteArray("[COM1]\ndevice=COM4\nvendorId=zzzz\nproductId=7523\n");
        // Five hexadecimal digits are more than an ID of four holds: 0x11A86 is above 0xFFFF.
        QTest::newRow("vendor ID too long")
            << QByteArray("[COM1]\ndevice=COM4\nvendorId=11A86\nproductId=7523\n");
        QTest::newRow("product ID missing") << QByteArray("[COM1]\ndevice=COM4\nvendorId=1A86\n");
        // QSettings reads an unquoted value with a comma as a list of strings, not as one name.
        QTest::newRow("device a list") << QByteArray("[COM1]\ndevice=COM4, COM5\n");
        // The @Rect form makes QSettings read a rectangle variant instead of a string.
        QTest::newRow("a variant of another type") << QByteArray("[COM1]\ndevice=@Rect(1 2 3 4)\n");
    }
    void badSettings()
    {
        QFETCH(QByteArray, content);
        writeSettings(content);
        QVERIFY(PortMemory().load().isNull());
        // Even with the adapter listed in laterPorts, a null load leaves the platform's default.
        QCOMPARE(DeviceLink({}, nullptr, laterPorts).decide().device,
                 QString::fromLatin1(kCom1Device));
    }

    void settingsFileIsAFolder()
    {
        // A folder at the file's own path makes the settings unreadable.
        QVERIFY(QDir().mkpath(settingsFile()));
        QVERIFY(PortMemory().load().isNull());
        DeviceLink link({}, nullptr, laterPorts);
        QCOMPARE(link.decide().device, QString::fromLatin1(kCom1Device));
        // Nor can it be written: the choice holds for this run.
        QVERIFY(!link.remember(QStringLiteral("/nonexistent/ttyUSB1")));
        // remember reports failure, yet the chosen device still holds for this link.
        QCOMPARE(link.decide().device, QStringLiteral("/nonexistent/ttyUSB1"));
    }

    // Where the folder cannot be made (a file stands in its place, which
    // stops root as well as a user), the choice holds for this run only.
    void settingsCannotBeWritten()
    {
        // An empty file takes the organisation folder's name, so the folder cannot be made.
        QFile blocker(config_.filePath(QStringLiteral("Korvane")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DeviceLink link({}, nullptr, laterPorts);
        QVERIFY(!link.remember(QStringLiteral("/nonexistent/ttyUSB1")));
        // Chosen marks a choice that was not kept; it lasts only for this link.
        QCOMPARE(link.decide().source, Com1::Source::Chosen);
        QCOMPARE(link.decide().device, QStringLiteral("/nonexistent/ttyUSB1"));
        QVERIFY(!link.forget());
        // The line telling the user the choice was not kept names the settings file.
        QVERIFY(notKeptLine(link.memoryLocation()).contains(QStringLiteral("Ringlatch_1.conf")));
        // A new link cannot see the unkept choice.
        QCOMPARE(DeviceLink({}, nullptr, laterPorts).decide().source, Com1::Source::Default);
    }
#endif

    void findAgain_data()
    {
        using How = FoundPort::How;
        QTest::addColumn<PortInfo>("remembered"); // as listed when it was chosen
        QTest::addColumn<QList<PortInfo>>("ports");
        // An empty found device goes with How values Away and Alike: nothing is opened as COM1.
        QTest::addColumn<QString>("found"); // empty: nothing may be opened as COM1
        QTest::addColumn<How>("how");

        // Shortens the Latin-1 conversions in the rows below.
        const auto q = [](const char *text) { return QString::fromLatin1(text); };
        // ch340 has IDs but no serial. ftdi and ftdiOther are the same model with different
        // serials. inSocket2 also carries a location.
        const PortInfo ch340 = usb(q("COM4"), 0x1a86, 0x7523);
        const PortInfo ftdi = usb(q("/dev/ttyUSB0"), 0x0403, 0x6001, q("A50285BI"), q("FT232R"));
        const PortInfo ftdiOther =
            usb(q("/dev/ttyUSB0"), 0x0403, 0x6001, q("B7731XQ"), q("FT232R"));
        const PortInfo inSocket2 =
            usb(q("/dev/ttyUSB0"), 0x1a86, 0x7523, {}, q("CH340"), q("pci-usb-0:2"));

        QTest::newRow("same name, same IDs")
            << ch340 << QList<PortInfo>{plain(q("COM1")), ch340} << "COM4" << How::SameName;
        QTest::newRow("another COM number, same IDs")
            << ch340 << QList<PortInfo>{plain(q("COM1")), usb(q("COM7"), 0x1a86, 0x7523)} << "COM7"
            << How::SameIds;
        QTest::newRow("ttyUSB1 now, same IDs and serial")
            << ftdi
            << QList<PortInfo>{plain(q("/dev/ttyS0")),
                               usb(q("/dev/ttyUSB1"), 0x0403, 0x6001, q("A50285BI"))}
            << "/dev/ttyUSB1" << How::SameIds;
        // The serial tells the two apart. ftdiOther now has the remembered name, so ours is found
        // by IDs and serial under ttyUSB1.
        QTest::newRow("another adapter of the model has the name, ours moved")
            << ftdi
            << QList<PortInfo>{ftdiOther, usb(q("/dev/ttyUSB1"), 0x0403, 0x6001, q("A50285BI"))}
            << "/dev/ttyUSB1" << How::SameIds;
        // The number would go to another device: nothing is COM1.
        QTest::newRow("another adapter of the model has the name, ours away")
            << ftdi << QList<PortInfo>{ftdiOther} << "" << How::Away;
        QTest::newRow("only another adapter of the model, with another serial")
            << ftdi << QList<PortInfo>{usb(q("/dev/ttyUSB2"), 0x0403, 0x6001, q("B7731XQ"))} << ""
            << How::Away;
        // The remembered name alone is not enough: a port under it with other IDs, or with no IDs,
        // is not the adapter.
        QTest::newRow("same name, other IDs: not ours")
            << ch340 << QList<PortInfo>{usb(q("COM4"), 0x067b, 0x2303)} << "" << How::Away;
        QTest::newRow("same name, listed without IDs: not ours")
            << ch340 << QList<PortInfo>{plain(q("COM4"))} << "" << How::Away;
        // With two adapters of the model and no serials, neither is picked. This holds even when
        // one of them has the remembered name.
        QTest::newRow("same model twice without serials: no guess")
            << ch340
            << QList<PortInfo>{usb(q("COM5"), 0x1a86, 0x7523), usb(q("COM6"), 0x1a86, 0x7523)} << ""
            << How::Alike;
        // On Linux adapters are numbered as they were plugged in: the name
        // does not tell two alike apart.
        QTest::newRow("same model twice without serials, one under the name: no guess")
            << ch340
            << QList<PortInfo>{usb(q("COM5"), 0x1a86, 0x7523), usb(q("COM4"), 0x1a86, 0x7523)} << ""
            << How::Alike;
        // The location breaks the tie between two alike: the one in the remembered socket is
        // chosen, as SameSocket.
        QTest::newRow("same model twice without serials, one in the remembered socket")
            << inSocket2
            << QList<PortInfo>{usb(q("/dev/ttyUSB0"), 0x1a86, 0x7523, {}, q("CH340"),
                                   q("pci-usb-0:1")),
                               usb(q("/dev/ttyUSB1"), 0x1a86, 0x7523, {}, q("CH340"),
                                   q("pci-usb-0:2"))}
            << "/dev/ttyUSB1" << How::SameSocket;
        QTest::newRow("same model twice without serials, neither in the remembered socket")
            << inSocket2
            << QList<PortInfo>{usb(q("/dev/ttyUSB0"), 0x1a86, 0x7523, {}, q("CH340"),
                                   q("pci-usb-0:1")),
                               usb(q("/dev/ttyUSB1"), 0x1a86, 0x7523, {}, q("CH340"),
                                   q("pci-usb-0:3"))}
            << "" << How::Alike;
        // With only one adapter of the model, it is taken by its IDs even in another socket. The
        // location is only asked when two are alike.
        QTest::newRow("the only one of the model, moved to another socket")
            << inSocket2
            << QList<PortInfo>{usb(q("/dev/ttyUSB3"), 0x1a86, 0x7523, {}, q("CH340"),
                                   q("pci-usb-0:4"))}
            << "/dev/ttyUSB3" << How::SameIds;
        // A port remembered without USB IDs is found again by its name alone.
        QTest::newRow("Bluetooth port remembered: its name")
            << plain(q("COM5"), kBluetooth)
            << QList<PortInfo>{usb(q("COM4"), 0x1a86, 0x7523), plain(q("COM5"), kBluetooth)}
            << "COM5" << How::ByName;
        // An adapter with IDs is never matched to a port listed without IDs.
        QTest::newRow("adapter away, a Bluetooth port listed: never that")
            << ch340 << QList<PortInfo>{plain(q("COM5"), kBluetooth), plain(q("COM6"), kBluetooth)}
            << "" << How::Away;
        QTest::newRow("nothing listed") << ch340 << QList<PortInfo>{} << "" << How::Away;
        // A typed device that the system does not list is still given back by its name.
        QTest::newRow("typed device, nothing listed")
            << plain(q("/dev/rfcomm0")) << QList<PortInfo>{} << "/dev/rfcomm0" << How::ByName;
    }

    void findAgain()
    {
        QFETCH(PortInfo, remembered);
        QFETCH(QList<PortInfo>, ports);
        QFETCH(QString, found);
        QFETCH(FoundPort::How, how);
        // The namespace is named because, inside this class, a bare findAgain would mean this
        // slot.
        const FoundPort result =
            ringlatch::findAgain(RememberedPort::of(remembered.device, {remembered}), ports);
        QCOMPARE(result.device, found);
        QCOMPARE(result.how, how);
    }

    // What is kept of a device comes from the system's list; a device not
    // listed is kept by its name alone, and a link to a listed one by the
    // name the system lists.
    void rememberedFromTheList()
    {
        const PortInfo listed =
            usb(QStringLiteral("/dev/ttyUSB0"), 0x0403, 0x6001, QStringLiteral("A50285BI"),
                QStringLiteral("FT232R USB UART"), QStringLiteral("pci-usb-0:2"));
        // Of the listed ports, the one whose device matches the given name is the one kept.
        const RememberedPort kept =
            RememberedPort::of(listed.device, {plain(QStringLiteral("/dev/ttyS0")), listed});
        QCOMPARE(kept.description, listed.description);
        QVERIFY(kept.hasUsbIds);
        QCOMPARE(usbIds(kept), QStringLiteral("0403:6001"));
        QCOMPARE(kept.serialNumber, listed.serialNumber);
        QCOMPARE(kept.location, listed.location);

        // A name that is not listed is kept with no IDs and no description.
        const RememberedPort typed = RememberedPort::of(QStringLiteral("/dev/ttyS4"), {listed});
        QCOMPARE(typed.device, QStringLiteral("/dev/ttyS4"));
        QVERIFY(!typed.hasUsbIds);
        QVERIFY(typed.description.isEmpty());

#ifndef Q_OS_WIN
        QTemporaryDir dir;
        const QString node = dir.filePath(QStringLiteral("ttyUSB0"));
        const QString link = dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI"));
        // Opening for writing creates the empty file that the link points to.
        QFile(node).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(node, link));
        PortInfo atNode = listed;
        atNode.device = node;
        // The link is followed to the listed node, so the kept device is the node's name and
        // carries its IDs.
        const RememberedPort linked = RememberedPort::of(link, {atNode});
        QCOMPARE(linked.device, node);
        QCOMPARE(usbIds(linked), QStringLiteral("0403:6001"));
#endif
    }

    // Why COM1 stays closed when the adapter is not found, naming it and
    // what is under its name now.
    void notFoundReasons_data()
    {
        QTest::addColumn<QList<PortInfo>>("ports");
        QTest::addColumn<QString>("reason");
        // The adapter is described by description, IDs and serial; each reason adds what is under
        // its old name now.
        const QString adapter = QStringLiteral(
            "Zapamceni adapter (FT232R USB UART, 0403:6001, serijski broj RLA0001) ");
        QTest::newRow("not listed")
            << QList<PortInfo>{}
            << adapter + QStringLiteral("nije prikljucen (bio je /dev/ttyUSB0)");
        QTest::newRow("another adapter under its name")
            << QList<PortInfo>{usb(QStringLiteral("/dev/ttyUSB0"), 0x0403, 0x6001,
                                   QStringLiteral("RLB0002"), QStringLiteral("FT232R USB UART"))}
            << adapter + QStringLiteral("nije prikljucen; /dev/ttyUSB0 je sada drugi uredjaj "
                                        "(FT232R USB UART, 0403:6001, serijski broj RLB0002)");
        QTest::newRow("a port without IDs under its name")
            << QList<PortInfo>{plain(QStringLiteral("/dev/ttyUSB0"))}
            << adapter + QStringLiteral("nije prikljucen; /dev/ttyUSB0 je sada drugi uredjaj "
                                        "(bez USB oznaka)");
    }
    void notFoundReasons()
    {
        QFETCH(QList<PortInfo>, ports);
        QFETCH(QString, reason);
        const PortInfo listed = usb(QStringLiteral("/dev/ttyUSB0"), 0x0403, 0x6001,
                                    QStringLiteral("RLA0001"), QStringLiteral("FT232R USB UART"));
        const RememberedPort kept = RememberedPort::of(listed.device, {listed});
        // The reason is built from the kept adapter and the result of looking for it in the rows'
        // ports.
        QCOMPARE(notFoundReason(kept, ringlatch::findAgain(kept, ports)), reason);
    }

    // One name for one device, wherever a name comes in.
    void normalNames_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("normal");
#ifdef Q_OS_WIN
        QTest::newRow("blanks around") << "  COM4 "
                                       << "COM4";
        QTest::newRow("lower case") << "com4"
                                    << "COM4";
        QTest::newRow("device namespace") << "\\\\.\\COM10"
                                          << "COM10";
        QTest::newRow("not a COM name") << "\\\\.\\CNCA0"
                                        << "CNCA0";
#else
        // A bare name, or pts/3, is taken as a name in /dev.
        QTest::newRow("a bare name is in /dev") << "ttyUSB0"
                                                << "/dev/ttyUSB0";
        QTest::newRow("a pseudo-terminal") << "pts/3"
                                           << "/dev/pts/3";
        QTest::newRow("a path, trailing blank") << "/dev/ttyS9 "
                                                << "/dev/ttyS9";
        // A path starting with ./ is kept as typed rather than put in /dev.
        QTest::newRow("relative to the folder") << "./ttyS9"
                                                << "./ttyS9";
#endif
    }
    void normalNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, normal);
        QCOMPARE(platform::normalDeviceName(given), normal);
    }

    void deviceNames_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("COM4") << "COM4" << true;
        // Long paths with slashes are acceptable.
        QTest::newRow("a path") << "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "  " << false;
        // Any control character or DEL in the name rejects it, as do empty or blank-only names.
        QTest::newRow("line break") << "COM4\nCOM5" << false;
        QTest::newRow("escape") << "COM4\x1b[2J" << false;
        QTest::newRow("tab") << "COM\t4" << false;
        QTest::newRow("DEL") << "COM4\x7f" << false;
        // A name of 5000 characters is rejected for its length alone.
        QTest::newRow("too long") << QString(5000, u'x') << false;
    }
    void deviceNames()
    {
        QFETCH(QString, device);
        QFETCH(bool, acceptable);
        QCOMPARE(acceptableDeviceName(device), acceptable);
    }
};

// Runs with a core application, with no GUI. The moc file is included because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestRememberedPort)
#include "tst_remembered_port.moc"
