// Which device is COM1, and keeping it open, as the device link decides for
// both faces: the remembered adapter is its identity (USB IDs and serial
// number), never its name; while COM1 is closed for a reason that a port
// arriving or being let go of can cure, the link watches and opens it by
// itself. Each row is a user's story in phases: what is plugged in, then what
// COM1 is, or why it is closed. The adapters are simulated devices on
// pseudo-terminals under names in the test's folder, listed with their IDs by
// the test's own port list; the watch is the test's, fired after each change
// as the system's would be.
#include "device_link/device_link.h"
#include "device_link/port_memory.h"
#include "device_link/port_report.h"
#include "device_link/port_watch.h"
#include "device_link/serial_port.h"
#include "lock_name.h"
#include "port_fixtures.h"
#include "sim_device.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <vector>

using namespace ringlatch;
using namespace ringlatch_tests;

namespace {

// While set, writes to this terminal take nothing and report no error: a
// write that never completes, as a driver can leave one pending on Windows.
// (A pseudo-terminal refuses a write it cannot take with EAGAIN at once.)
std::atomic<bool> stalling{false};
char stalledTerminal[256] = {};

} // namespace

// Stands in for the C library's write() in this program and the Qt libraries
// it loads.
extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    if (stalling.load() && ::isatty(fd)) {
        char name[256] = {};
        if (::ttyname_r(fd, name, sizeof name) == 0 && std::strcmp(name, stalledTerminal) == 0)
            return 0;
    }
    using Write = ssize_t (*)(int, const void *, size_t);
    static const auto next = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    return next(fd, data, size);
}

namespace {

// Plugged in under a name: an adapter of the table below, held by another
// program's lock file where held is set.
struct Plug {
    // Not explicit: the table writes plugs and phases as brace lists.
    // cppcheck-suppress noExplicitConstructor
    Plug(QString adapter = {}, QString name = {}, bool held = false)
        : adapter(std::move(adapter)), name(std::move(name)), held(held)
    {}
    QString adapter;
    QString name;
    bool held;
};

// One step of a story: what is plugged in now, then COM1's device (a name
// of the test's folder), or, where it is closed, the start of the reason the
// user is told (%1 is the folder) and whether the link waits for a port.
// choose: the user chooses this device in the window now. A look of the
// watch tells the user nothing; where the row asks (click), COM1 is then
// clicked, and the reason is what that tells.
struct Phase {
    // cppcheck-suppress noExplicitConstructor
    Phase(QList<Plug> plugged = {}, QString opens = {}, QString reason = {}, bool watches = true,
          QString choose = {}, bool click = false)
        : plugged(std::move(plugged)), opens(std::move(opens)), reason(std::move(reason)),
          watches(watches), choose(std::move(choose)), click(click)
    {}
    QList<Plug> plugged;
    QString opens;
    QString reason;
    bool watches;
    QString choose;
    bool click; // after the watch's turn, COM1 is clicked: the reason is what that tells
};

// The adapters of the stories, as the system lists them.
PortInfo adapter(const QString &key, const QString &device)
{
    const QString ftdi = QStringLiteral("FT232R USB UART");
    const QString ch340 = QStringLiteral("USB-SERIAL CH340");
    static const QMap<QString, PortInfo> kAdapters{
        {QStringLiteral("A"),
         usb({}, 0x0403, 0x6001, QStringLiteral("RLA0001"), ftdi, QStringLiteral("usb-0:1"))},
        {QStringLiteral("B"),
         usb({}, 0x0403, 0x6001, QStringLiteral("RLB0002"), ftdi, QStringLiteral("usb-0:2"))},
        // Alike without serial numbers, in known sockets, and in unknown ones.
        {QStringLiteral("C1"), usb({}, 0x1a86, 0x7523, {}, ch340, QStringLiteral("usb-0:1"))},
        {QStringLiteral("C2"), usb({}, 0x1a86, 0x7523, {}, ch340, QStringLiteral("usb-0:2"))},
        {QStringLiteral("D1"), usb({}, 0x1a86, 0x7523, {}, ch340)},
        {QStringLiteral("D2"), usb({}, 0x1a86, 0x7523, {}, ch340)},
        {QStringLiteral("P"), usb({}, 0x067b, 0x2303, {}, QStringLiteral("USB-Serial Controller"),
                                  QStringLiteral("usb-0:3"))},
        // Without USB IDs: a port built in, and a Bluetooth one.
        {QStringLiteral("N"), plain({})},
        {QStringLiteral("BT"), plain({}, kBluetooth)},
    };
    PortInfo port = kAdapters.value(key);
    port.device = device;
    return port;
}

// The ports the test's system has: what is plugged in, each a simulated
// device at its name, and the programs that hold some of them.
class Bus {
public:
    explicit Bus(QString folder, QString locks)
        : folder_(std::move(folder)), locks_(std::move(locks))
    {}
    ~Bus()
    {
        for (auto &[name, holder] : holders_) {
            if (holder) {
                holder->kill();
                holder->waitForFinished();
            }
        }
    }

