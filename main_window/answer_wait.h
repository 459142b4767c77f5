#pragma once

#include <QObject>

class QWidget;

namespace ringlatch {

// The window while a store request waits for the device's answer: a busy
// cursor, and no click or key acts on the window (input is dropped, not
// queued for later). The window keeps painting.
class AnswerWait : public QObject {
    Q_OBJECT
public:
    explicit AnswerWait(QWidget *window);
    ~AnswerWait() override;

    void begin();
    void end();
    bool active() const { return active_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    bool active_ = false;
};

} // namespace ringlatch
