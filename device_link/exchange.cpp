/*
 * Exchange runs one store request over a SerialPort without blocking. storeNumber sets aside bytes
 * that were already waiting in unasked_, transmits the request and moves from Writing to Waiting
 * once the port reports everything written. While Waiting, replies collect in taken_ until the
 * first-byte, quiet-gap or total timer fires, and finish compares them with the acknowledgement.
 * Port failures during a request end it through fail, and outside one they go to
 * failedOutsideStore, while read-outs return unasked_ ahead of newer bytes.
 */
#include "device_link/exchange.h"

#include "device_link/serial_port.h"

#include <cmath>
#include <utility>

namespace ringlatch {

QByteArray toLine(const QString &text)
{
    return text.toLatin1();
}

QString fromLine(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray storeRequest(const QString &number)
{
    return kStoreRequestLetter + toLine(number);
}

Exchange::Exchange(SerialPort &port, QObject *parent) : QObject(parent), port_(port)
{
    // Every timer fires at most once per start, and stopWaiting stops all four together, so no
    // stale timeout outlives a request.
    for (QTimer *timer : {&writeGuard_, &firstByte_, &quietGap_, &total_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&writeGuard_, &QTimer::timeout, this, [this] {
        fail(PortStatus::failure(port_.device(), QStringLiteral("Isteklo vreme za slanje"),
                                 PortErrorKind::Stalled));
    });
    connect(&firstByte_, &QTimer::timeout, this, &Exchange::finish);
    connect(&quietGap_, &QTimer::timeout, this, &Exchange::finish);
    connect(&total_, &QTimer::timeout, this, &Exchange::finish);

    connect(&port_, &SerialPort::allWritten, this, &Exchange::onAllWritten);
    connect(&port_, &SerialPort::readyRead, this, &Exchange::onReadyRead);
    connect(&port_, &SerialPort::failed, this, &Exchange::onPortFailed);
}

void Exchange::storeNumber(const QString &number)
{
    // A second request while one waits is ignored and emits no stored() signal.
    if (busy())
        return;

    // Bytes that arrived before the request are not its answer: a late "o"
    // to an earlier request would acknowledge this one, and a device's noise
    // at power-up would spoil it. They wait for the next read-out.
    const Taken before = port_.take();
    if (!before.ok()) {
        emit stored({StoreResult::Outcome::PortFailed, {}, before.status});
        return;
    }
    unasked_ += before.bytes;
    taken_.clear();
    answerStarted_ = false;

    const QByteArray request = storeRequest(number);
    // The line time may be fractional, and rounding up keeps the waits from starting short: 10.4
    // ms becomes 11 ms.
    onLine_ = std::chrono::milliseconds(
        static_cast<long long>(std::ceil(port_.lineTimeMs(request.size()))));
    phase_ = Phase::Writing;
    const PortStatus sent = port_.transmit(request);
    if (!sent.ok()) {
        fail(sent);
        return;
    }
    // With nothing left to write, the Waiting phase starts at once; otherwise writeGuard_ fails
    // the request as Stalled unless allWritten arrives within line time plus the total timeout.
    if (port_.bytesToWrite() == 0)
        onAllWritten();
    else
        writeGuard_.start(onLine_ + kAckTotalTimeout);
}

void Exchange::onAllWritten()
{
    if (phase_ != Phase::Writing)
        return;
    writeGuard_.stop();
    phase_ = Phase::Waiting;
    // The system has the whole request now, but the line still needs its
    // character times to carry it to the device, which answers only after that.
    total_.start(onLine_ + kAckTotalTimeout);
    // Bytes can arrive during Writing, and then only the quiet gap is awaited, not a first byte.
    if (answerStarted_)
        quietGap_.start(kAckQuietGap);
    else
        firstByte_.start(onLine_ + kAckFirstByteTimeout);
}

void Exchange::onReadyRead()
{
    if (phase_ == Phase::Idle)
        return; // waits in the port's buffer for the next take
    const Taken more = port_.take();
    if (!more.ok()) {
        fail(more.status);
        return;
    }
    if (more.bytes.isEmpty())
        return;
    taken_ += more.bytes;
    answerStarted_ = true;
    // Each later chunk restarts the quiet gap, and total_ still caps the whole wait.
    firstByte_.stop();
    if (phase_ == Phase::Waiting)
        quietGap_.start(kAckQuietGap);
}

void Exchange::onPortFailed(const PortStatus &failure)
{
    if (phase_ != Phase::Idle)
        fail(failure);
    else
        emit failedOutsideStore(failure);
}

void Exchange::finish()
{
    // A timeout queued after the request already ended finds Idle and does nothing.
    if (phase_ == Phase::Idle)
        return;
    stopWaiting();
    // Only an exact match counts, so "o" plus anything more, or an empty answer, is
    // NotAcknowledged.
    const bool ack = taken_ == kAcknowledgement;
    StoreResult result{ack ? StoreResult::Outcome::Acknowledged
                           : StoreResult::Outcome::NotAcknowledged,
                       std::exchange(taken_, {}),
                       {}};
    emit stored(result);
}

void Exchange::fail(const PortStatus &failure)
{
    stopWaiting();
    emit stored({StoreResult::Outcome::PortFailed, std::exchange(taken_, {}), failure});
}

void Exchange::stopWaiting()
{
    for (QTimer *timer : {&writeGuard_, &firstByte_, &quietGap_, &total_})
        timer->stop();
    phase_ = Phase::Idle;
}

Taken Exchange::takeAll()
{
    Taken taken = port_.take();
    if (taken.ok())
        taken.bytes.prepend(std::exchange(unasked_, {}));
    return taken;
}

ReadOutResult Exchange::readOut()
{
    const Taken taken = takeAll();
    if (!taken.ok())
        return {{}, taken.status};
    return {fromLine(taken.bytes), {}};
}

} // namespace ringlatch
