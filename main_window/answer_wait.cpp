/*
 * Shows a wait cursor and drops user input aimed at one window while active, through an
 * application-wide event filter; begin and end pair up, repeats are ignored, and the destructor
 * ends any wait.
 */
#include "main_window/answer_wait.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace ringlatch {

namespace {

bool isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

} // namespace

AnswerWait::AnswerWait(QWidget *window) : QObject(window), window_(window) {}

AnswerWait::~AnswerWait()
{
    end();
}

void AnswerWait::begin()
{
    // The override cursor is a stack that restoreOverrideCursor pops one level at a time, so a
    // second push would leave the busy cursor after end.
    if (active_)
        return;
    active_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

void AnswerWait::end()
{
    if (!active_)
        return;
    active_ = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool AnswerWait::eventFilter(QObject *watched, QEvent *event)
{
    // Only widgets inside this window are blocked, so other top-level windows still take input;
    // returning true drops the event.
    if (active_ && watched->isWidgetType() && isUserInput(event) &&
        static_cast<QWidget *>(watched)->window() == window_)
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace ringlatch
