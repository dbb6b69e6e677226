#include "ui/DictionaryFormUnit.h"

#include "ui/Application.h"
#include "ui/WindowActivation.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {

const char *const TrayHint = "Clasificatorul International al Maladiilor";

} // namespace

void TDictionaryForm::buildTray()
{
    // The user's minimise goes on into the tray from the event loop, after the state change.
    m_minimiseTimer = new QTimer(this);
    m_minimiseTimer->setSingleShot(true);
    m_minimiseTimer->setInterval(0);
    connect(m_minimiseTimer, &QTimer::timeout, this, [this] {
        if (m_minimiseMoves == m_trayMoves && isMinimized() && isVisible() && !HiddenInTray)
            guarded([this] { ApplicationMinimize(); });
    });

    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    TrayMenu->addAction(ActionRestore);
    TrayMenu->setDefaultAction(ActionRestore);
    QFont boldItem = ActionRestore->font();
    boldItem.setBold(true);
    ActionRestore->setFont(boldItem);
    TrayMenu->addSeparator();
    TrayMenu->addAction(ActionAbout);
    TrayMenu->addSeparator();
    TrayMenu->addAction(ActionQuit);

    TrayIcon = new QSystemTrayIcon(iconOr(QStringLiteral(":/icons/tray.svg"), QColor(0, 70, 160)), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(QString::fromLatin1(TrayHint));
    TrayIcon->setContextMenu(TrayMenu);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        guarded([this, reason] {
            if (reason == QSystemTrayIcon::Trigger) {
                TrayIconClick();
            } else if (reason == QSystemTrayIcon::DoubleClick) {
                // The second press of a double click arrives alone: it is a click, then the default item.
                TrayIconClick();
                ExecuteAction(ActionRestore);
            }
        });
    });
    UpdateActions();
}

void TDictionaryForm::BringForward(const ActivationToken &token)
{
    // Comes before a minimise that the window manager reported but that has not hidden the window yet.
    ++m_trayMoves;
    const bool wasVisible = isVisible();
    if (HiddenInTray)
        ExecuteAction(ActionRestore);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    UseStartupId(this, token.x11);
    m_activation->activate(token, wasVisible);
}

void TDictionaryForm::ApplicationMinimize()
{
    // Without a tray to come back from, hiding would lose the window: it stays a normal minimised one.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !TrayIcon->isVisible())
        return;
    HiddenInTray = true;
    // Withdrawn from the screen as it is: the window manager is never asked to iconify it, so no
    // late answer to such a request can minimise the window again after a restore.
    ++m_trayMoves;
    hide();
}

void TDictionaryForm::TrayIconClick()
{
    ActionRestoreUpdate();
    if (ActionRestore->isEnabled()) {
        ActionRestoreExecute();
    } else if (QSystemTrayIcon::isSystemTrayAvailable() && TrayIcon->isVisible()) {
        // Straight into the tray, at once: the second press of a double click must find the
        // window already there.
        ApplicationMinimize();
    } else {
        setWindowState(windowState() | Qt::WindowMinimized);
    }
}

void TDictionaryForm::ActionRestoreUpdate()
{
    ActionRestore->setEnabled(HiddenInTray);
}

void TDictionaryForm::ActionRestoreExecute()
{
    // A minimise queued before this restore is out of date now.
    ++m_trayMoves;
    m_restoring = true;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    m_restoring = false;
    raise();
    activateWindow();
    HiddenInTray = false;
}

void TDictionaryForm::ActionQuitExecute()
{
    close();
}

void TDictionaryForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    // Only the user's minimise, made through the window manager, sends the window into the tray;
    // the program's own state changes are not minimise commands.
    if (!event->spontaneous() || !isMinimized() || change->oldState().testFlag(Qt::WindowMinimized) ||
        HiddenInTray || !isVisible())
        return;
    // Hidden once the state change has run its course, not from inside it; unless a restore or
    // another move to the tray came first, or the window is no longer minimised by then.
    m_minimiseMoves = m_trayMoves;
    m_minimiseTimer->start();
}
