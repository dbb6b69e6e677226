#include "ui/mainwindow/TrayController.h"

#include "ui/Application.h"
#include "ui/WindowActivation.h"
#include "ui/mainwindow/FormLook.h"

#include <QAction>
#include <QColor>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {

const char *const TrayHint = "Clasificatorul International al Maladiilor";

} // namespace

TrayController::TrayController(QMainWindow *window, QAction *restore, QAction *about, QAction *quit,
                               std::function<void(QAction *)> execute)
    : QObject(window), m_window(window), m_restore(restore), m_execute(std::move(execute))
{
    // The user's minimise goes on into the tray from the event loop, after the state change.
    m_minimiseTimer = new QTimer(this);
    m_minimiseTimer->setSingleShot(true);
    m_minimiseTimer->setInterval(0);
    connect(m_minimiseTimer, &QTimer::timeout, this, [this] {
        if (m_minimiseMoves == m_trayMoves && m_window->isMinimized() && m_window->isVisible() &&
            !m_hiddenInTray)
            guarded([this] { ApplicationMinimize(); });
    });

    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    m_menu->addAction(restore);
    m_menu->setDefaultAction(restore);
    QFont boldItem = restore->font();
    boldItem.setBold(true);
    restore->setFont(boldItem);
    m_menu->addSeparator();
    m_menu->addAction(about);
    m_menu->addSeparator();
    m_menu->addAction(quit);

    m_icon =
        new QSystemTrayIcon(FormLook::iconOr(QStringLiteral(":/icons/tray.svg"), QColor(0, 70, 160)), this);
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setToolTip(QString::fromLatin1(TrayHint));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        guarded([this, reason] {
            if (reason == QSystemTrayIcon::Trigger) {
                TrayIconClick();
            } else if (reason == QSystemTrayIcon::DoubleClick) {
                // The second press of a double click arrives alone: it is a click, then the default item.
                TrayIconClick();
                m_execute(m_restore);
            }
        });
    });

    // On Wayland a window that the compositor will not activate is mapped again: back on the screen
    // as it was, without the steps of a first showing.
    m_activation = new WindowActivation(window, [this] {
        m_restoring = true;
        m_window->hide();
        m_window->show();
        m_restoring = false;
    });
}

void TrayController::windowShown()
{
    m_hiddenInTray = false;
    // On Wayland the only tray is a StatusNotifier host; without one there is nothing to show the
    // icon in (on X11 the icon waits for a tray to appear).
    if (!IsWaylandPlatform() || QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
}

void TrayController::bringForward(const ActivationToken &token)
{
    // Comes before a minimise that the window manager reported but that has not hidden the window yet.
    ++m_trayMoves;
    const bool wasVisible = m_window->isVisible();
    if (m_hiddenInTray)
        m_execute(m_restore);
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    UseStartupId(m_window, token.x11);
    m_activation->activate(token, wasVisible);
}

void TrayController::ApplicationMinimize()
{
    // Without a tray to come back from, hiding would lose the window: it stays a normal minimised one.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !m_icon->isVisible())
        return;
    m_hiddenInTray = true;
    // Withdrawn from the screen as it is: the window manager is never asked to iconify it, so no
    // late answer to such a request can minimise the window again after a restore.
    ++m_trayMoves;
    m_window->hide();
}

void TrayController::TrayIconClick()
{
    ActionRestoreUpdate();
    if (m_restore->isEnabled()) {
        ActionRestoreExecute();
    } else if (QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible()) {
        // Straight into the tray, at once: the second press of a double click must find the
        // window already there.
        ApplicationMinimize();
    } else {
        m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
    }
}

void TrayController::ActionRestoreUpdate()
{
    m_restore->setEnabled(m_hiddenInTray);
}

void TrayController::ActionRestoreExecute()
{
    // A minimise queued before this restore is out of date now.
    ++m_trayMoves;
    m_restoring = true;
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_restoring = false;
    m_window->raise();
    m_window->activateWindow();
    m_hiddenInTray = false;
}

void TrayController::windowStateChanged(QEvent *event)
{
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    // Only the user's minimise, made through the window manager, sends the window into the tray;
    // the program's own state changes are not minimise commands.
    if (!event->spontaneous() || !m_window->isMinimized() ||
        change->oldState().testFlag(Qt::WindowMinimized) || m_hiddenInTray || !m_window->isVisible())
        return;
    // Hidden once the state change has run its course, not from inside it; unless a restore or
    // another move to the tray came first, or the window is no longer minimised by then.
    m_minimiseMoves = m_trayMoves;
    m_minimiseTimer->start();
}