    QString path(const QString &name) const { return folder_ + u'/' + name; }

    // Makes what is plugged in what the phase says: pulls the others, plugs
    // the new ones, and starts or ends the programs that hold them.
    void set(const QList<Plug> &plugged)
    {
        QMap<QString, Plug> wanted;
        for (const Plug &plug : plugged)
            wanted.insert(plug.name, plug);
        for (auto it = plugged_.begin(); it != plugged_.end();) {
            if (!wanted.contains(it->first) || wanted[it->first].adapter != it->second.adapter) {
                devices_.at(it->first)->vanish();
                it = plugged_.erase(it);
            } else {
                ++it;
            }
        }
        for (const Plug &plug : plugged) {
            if (plugged_.count(plug.name) == 0) {
                ever_.push_back(std::make_unique<SimDevice>(path(plug.name)));
                ever_.back()->setAnswer("o");
                devices_[plug.name] = ever_.back().get();
                plugged_.emplace(plug.name, plug);
            }
            hold(plug.name, plug.held);
        }
    }

    QList<PortInfo> ports() const
    {
        QList<PortInfo> listed;
        for (const auto &[name, plug] : plugged_)
            listed.append(adapter(plug.adapter, path(name)));
        return listed;
    }

    // The device plugged in under the name last.
    SimDevice *device(const QString &name) const
    {
        const auto found = devices_.find(name);
        return found == devices_.end() ? nullptr : found->second;
    }
    // Every device that was ever plugged in.
    QList<SimDevice *> everyDevice() const
    {
        QList<SimDevice *> all;
        for (const auto &plugged : ever_)
            all.append(plugged.get());
        return all;
    }

private:
    void hold(const QString &name, bool held)
    {
        auto &holder = holders_[name];
        if (held && !holder) {
            holder = std::make_unique<QProcess>();
            holder->start(QStringLiteral("sleep"), {QStringLiteral("60")});
            QVERIFY(holder->waitForStarted());
            QFile lock(QDir(locks_).filePath(uucpLockName(path(name))));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(holder->processId()).rightJustified(10) + '\n');
        } else if (!held && holder) {
            // It ends without removing its lock file, as a program that
            // crashed does.
            holder->kill();
            holder->waitForFinished();
            holder.reset();
        }
    }

    QString folder_;
    QString locks_;
    std::map<QString, Plug> plugged_;
    std::vector<std::unique_ptr<SimDevice>> ever_;
    std::map<QString, SimDevice *> devices_;
    std::map<QString, std::unique_ptr<QProcess>> holders_;
};

// The test's watch: told of a change by the test, as the system's is by the
// system, and only while the link has it watching.
class FakeWatch final : public PortWatch {
public:
    void start(const QString &, bool) override { active_ = true; }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }
    void fire()
    {
        if (active_)
            emit changed();
    }
    // As if the system told of a change whatever the link asked for.
    void fireAnyway() { emit changed(); }

private:
    bool active_ = false;
};

} // namespace

Q_DECLARE_METATYPE(Plug)
Q_DECLARE_METATYPE(QList<Phase>)
Q_DECLARE_METATYPE(ringlatch::StoreResult)

