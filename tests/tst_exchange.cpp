#include "device_link/exchange.h"
#include "device_link/port_report.h"
#include "device_link/serial_port.h"
#include "sim_device.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <vector>

using namespace ringlatch;

Q_DECLARE_METATYPE(ringlatch::StoreResult)

namespace {

// Whether `whole` is `a` and `b` interleaved, each in its own order.
bool isInterleaving(const QByteArray &a, const QByteArray &b, const QByteArray &whole)
{
    if (a.size() + b.size() != whole.size())
        return false;
    // fits[j]: the first i + j bytes of whole are a[0, i) and b[0, j) interleaved.
    std::vector<bool> fits(size_t(b.size()) + 1);
    for (qsizetype i = 0; i <= a.size(); ++i) {
        for (qsizetype j = 0; j <= b.size(); ++j) {
            const char next = (i + j > 0) ? whole[i + j - 1] : 0;
            fits[size_t(j)] = (i == 0 && j == 0) ||
                              (i > 0 && fits[size_t(j)] && a[i - 1] == next) ||
                              (j > 0 && fits[size_t(j) - 1] && b[j - 1] == next);
        }
    }
    return fits[size_t(b.size())];
}

struct Line {
    SimDevice device;
    SerialPort port{device.portPath()};
    Exchange exchange{port};
    bool opened = false;

    Line()
    {
        port.setSettings(QStringLiteral("2400,n,8,1"));
        port.setCommPort(1);
        opened = port.open().ok();
    }

