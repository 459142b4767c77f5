// The window under faults and bad input: every byte of a read-out kept and
// sent back, a flood read out whole, pastes filtered, an unplug before a
// read-out, the window closed while it waits, and what each kind of port
// failure tells the user.
#include "device_link/port_lock.h"
#include "form_bench.h"
#include "lock_name.h"
#include "port_fixtures.h"
#include "without_file_override.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ringlatch;
using namespace ringlatch_tests;

namespace {

enum class Fault { MissingAtStart, NoPermission, HeldByNamedProgram, Gone };

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestForm1Faults : public QObject {
    Q_OBJECT
private slots:
    // Every byte value, CR LF and NUL come out in Text1 as Latin-1 characters.
    // That is no number: Send says so and puts nothing on the line.
    void everyByteReadOut()
    {
        Bench bench;
        bench.start();
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes += char(i);
        bytes += QByteArray("\r\nline\0end", 10);
        bench.device->send(bytes);
        QTest::qWait(100);
        QCOMPARE(bench.click("Command2", 0).size(), 0);
        QCOMPARE(bench.text1()->text(), QString::fromLatin1(bytes));

        bench.device->setAnswer("o");
        const QList<SeenBox> boxes = bench.click("Command1");
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Broj sme da sadrzi samo stampajuce ASCII znakove "
                                               "(od razmaka do ~); znak U+0000 nije dozvoljen"));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(bench.device->received(), QByteArray());
    }

    // A mebibyte from the device, then Read out: all of it, in order.
    void floodReadOutWhole()
    {
        Bench bench;
        bench.start();
        QByteArray flood(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < flood.size(); ++i)
            flood[i] = char('!' + (i * 7 + i / 94) % 94);

        // The longest time the event loop went without running a timer,
        // while the device floods and while the read-out fills the field.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        tick.start(5);
        bench.device->send(flood);
        QTest::qWait(200);
        const qint64 floodGap = std::exchange(longestGap, 0);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(bench.click("Command2", 0).size(), 0);
        const qint64 readOutMs = clock.elapsed();
        qInfo("1 MiB read-out: %lld ms including event processing; longest event-loop gap "
              "%lld ms during the flood, %lld ms during the read-out",
              readOutMs, floodGap, longestGap);
        // While the device floods, the window keeps answering: its event loop
        // never stops for a quarter of a second (it takes the bytes as they
        // come, a few milliseconds at a time). The read-out itself is one
        // filling of the field, bounded well above what it takes.
        QVERIFY2(floodGap < 250, qPrintable(QString::number(floodGap)));
        QVERIFY2(readOutMs < 15000, qPrintable(QString::number(readOutMs)));
        QCOMPARE(bench.text1()->text().size(), flood.size());
        QVERIFY(bench.text1()->text() == QString::fromLatin1(flood));
    }

    void paste_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::newRow("10,000 characters") << QStringLiteral("064") << QString(10000, u'5')
                                           << QStringLiteral("064") + QString(17, u'5');
        QTest::newRow("non-ASCII")
            << QString() << QStringLiteral("\u0161\u0107064\u20ac12\u00e93\U0001F4DE")
            << QStringLiteral("064123");
        QTest::newRow("control characters")
            << QStringLiteral("1") << QStringLiteral("2\t3\r\n4\x01\x1b[5\x7f")
            << QStringLiteral("1234[5");
    }
    // Ctrl+V into the number field puts in only printable ASCII, and only what fits.
    void paste()
    {
        QFETCH(QString, before);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        Bench bench;
        bench.start();
        QTest::keyClicks(bench.text1(), before);
        QApplication::clipboard()->setText(clipboard);
        QTest::keyClick(bench.text1(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bench.text1()->text(), after);

        bench.device->setAnswer("o");
        QCOMPARE(bench.click("Command1").size(), 1);
        QCOMPARE(bench.device->received(), "d" + after.toLatin1());
    }

    // Unplugged, then Read out: one box for the unplug, one for the read-out on
    // the closed port, nothing more; after the replug COM1 works again.
    void unplugBeforeReadOut()
    {
        Bench bench;
        bench.start();
        const QList<SeenBox> unplugged = catchBoxes([&] { bench.device->vanish(); }, 1);
        QCOMPARE(unplugged.size(), 1);
        QVERIFY(unplugged[0].text.startsWith(kPortError));

        const QList<SeenBox> readOut = bench.click("Command2", 1);
        QCOMPARE(readOut.size(), 1);
        QVERIFY(readOut[0].text.startsWith(kPortError));
        QCOMPARE(bench.text1()->text(), QString());
        QCOMPARE(catchBoxes([] {}, 0, 300).size(), 0);

        bench.plug();
        QCOMPARE(bench.click("Option1", 0).size(), 0);
        bench.device->send("posle");
        QTest::qWait(50);
        QCOMPARE(bench.click("Command2", 0).size(), 0);
        QCOMPARE(bench.text1()->text(), QStringLiteral("posle"));
    }

    void portErrorBox_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QList<PortInfo>>("ports");
        QTest::addColumn<QStringList>("lines");
        // %1 is COM1's device, %2 the holder's PID, %3 the user's login name.
        const QString heading = QStringLiteral("Greska na portu COM1");
        const QString missing = QStringLiteral("%1: No such file or directory");
        QTest::newRow("missing, other ports")
            << Fault::MissingAtStart
            << QList<PortInfo>{plain(QStringLiteral("/dev/ttyUSB0"),
                                     QStringLiteral("USB-SERIAL CH340")),
                               plain(QStringLiteral("/dev/ttyS4"))}
            << QStringList{
                   heading, missing,
                   QStringLiteral(
                       "Pronadjeni portovi: /dev/ttyUSB0 (USB-SERIAL CH340), /dev/ttyS4"),
                   QStringLiteral("Drugi port se bira ovako: ringlatch --port /dev/ttyUSB0")};
        QTest::newRow("missing, listed first itself")
            << Fault::MissingAtStart
            << QList<PortInfo>{plain(QStringLiteral("%1")),
                               plain(QStringLiteral("/dev/ttyACM0"), QStringLiteral("USB Serial"))}
            << QStringList{
                   heading, missing,
                   QStringLiteral("Pronadjeni portovi: %1, /dev/ttyACM0 (USB Serial)"),
                   QStringLiteral("Drugi port se bira ovako: ringlatch --port /dev/ttyACM0")};
        QTest::newRow("missing, no ports")
            << Fault::MissingAtStart << QList<PortInfo>{}
            << QStringList{heading, missing,
                           QStringLiteral(
                               "Racunar nema nijedan serijski port. Da li je adapter prikljucen?")};
        QTest::newRow("no permission")
            << Fault::NoPermission << QList<PortInfo>{}
            << QStringList{heading, QStringLiteral("%1: Permission denied"),
                           QStringLiteral("Nemate pravo pristupa portu. Dodajte korisnika u grupu "
                                          "dialout (adduser %3 dialout) i ponovo se prijavite.")};
        // %4 is the lock file.
        QTest::newRow("held by a named program")
            << Fault::HeldByNamedProgram << QList<PortInfo>{}
            << QStringList{heading,
                           QStringLiteral("%1: Port koristi drugi program: sleep (PID %2, %4)"),
                           QStringLiteral("Ako taj program ne koristi port, obrisite %4.")};
        QTest::newRow("gone while open")
            << Fault::Gone << QList<PortInfo>{}
            << QStringList{heading, QStringLiteral("%1: uredjaj je iskljucen")};
    }
    // The box reads "Greska na portu COM1", the reason, and what the user can
    // do about it, with the ports the system lists when the box is built.
    void portErrorBox()
    {
        QFETCH(Fault, fault);
        QFETCH(QList<PortInfo>, ports);
        QFETCH(QStringList, lines);
        Bench bench(fault != Fault::MissingAtStart);
        for (PortInfo &port : ports)
            port.device.replace(QStringLiteral("%1"), bench.com1);
        int listings = 0;
        bench.ports = [&] {
            ++listings;
            return ports;
        };
        QTemporaryDir locks;
        QProcess holder;
        qint64 holderPid = 0;
        QList<SeenBox> boxes;
        switch (fault) {
        case Fault::MissingAtStart:
            boxes = bench.start(1);
            QCOMPARE(listings, 1);
            break;
        case Fault::NoPermission: {
            bench.start();
            const QByteArray node = bench.device->slavePath().toLocal8Bit();
            QVERIFY(::chmod(node.constData(), 0) == 0);
            const WithoutFileOverride asUser;
            if (!asUser.works())
                QSKIP("root's file capabilities cannot be dropped here");
            boxes = bench.click("Option1");
            break;
        }
        case Fault::HeldByNamedProgram: {
            bench.start();
            holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(holder.waitForStarted());
            holderPid = holder.processId();
            QFile lock(locks.filePath(uucpLockName(bench.com1)));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(holderPid).rightJustified(10) + '\n');
            lock.close();
            bench.port()->setLockDirectories({locks.path()});
            boxes = bench.click("Option1");
            break;
        }
        case Fault::Gone:
            bench.start();
            boxes = catchBoxes([&] { bench.device->vanish(); }, 1);
            break;
        }
        holder.kill();
        holder.waitForFinished();

        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        lines.replaceInStrings(QStringLiteral("%1"), bench.com1)
            .replaceInStrings(QStringLiteral("%2"), QString::number(holderPid))
            .replaceInStrings(QStringLiteral("%3"),
                              QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name))
            .replaceInStrings(
                QStringLiteral("%4"),
                locks.filePath(QStringLiteral("LCK..") + QString(bench.com1).replace(u'/', u'_')));
        QCOMPARE(boxes[0].text.split(QStringLiteral("\r\n")), lines);
        QCOMPARE(boxes[0].text, lines.join(QStringLiteral("\r\n")));
        QVERIFY(boxes[0].copied.contains(boxes[0].text));
        // The list is made once per box, where it is shown or offers the
        // choice of another port; never for a missing permission.
        if (fault != Fault::MissingAtStart)
            QCOMPARE(listings, fault == Fault::NoPermission ? 0 : 1);
        QVERIFY(!bench.port()->isOpen());
    }

    // Pulled out while the window is idle and plugged back: the one box, then
    // the adapter is opened again by itself, with no box, within a second of
    // its name coming back, and the next Send reaches the device without a
    // click on COM1. The device link waits only while the adapter is away.
    void reconnectsByItself()
    {
        Bench bench;
        bench.start();
        auto *link = bench.form->findChild<DeviceLink *>();
        QVERIFY(link);
        QVERIFY(!link->watching());

        const QList<SeenBox> unplugged = catchBoxes([&] { bench.device->vanish(); }, 1);
        QCOMPARE(unplugged.size(), 1);
        QVERIFY(unplugged[0].text.startsWith(kPortError));
        QVERIFY(link->watching());
        // Away for a while: nothing more is shown.
        QCOMPARE(catchBoxes([] { QTest::qWait(1500); }, 0, 0).size(), 0);
        QVERIFY(!bench.port()->isOpen());

        QElapsedTimer back;
        back.start();
        bench.plug();
        bench.device->setAnswer("o");
        QTRY_VERIFY_WITH_TIMEOUT(bench.port()->isOpen(), 1000);
        qInfo("opened %lld ms after the adapter came back", back.elapsed());
        QVERIFY(!link->watching());
        bench.text1()->setText(QStringLiteral("0641234567"));
        const QList<SeenBox> sent = bench.click("Command1");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].text, QString::fromLatin1(kStoredMessage));
        QCOMPARE(bench.device->received(), QByteArray("d0641234567"));
    }

    // The adapter plugged in only after the window started: the box says it
    // is missing, and once it is there the window opens it by itself and
    // Send reaches it. The same for a port a program held at start and let
    // go of later.
    void openedWhenItAppears_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("missing at start") << false;
        QTest::newRow("held by another program at start") << true;
    }
    void openedWhenItAppears()
    {
        QFETCH(bool, held);
        Bench bench(held);
        QProcess holder;
        QFile lock;
        if (held) {
            // A lock file of a running program, where Qt looks for it too.
            holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
            QVERIFY(holder.waitForStarted());
            lock.setFileName(QStringLiteral("/tmp/") + uucpLockName(bench.com1));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(holder.processId()).rightJustified(10) + '\n');
            lock.close();
        }
        const QList<SeenBox> atStart = bench.start(1);
        QCOMPARE(atStart.size(), 1);
        QVERIFY(atStart[0].text.startsWith(kPortError));
        auto *link = bench.form->findChild<DeviceLink *>();
        QVERIFY(link->watching());
        QVERIFY(!bench.port()->isOpen());

        QElapsedTimer ready;
        ready.start();
        if (held) {
            holder.kill();
            holder.waitForFinished();
            lock.remove(); // as a program that lets go does
        } else {
            bench.plug();
        }
        QTRY_VERIFY_WITH_TIMEOUT(bench.port()->isOpen(), 1000);
        qInfo("opened %lld ms after the port was ready", ready.elapsed());
        QVERIFY(!link->watching());
        QVERIFY(bench.find<QRadioButton>("Option1")->isChecked());
        bench.device->setAnswer("o");
        bench.text1()->setText(QStringLiteral("0641234567"));
        const QList<SeenBox> sent = bench.click("Command1");
        QCOMPARE(sent.value(0).text, QString::fromLatin1(kStoredMessage));
        QCOMPARE(bench.device->received(), QByteArray("d0641234567"));
    }

    // Pulled out during a store: the store fails, and the adapter that comes
    // back is opened again, but the store is not sent again. A click on COM1
    // reopens at once and ends the wait.
    void storeCutOffIsNotSentAgain()
    {
        Bench bench;
        bench.start();
        auto *link = bench.form->findChild<DeviceLink *>();
        bench.text1()->setText(QStringLiteral("0641234567"));
        bench.device->setAnswer({});
        QTimer::singleShot(100, bench.device.get(), [&] { bench.device->vanish(); });
        const QList<SeenBox> boxes = bench.click("Command1", 2);
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes[0].text.startsWith(kPortError));
        QCOMPARE(boxes[1].text, QString::fromLatin1(kNotStoredMessage));
        QVERIFY(link->watching());

        bench.plug();
        QTRY_VERIFY_WITH_TIMEOUT(bench.port()->isOpen(), 2500);
        QTest::qWait(300);
        QCOMPARE(bench.device->received(), QByteArray());

        // Pulled again; plugged back; COM1 clicked before the watch's turn.
        QCOMPARE(catchBoxes([&] { bench.device->vanish(); }, 1).size(), 1);
        QVERIFY(link->watching());
        bench.plug();
        QCOMPARE(bench.click("Option1", 0).size(), 0);
        QVERIFY(bench.port()->isOpen());
        QVERIFY(!link->watching());
        QCOMPARE(bench.device->received(), QByteArray());
    }

    // A store is acknowledged only by what the device sends after the
    // request. An answer too late for its own store waits for the next
    // read-out and does not acknowledge the next store; bytes the device sent
    // unasked before a store do not spoil it, and are read out afterwards.
    void answerIsWhatComesAfterTheRequest()
    {
        Bench bench;
        bench.start();
        bench.device->setAnswer("o", 1500);
        QList<SeenBox> boxes = bench.click("Command1");
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Slanje podataka nije uspelo"));
        // The late answer has reached the window's port, not only left the device.
        QSignalSpy arrived(bench.port(), &SerialPort::readyRead);
        QVERIFY(QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 3000));
        QCOMPARE(bench.device->sent(), QByteArray("o"));

        bench.device->setAnswer({});
        boxes = bench.click("Command1");
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Slanje podataka nije uspelo"));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);

        bench.device->send(QByteArray("\0RL2 spreman\r\n", 14));
        QVERIFY(bench.device->waitUntilQueued(14));
        bench.device->setAnswer("o");
        boxes = bench.click("Command1");
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Podaci uspesno upisani u eprom uredjaja!"));

        QCOMPARE(bench.click("Command2", 0).size(), 0);
        QCOMPARE(bench.text1()->text(),
                 QStringLiteral("o") + QString(QChar(0)) + QStringLiteral("RL2 spreman\r\n"));
        QCOMPARE(bench.device->received(), QByteArray("d").repeated(3));
    }

    // The port fails after a store has ended but before its outcome has
    // reached the window: the outcome is shown, then the failure, once.
    void failureAfterTheStoreEnded()
    {
        Bench bench;
        bench.start();
        bench.device->setAnswer("o");
        auto *link = bench.form->findChild<DeviceLink *>();
        QVERIFY(link);
        // Runs as the store's outcome is handed on, before the window has it.
        QObject::connect(link, &DeviceLink::stored, link, [&] {
            bench.device->vanish();
            bench.port()->close();
            emit bench.port()->failed(PortStatus::failure(
                bench.com1, QStringLiteral("uredjaj je iskljucen"), PortErrorKind::Gone));
        });
        const QList<SeenBox> boxes = bench.click("Command1", 2);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].text, QStringLiteral("Podaci uspesno upisani u eprom uredjaja!"));
        QCOMPARE(
            boxes[1].text,
            QStringLiteral("Greska na portu COM1\r\n%1: uredjaj je iskljucen").arg(bench.com1));
        QCOMPARE(catchBoxes([] {}, 0, 300).size(), 0);
    }

    void sendOnlyANumber_data()
    {
        QTest::addColumn<QByteArray>("readOut");
        QTest::addColumn<QString>("problem");
        QTest::newRow("10,000 characters")
            << QByteArray(10000, '5')
            << QStringLiteral("Broj je duzi od 20 znakova (ima ih 10000)");
        QTest::newRow("CR LF") << QByteArray("064\r\n")
                               << QStringLiteral("Broj sme da sadrzi samo stampajuce ASCII znakove "
                                                 "(od razmaka do ~); znak U+000D nije dozvoljen");
        QTest::newRow("a byte above ASCII")
            << QByteArray("064\xe9")
            << QStringLiteral("Broj sme da sadrzi samo stampajuce ASCII "
                              "znakove (od razmaka do ~); znak U+00E9 "
                              "nije dozvoljen");
    }
    // A read-out can put anything the device sent into the field. Send then
    // sends nothing and says why, as the command line does.
    void sendOnlyANumber()
    {
        QFETCH(QByteArray, readOut);
        QFETCH(QString, problem);
        Bench bench;
        bench.start();
        bench.device->setAnswer("o");
        bench.device->send(readOut);
        // Until the window has it all: nothing left on the line, and no byte
        // for a while.
        QElapsedTimer sinceLast;
        sinceLast.start();
        const auto arrived =
            QObject::connect(bench.port(), &SerialPort::readyRead, [&] { sinceLast.restart(); });
        QVERIFY(QTest::qWaitFor(
            [&] { return sinceLast.elapsed() > 100 && !bench.device->waitUntilQueued(1, 0); },
            10000));
        QObject::disconnect(arrived);
        QCOMPARE(bench.click("Command2", 0).size(), 0);
        QCOMPARE(bench.text1()->text().size(), readOut.size());
        const QList<SeenBox> boxes = bench.click("Command1");
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Ringlatch_1"));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].text, problem);
        QCOMPARE(bench.device->received(), QByteArray());
        QCOMPARE(bench.text1()->text(), QString::fromLatin1(readOut));
    }

    // Closing the window while it waits: no box, no crash, the cursor restored,
    // and the device's late answer is of no concern to anyone.
    void closeDuringTheWait()
    {
        Bench bench;
        bench.start();
        bench.device->setAnswer("o", 300);
        const QList<SeenBox> boxes = catchBoxes(
            [&] {
                QTest::mouseClick(bench.find<QPushButton>("Command1"), Qt::LeftButton);
                QVERIFY(bench.device->waitForReceived(1));
                QVERIFY(bench.form->waiting());
                QVERIFY(bench.form->close());
                bench.form.reset();
                QTest::qWait(1500);
            },
            0, 0);
        QCOMPARE(boxes.size(), 0);
        QCOMPARE(bench.device->requests(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestForm1Faults)
#include "tst_form1_faults.moc"
