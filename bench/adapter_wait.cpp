/*
 * Measures, from outside, how busy the window process is while it waits for a missing COM1,
 * against the same window idle with COM1 open. measureAdapterWait starts the program twice with
 * --port set to a path in a temporary folder. The first time a PacedDevice is linked there before
 * the start, and the bench waits until the process holds it. The second time nothing is there
 * until the idle count is taken, and then the device is made and timed until it is held. The
 * helpers read /proc for context switches and open descriptors, and each process is killed before
 * the next step.
 */
#include "adapter_wait.h"

#include "paced_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

namespace {

// Context switches of every thread of the process: each is a wake-up.
long wakeUps(qint64 pid)
{
    // Each entry under /proc/PID/task is one thread, so the sum covers the whole process; a thread
    // that has gone between listing and opening is skipped.
    long sum = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // Matches both the voluntary_ctxt_switches and nonvoluntary_ctxt_switches lines, so
            // both kinds are counted: 40 voluntary and 3 nonvoluntary add 43.
            if (line.contains("ctxt_switches:"))
                sum += line.split(':').value(1).trimmed().toLong();
        }
    }
    return sum;
}

// Whether the process has the device open (not only its lock file).
bool holds(qint64 pid, const QString &device)
{
    // The port is a symlink, so it is resolved to the node the descriptors point at; while the
    // path does not exist the result is empty, and the check below then matches nothing.
    const QString node = QFileInfo(device).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (!node.isEmpty() && fd.symLinkTarget() == node)
            return true;
    }
    return false;
}

// Tries the condition about once a millisecond, so timeoutMs is roughly the number of tries, with
// one last try after the loop; sleeping makes the real wait longer than timeoutMs.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; ++waited) {
        if (condition())
            return true;
        QThread::usleep(1000);
    }
    return condition();
}

// Only the difference matters: the process's switches counted before and after the bench sleeps
// for the given seconds.
long idleWakeUps(qint64 pid, int seconds)
{
    const long before = wakeUps(pid);
    QThread::sleep(seconds);
    return wakeUps(pid) - before;
}

void start(QProcess &window, const QString &program, const QString &port)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Turns on the debug category whose standard error lines are later collected as the watch's
    // report.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ringlatch.watch.debug=true"));
    window.setProcessEnvironment(env);
    window.start(program, {QStringLiteral("--port"), port});
}

} // namespace

AdapterWait measureAdapterWait(const QString &program, int idleSeconds)
{
    AdapterWait wait;
    wait.idleSeconds = idleSeconds;
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("ttyUSB0"));
    // Long enough after the start for the window to have settled.
    constexpr int kSettleS = 2;

    {
        // The first device and window live only in this block, so both are destroyed before the
        // second phase starts.
        PacedDevice device(port);
        QProcess window;
        start(window, program, port);
        if (!window.waitForStarted() ||
            !waitFor([&] { return holds(window.processId(), port); }, 10000)) {
            wait.error = QStringLiteral("the window did not open COM1");
            return wait;
        }
        QThread::sleep(kSettleS);
        wait.openWakeUps = idleWakeUps(window.processId(), idleSeconds);
        window.kill();
        window.waitForFinished();
    }

    QProcess window;
    start(window, program, port);
    if (!window.waitForStarted()) {
        wait.error = QStringLiteral("the window did not start");
        return wait;
    }
    // The box that says COM1 is missing stays up; the window waits behind it.
    QThread::sleep(kSettleS + 1);
    wait.waitingWakeUps = idleWakeUps(window.processId(), idleSeconds);
    // The clock starts before the device is made at the port, so openedAfterMs covers the window
    // noticing it and opening it; it stays -1 if the window does not hold it within about 5 s.
    const long long made = monotonicNs();
    PacedDevice device(port);
    if (waitFor([&] { return holds(window.processId(), port); }, 5000))
        wait.openedAfterMs = double(monotonicNs() - made) / 1e6;
    window.kill();
    window.waitForFinished();
    // Read after the kill, this holds everything the second process wrote, both while it waited
    // and while it opened the device.
    for (const QByteArray &line : window.readAllStandardError().split('\n')) {
        if (line.contains("ringlatch.watch"))
            wait.looks.append(QString::fromLocal8Bit(line.trimmed()));
    }
    return wait;
}