class TestDeviceLink : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        // Never the user's own settings.
        QVERIFY(config_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    }
    void init() { QDir(config_.filePath(QStringLiteral("Korvane"))).removeRecursively(); }

    void stories_data()
    {
        QTest::addColumn<Plug>("remembered"); // the adapter kept, as it was listed
        QTest::addColumn<QString>("portOption");
        QTest::addColumn<QList<Phase>>("phases");

        const Plug a0{QStringLiteral("A"), QStringLiteral("ttyUSB0")};
        const Plug a1{QStringLiteral("A"), QStringLiteral("ttyUSB1")};
        const Plug b0{QStringLiteral("B"), QStringLiteral("ttyUSB0")};
        const QString gone = QStringLiteral("%1/ttyUSB0: uredjaj je iskljucen");
        const QString aAway = QStringLiteral(
            "Zapamceni adapter (FT232R USB UART, 0403:6001, serijski broj RLA0001) nije "
            "prikljucen");

        QTest::newRow("remembered adapter absent at start, then plugged in")
            << a0 << QString()
            << QList<Phase>{{{}, {}, aAway + QStringLiteral(" (bio je %1/ttyUSB0)")},
                            {{a0}, QStringLiteral("ttyUSB0")}};
        QTest::newRow("absent at start, then plugged in under another name")
            << a0 << QString() << QList<Phase>{{{}, {}, aAway}, {{a1}, QStringLiteral("ttyUSB1")}};
        QTest::newRow("held by another program at start, then let go")
            << a0 << QString()
            << QList<Phase>{{{{QStringLiteral("A"), QStringLiteral("ttyUSB0"), true}},
                             {},
                             QStringLiteral("%1/ttyUSB0: Port koristi drugi program: sleep (PID ")},
                            {{a0}, QStringLiteral("ttyUSB0")}};
        QTest::newRow("pulled out, plugged in under the same name")
            << a0 << QString()
            << QList<Phase>{{{a0}, QStringLiteral("ttyUSB0")},
                            {{}, {}, gone},
                            {{a0}, QStringLiteral("ttyUSB0")}};
        QTest::newRow("pulled out, plugged in under another name")
            << a0 << QString()
            << QList<Phase>{{{a0}, QStringLiteral("ttyUSB0")},
                            {{}, {}, gone},
                            {{a1}, QStringLiteral("ttyUSB1")}};
        QTest::newRow("another adapter of the model under the remembered name")
            << a0 << QString()
            << QList<Phase>{{{b0},
                             {},
                             aAway + QStringLiteral("; %1/ttyUSB0 je sada drugi uredjaj (FT232R "
                                                    "USB UART, 0403:6001, serijski broj "
                                                    "RLB0002)")},
                            {{b0, a1}, QStringLiteral("ttyUSB1")}};
        QTest::newRow("pulled out, another adapter of the model takes its name")
            << a0 << QString()
            << QList<Phase>{
                   {{a0}, QStringLiteral("ttyUSB0")},
                   {{}, {}, gone},
                   {{b0}, {}, aAway + QStringLiteral("; %1/ttyUSB0 je sada drugi"), true, {}, true},
                   {{b0, a1}, QStringLiteral("ttyUSB1")}};
        QTest::newRow("another model under the remembered name")
            << Plug{QStringLiteral("C1"), QStringLiteral("ttyUSB0")} << QString()
            << QList<Phase>{{{{QStringLiteral("P"), QStringLiteral("ttyUSB0")}},
                             {},
                             QStringLiteral("Zapamceni adapter (USB-SERIAL CH340, 1A86:7523) nije "
                                            "prikljucen; %1/ttyUSB0 je sada drugi uredjaj "
                                            "(USB-Serial Controller, 067B:2303)")},
                            {{{QStringLiteral("P"), QStringLiteral("ttyUSB1")},
                              {QStringLiteral("C1"), QStringLiteral("ttyUSB0")}},
                             QStringLiteral("ttyUSB0")}};
        QTest::newRow("a port without USB IDs under the remembered name")
            << a0 << QString()
            << QList<Phase>{
                   {{{QStringLiteral("N"), QStringLiteral("ttyUSB0")}},
                    {},
                    aAway + QStringLiteral("; %1/ttyUSB0 je sada drugi uredjaj (bez USB oznaka)")},
                   {{{QStringLiteral("N"), QStringLiteral("ttyUSB0")}}, {}, aAway}};
        QTest::newRow("two alike without serial numbers: the one in the remembered socket")
            << Plug{QStringLiteral("C2"), QStringLiteral("ttyUSB0")} << QString()
            << QList<Phase>{{{{QStringLiteral("C1"), QStringLiteral("ttyUSB0")},
                              {QStringLiteral("C2"), QStringLiteral("ttyUSB1")}},
                             QStringLiteral("ttyUSB1")}};
        QTest::newRow("two alike, sockets unknown: never a guess; one pulled, the other is ours")
            << Plug{QStringLiteral("D1"), QStringLiteral("ttyUSB0")} << QString()
            << QList<Phase>{{{{QStringLiteral("D1"), QStringLiteral("ttyUSB0")},
                              {QStringLiteral("D2"), QStringLiteral("ttyUSB1")}},
                             {},
                             QStringLiteral("Zapamceni adapter (USB-SERIAL CH340, 1A86:7523) ne "
                                            "moze da se razlikuje od drugih istog modela: "
                                            "%1/ttyUSB0, %1/ttyUSB1")},
                            {{{QStringLiteral("D1"), QStringLiteral("ttyUSB0")}},
                             QStringLiteral("ttyUSB0")}};
        QTest::newRow("chosen in this run, then numbered anew")
            << Plug{} << QStringLiteral("ttyS0")
            << QList<Phase>{
                   {{{QStringLiteral("N"), QStringLiteral("ttyS0")}}, QStringLiteral("ttyS0")},
                   {{{QStringLiteral("N"), QStringLiteral("ttyS0")}, a0},
                    QStringLiteral("ttyUSB0"),
                    {},
                    true,
                    QStringLiteral("ttyUSB0")},
                   {{{QStringLiteral("N"), QStringLiteral("ttyS0")}}, {}, gone},
                   {{{QStringLiteral("N"), QStringLiteral("ttyS0")}, a1},
                    QStringLiteral("ttyUSB1")}};
        QTest::newRow("a port given for the run, missing at start: watched by its name")
            << Plug{} << QStringLiteral("ttyACM0")
            << QList<Phase>{
                   {{}, {}, QStringLiteral("%1/ttyACM0: No such file or directory")},
                   {{{QStringLiteral("N"), QStringLiteral("ttyACM0")}}, QStringLiteral("ttyACM0")}};
        QTest::newRow("a port given for the run, listed as Bluetooth once it is there")
            << Plug{} << QStringLiteral("ttyBT0")
            << QList<Phase>{{{}, {}, QStringLiteral("%1/ttyBT0: No such file or directory")},
                            {{{QStringLiteral("BT"), QStringLiteral("ttyBT0")}}, {}, {}, true}};
        QTest::newRow("a Bluetooth port is never opened by itself")
            << Plug{QStringLiteral("BT"), QStringLiteral("rfcomm0")} << QString()
            << QList<Phase>{
                   {{}, {}, QStringLiteral("%1/rfcomm0: No such file or directory"), false},
                   {{{QStringLiteral("BT"), QStringLiteral("rfcomm0")}}, {}, {}, false}};
    }

    void stories()
    {
        QFETCH(Plug, remembered);
        QFETCH(QString, portOption);
        QFETCH(QList<Phase>, phases);
        QTemporaryDir folder;
        QTemporaryDir locks;
        Bus bus(folder.path(), locks.path());
        const auto expand = [&](const QString &text) {
            return QString(text).replace(QStringLiteral("%1"), folder.path());
        };
        if (!remembered.adapter.isEmpty()) {
            const PortInfo listed = adapter(remembered.adapter, bus.path(remembered.name));
            QVERIFY(PortMemory().save(RememberedPort::of(listed.device, {listed})));
        }

        DeviceLink link(portOption.isEmpty() ? QString() : bus.path(portOption), nullptr,
                        [&] { return bus.ports(); });
        auto *watch = new FakeWatch;
        link.keepOpen(std::unique_ptr<PortWatch>(watch));
        link.port().setLockDirectories({locks.path()});
        QString failure;
        connect(&link, &DeviceLink::failed, this,
                [&](const PortStatus &failed) { failure = reasonLine(failed); });
        QSignalSpy reopened(&link, &DeviceLink::reopened);

        QList<SimDevice *> opened;
        for (qsizetype i = 0; i < phases.size(); ++i) {
            const Phase &phase = phases[i];
            const QString step = QStringLiteral("phase %1").arg(i);
            const bool wasOpen = link.isOpen();
            const QString before = link.device();
            bus.set(phase.plugged);
            if (i == 0) {
                const PortStatus status = link.open();
                failure = reasonLine(status);
            } else if (!phase.choose.isEmpty()) {
                const DeviceLink::Choice choice = link.choose(bus.path(phase.choose));
                failure = reasonLine(choice.status);
            } else {
                // A port pulled out from under the link says so first.
                if (wasOpen && bus.device(QFileInfo(before).fileName())->vanished())
                    QTRY_VERIFY2(!link.isOpen(), qPrintable(step));
                const qsizetype reopenedBefore = reopened.size();
                watch->fire();
                QCOMPARE(reopened.size() > reopenedBefore, !wasOpen && !phase.opens.isEmpty());
                if (phase.click)
                    failure = reasonLine(link.reopen());
            }
            if (phase.opens.isEmpty()) {
                QVERIFY2(!link.isOpen(), qPrintable(step + QStringLiteral(": ") + link.device()));
                QVERIFY2(failure.startsWith(expand(phase.reason)),
                         qPrintable(step + QStringLiteral(": ") + failure));
                QCOMPARE(link.watching(), phase.watches);
            } else {
                QVERIFY2(link.isOpen(), qPrintable(step + QStringLiteral(": ") + failure));
                QCOMPARE(link.device(), bus.path(phase.opens));
                QVERIFY(!link.watching());
                opened.append(bus.device(phase.opens));
            }
        }

        // The number goes to COM1's device and to no other; a device that was
        // never COM1 was never even opened.
        if (link.isOpen()) {
            const StoreResult stored = link.storeAndWait(QStringLiteral("123"));
            QVERIFY(stored.acknowledged());
        }
        for (SimDevice *device : bus.everyDevice()) {
            const bool com1 =
                link.isOpen() && device == bus.device(QFileInfo(link.device()).fileName());
            if (!device->vanished())
                QCOMPARE(device->received(), com1 ? QByteArray("d123") : QByteArray());
            if (!opened.contains(device))
                QVERIFY2(!device->nodeEvents().contains(QStringLiteral("open")),
                         qPrintable(device->slavePath()));
        }
    }

    // A look never opens the port while a store waits for its answer, even
    // where the port is closed meanwhile: the store is the user's, and what
    // comes after it is its answer.
    void noLookDuringAStore()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ttyUSB0"));
        SimDevice device(path);
        DeviceLink link(path, nullptr, [] { return QList<PortInfo>{}; });
        auto *watch = new FakeWatch;
        link.keepOpen(std::unique_ptr<PortWatch>(watch));
        QVERIFY(link.open().ok());
        QSignalSpy stored(&link, &DeviceLink::stored);
        link.store(QStringLiteral("123"));
        QVERIFY(link.busy());
        link.port().close();
        watch->fireAnyway();
        QVERIFY(!link.isOpen());
        QVERIFY(stored.wait(5000));
    }

    // A write that never completes (on Windows, the driver of a pulled
    // adapter can leave it so): where the device is gone from the system,
    // the store fails as for a pulled adapter, and the link waits for it;
    // where it is still there, the time ran out, on that device.
    void stalledWrite_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("watches");
        QTest::newRow("the device is gone") << true << "%1: uredjaj je iskljucen" << true;
        QTest::newRow("the device is still there")
            << false << "%1: Isteklo vreme za slanje" << false;
    }
    void stalledWrite()
    {
        QFETCH(bool, removed);
        QFETCH(QString, reason);
        QFETCH(bool, watches);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ttyUSB0"));
        SimDevice device(path);
        bool listed = true;
        DeviceLink link(path, nullptr,
                        [&] { return listed ? QList<PortInfo>{plain(path)} : QList<PortInfo>{}; });
        auto *watch = new FakeWatch;
        link.keepOpen(std::unique_ptr<PortWatch>(watch));
        QVERIFY(link.open().ok());
        std::strncpy(stalledTerminal, qPrintable(device.slavePath()), sizeof stalledTerminal - 1);
        stalling = true;
        QSignalSpy stored(&link, &DeviceLink::stored);
        link.store(QStringLiteral("0641234567"));
        if (removed) {
            listed = false;
            QFile::remove(path);
        }
        QVERIFY(stored.wait(5000));
        stalling = false;
        const auto result = stored.first().first().value<StoreResult>();
        QCOMPARE(result.outcome, StoreResult::Outcome::PortFailed);
        QCOMPARE(reasonLine(result.failure), QString(reason).arg(path));
        QCOMPARE(link.watching(), watches);
        QCOMPARE(link.isOpen(), !removed);
    }
};

QTEST_GUILESS_MAIN(TestDeviceLink)
#include "tst_device_link.moc"
