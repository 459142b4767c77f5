#pragma once

#include "device_link/port_error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace ringlatch {

class SerialPort;

// How long a store request waits for the device's acknowledgement. The wait
// starts once the request has left the line.
//
// The device answers within a few hundred milliseconds; a second is generous
// without making a dead device feel like a hang.
inline constexpr std::chrono::milliseconds kAckFirstByteTimeout{1000};
// Once the answer has started, the line counts as done when it has been quiet
// this long: six character times at 2400 baud (4.17 ms each).
inline constexpr std::chrono::milliseconds kAckQuietGap{25};
// Upper bound on the whole wait, however much the device keeps sending.
inline constexpr std::chrono::milliseconds kAckTotalTimeout{2000};

// The request letter and the acknowledgement.
inline constexpr char kStoreRequestLetter = 'd';
inline constexpr char kAcknowledgement[] = "o";

// Characters become bytes one for one (Latin-1), both ways, so that text
// read out and sent back is unchanged.
QByteArray toLine(const QString &text);
QString fromLine(const QByteArray &bytes);

// The store request for a telephone number: "d" followed by the number.
QByteArray storeRequest(const QString &number);

struct StoreResult {
    enum class Outcome { Acknowledged, NotAcknowledged, PortFailed };
    Outcome outcome = Outcome::NotAcknowledged;
    QByteArray taken;   // everything the check took from the port
    PortStatus failure; // PortFailed: what the port met

    bool acknowledged() const { return outcome == Outcome::Acknowledged; }
    // The device sent nothing at all, not even a wrong answer.
    bool silent() const { return outcome == Outcome::NotAcknowledged && taken.isEmpty(); }
};

struct ReadOutResult {
    QString text;
    PortStatus status;

    bool ok() const { return status.ok(); }
};

// The conversation with the device: storing a number and reading out what the
// device sent. A store request is sent once; its answer is waited for without
// blocking the caller, and stored() reports the outcome.
class Exchange : public QObject {
    Q_OBJECT
public:
    explicit Exchange(SerialPort &port, QObject *parent = nullptr);

    // Sends "d" + number and starts waiting for the acknowledgement. Only
    // what the device sends after the request is its answer: anything
    // received earlier and not yet read out stays for the next read-out,
    // ahead of what comes later.
    void storeNumber(const QString &number);
    bool busy() const { return phase_ != Phase::Idle; }

    // Everything received and not yet taken, in order, unchanged.
    Taken takeAll();
    ReadOutResult readOut();

signals:
    void stored(const ringlatch::StoreResult &result);
    // The open port failed while no store request was waiting, so no
    // outcome reports it (the port is closed already).
    void failedOutsideStore(const ringlatch::PortStatus &failure);

private:
    enum class Phase { Idle, Writing, Waiting };

    void onAllWritten();
    void onReadyRead();
    void onPortFailed(const PortStatus &failure);
    void finish();
    void fail(const PortStatus &failure);
    void stopWaiting();

    SerialPort &port_;
    Phase phase_ = Phase::Idle;
    QByteArray unasked_; // received before a request, for the next read-out
    QByteArray taken_;   // the answer to the request that waits
    bool answerStarted_ = false;
    std::chrono::milliseconds onLine_{0}; // line time of the request
    QTimer writeGuard_;
    QTimer firstByte_;
    QTimer quietGap_;
    QTimer total_;
};

} // namespace ringlatch
