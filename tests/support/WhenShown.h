#pragma once

// Answers a dialog that a call opens and waits in: the check runs on the dialog once it shows,
// from inside the dialog's own event loop. Header only: the support library itself stays below
// the window floor.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace TestSupport {

// Runs check on the first visible top-level widget of type T once one shows. The timer that looks
// for it belongs to the application, so a dialog that never shows leaves a timer that goes with
// it; the caller may delete the timer itself when it no longer wants the check.
template<typename T> QTimer *whenShown(std::function<void(T *)> check)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<T *>(widget); found && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                check(found);
                return;
            }
    });
    timer->start(20);
    return timer;
}

} // namespace TestSupport