    // Runs a store request to its end, in a real event loop: the device's
    // bytes go out at the line's pace, and QTest::qWaitFor, which sleeps
    // 10 ms between its rounds, would hand them over in bunches.
    StoreResult store(const QString &number)
    {
        QSignalSpy done(&exchange, &Exchange::stored);
        exchange.storeNumber(number);
        if (done.isEmpty() && !done.wait(5000))
            return {StoreResult::Outcome::PortFailed,
                    {},
                    PortStatus::failure(QString(), QStringLiteral("no result"))};
        return done.first().first().value<StoreResult>();
    }
};

} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void request_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray("d");
        QTest::newRow("typical") << QStringLiteral("0641234567") << QByteArray("d0641234567");
        QTest::newRow("twenty") << QStringLiteral("12345678901234567890")
                                << QByteArray("d12345678901234567890");
        QTest::newRow("not digits")
            << QStringLiteral("+381 64/123-45#*") << QByteArray("d+381 64/123-45#*");
        QTest::newRow("latin-1") << QStringLiteral("\u00e9\u00ff\u0001")
                                 << QByteArray("d\xe9\xff\x01");
    }
    // The request is "d" and the number as it stands, nothing else, sent once.
    void request()
    {
        QFETCH(QString, number);
        QFETCH(QByteArray, bytes);
        Line line;
        line.device.setAnswer("o");
        QVERIFY(line.store(number).acknowledged());
        QCOMPARE(line.device.received(), bytes);
        QCOMPARE(line.device.requests(), 1);
    }

    void acknowledgement_data()
    {
        QTest::addColumn<QByteArray>("waiting");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QByteArray>("taken");
        QTest::newRow("o at once")
            << QByteArray() << QByteArray("o") << 0 << true << QByteArray("o");
        QTest::newRow("o after 300 ms")
            << QByteArray() << QByteArray("o") << 300 << true << QByteArray("o");
        QTest::newRow("o after 750 ms")
            << QByteArray() << QByteArray("o") << 750 << true << QByteArray("o");
        QTest::newRow("capital O")
            << QByteArray() << QByteArray("O") << 0 << false << QByteArray("O");
        QTest::newRow("ok") << QByteArray() << QByteArray("ok") << 0 << false << QByteArray("ok");
        QTest::newRow("o CR LF") << QByteArray() << QByteArray("o\r\n") << 0 << false
                                 << QByteArray("o\r\n");
        QTest::newRow("silence") << QByteArray() << QByteArray() << 0 << false << QByteArray();
        // Sent unasked before the request (noise at power-up, a banner): not
        // part of the answer, and kept for the next read-out.
        QTest::newRow("unread bytes before the request")
            << QByteArray("xyz") << QByteArray("o") << 0 << true << QByteArray("o");
        QTest::newRow("unread o before the request, then silence")
            << QByteArray("o") << QByteArray() << 0 << false << QByteArray();
    }
    void acknowledgement()
    {
        QFETCH(QByteArray, waiting);
        QFETCH(QByteArray, answer);
        QFETCH(int, delayMs);
        QFETCH(bool, acknowledged);
        QFETCH(QByteArray, taken);
        Line line;
        QVERIFY(line.opened);
        line.device.send(waiting);
        QVERIFY(line.device.waitUntilQueued(int(waiting.size())));
        line.device.setAnswer(answer, delayMs);
        QElapsedTimer clock;
        clock.start();
        const StoreResult result = line.store(QStringLiteral("0641234567"));
        const qint64 waited = clock.elapsed();
        QCOMPARE(result.outcome, acknowledged ? StoreResult::Outcome::Acknowledged
                                              : StoreResult::Outcome::NotAcknowledged);
        QCOMPARE(result.taken, taken);
        // Silence is waited out for a second (the device may be slow), no
        // longer than the two-second bound.
        if (answer.isEmpty())
            QVERIFY2(waited >= 1000 && waited < 2000, qPrintable(QString::number(waited)));
        // What the check took is gone; what came before the request is not.
        QCOMPARE(line.exchange.readOut().text.toLatin1(), waiting);
    }

    // An answer that came after its store gave up waits in the buffer; the
    // next store, to a device that then stays silent, must not take it for
    // its own acknowledgement. Also where the late byte is still with the
    // system, not yet read by the event loop, when the request goes out.
    void lateAnswerIsNoAcknowledgement_data()
    {
        QTest::addColumn<bool>("readByEventLoop");
        QTest::newRow("read by the event loop") << true;
        QTest::newRow("still with the system") << false;
    }
    void lateAnswerIsNoAcknowledgement()
    {
        QFETCH(bool, readByEventLoop);
        Line line;
        QVERIFY(line.opened);
        QSignalSpy arrived(&line.port, &SerialPort::readyRead);
        line.device.send("o");
        if (readByEventLoop)
            QVERIFY(QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 3000));
        else
            QVERIFY(line.device.waitUntilQueued(1));
        const StoreResult second = line.store(QStringLiteral("2"));
        QCOMPARE(second.outcome, StoreResult::Outcome::NotAcknowledged);
        QCOMPARE(second.taken, QByteArray());
        QVERIFY(second.silent());
        QCOMPARE(line.exchange.readOut().text, QStringLiteral("o"));
    }

    // The wait gives up after a second of silence, and an answer later than
    // that waits for the next take.
    // The store after it, to a device that has since gone silent, is not
    // acknowledged by that late answer either.
    void lateAnswerWaitsForNextTake()
    {
        Line line;
        QSignalSpy arrived(&line.port, &SerialPort::readyRead);
        line.device.setAnswer("o", 1500);
        QElapsedTimer clock;
        clock.start();
        const StoreResult result = line.store(QStringLiteral("1"));
        const qint64 waited = clock.elapsed();
        QVERIFY(!result.acknowledged());
        QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
        // The late answer has reached the port (not only left the device).
        QVERIFY(QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 3000));
        QCOMPARE(line.device.sent(), QByteArray("o"));
        line.device.setAnswer({});
        const StoreResult next = line.store(QStringLiteral("2"));
        QCOMPARE(next.outcome, StoreResult::Outcome::NotAcknowledged);
        QVERIFY(next.silent());
        QCOMPARE(line.exchange.readOut().text, QStringLiteral("o"));
    }

    // A device that never stops talking cannot hold the wait past its bound.
    void chatterBounded()
    {
        Line line;
        QTimer chatter;
        QObject::connect(&chatter, &QTimer::timeout, [&] { line.device.send("."); });
        chatter.start(10);
        QElapsedTimer clock;
        clock.start();
        const StoreResult result = line.store(QStringLiteral("1"));
        QVERIFY(!result.acknowledged());
        // Bounded by the two-second limit, not by the device.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    void portFailures()
    {
        Line line;
        line.port.close();
        StoreResult closed = line.store(QStringLiteral("1"));
        QCOMPARE(closed.outcome, StoreResult::Outcome::PortFailed);
        QVERIFY(!reasonLine(closed.failure).isEmpty());
        QVERIFY(!line.exchange.readOut().ok());
        QCOMPARE(line.device.received(), QByteArray());

        // Unplugged during the wait: the wait ends at once with the reason.
        QVERIFY(line.port.open().ok());
        QSignalSpy done(&line.exchange, &Exchange::stored);
        line.exchange.storeNumber(QStringLiteral("1"));
        QVERIFY(line.device.waitForReceived(2));
        QElapsedTimer clock;
        clock.start();
        line.device.vanish();
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 2000));
        QVERIFY(clock.elapsed() < 500);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().value<StoreResult>().outcome,
                 StoreResult::Outcome::PortFailed);
        QVERIFY(!line.port.isOpen());
    }

    void readOutTakesEverything()
    {
        Line line;
        QCOMPARE(line.exchange.readOut().text, QString());
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all += char(i);
        all += all;
        line.device.send(all);
        QVERIFY(line.device.waitUntilQueued(int(all.size())));
        const ReadOutResult read = line.exchange.readOut();
        QVERIFY(read.ok());
        QCOMPARE(read.text.toLatin1(), all);
    }

    // Nothing lost: whatever mix of device output, store requests (answered at
    // once, late, too late or not at all) and read-outs, the answers and the
    // read-outs together are everything the device sent, each in order (bytes
    // that came before a request go to a later read-out, so the two streams
    // interleave). RINGLATCH_SEED repeats a run.
    void nothingLost()
    {
        bool fromEnv = false;
        const quint32 seed = qEnvironmentVariableIntValue("RINGLATCH_SEED", &fromEnv);
        const quint32 used = fromEnv ? seed : 20261210u;
        qInfo("seed %u (set RINGLATCH_SEED to repeat another)", used);
        QRandomGenerator rng(used);

        Line line;
        QByteArray answers;
        QByteArray readOut;
        int stores = 0;
        int readOuts = 0;
        for (int step = 0; step < 300; ++step) {
            const int kind = rng.bounded(8);
            if (kind < 4) {
                QByteArray bytes(rng.bounded(1, 48), Qt::Uninitialized);
                for (char &c : bytes) {
                    const int pick = rng.bounded(8);
                    c = pick == 0 ? 'o' : pick == 1 ? 'd' : char(rng.bounded(256));
                }
                line.device.send(bytes);
                if (rng.bounded(2))
                    QTest::qWait(rng.bounded(5));
            } else if (kind < 6) {
                // Mostly prompt answers; now and then silence or one past the wait.
                const int pick = rng.bounded(40);
                const QByteArray answer = pick == 0 ? QByteArray() : QByteArray("o");
                const int delayMs = pick == 1 ? 1100 : rng.bounded(30);
                line.device.setAnswer(answer, delayMs);
                const StoreResult result = line.store(QString::number(rng.bounded(1000)));
                QVERIFY(result.outcome != StoreResult::Outcome::PortFailed);
                answers += result.taken;
                ++stores;
            } else {
                const ReadOutResult read = line.exchange.readOut();
                QVERIFY(read.ok());
                readOut += read.text.toLatin1();
                ++readOuts;
            }
        }
        line.device.setAnswer({});
        QTest::qWait(1300); // the last late answer, if any, leaves the device
        QVERIFY(QTest::qWaitFor(
            [&] {
                readOut += line.exchange.readOut().text.toLatin1();
                return answers.size() + readOut.size() >= line.device.sent().size();
            },
            5000));
        qInfo("%d store requests, %d read-outs, %lld bytes from the device", stores, readOuts,
              static_cast<long long>(line.device.sent().size()));
        QCOMPARE(answers.size() + readOut.size(), line.device.sent().size());
        QVERIFY(isInterleaving(answers, readOut, line.device.sent()));
    }
};

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
