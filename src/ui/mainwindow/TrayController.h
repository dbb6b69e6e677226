#pragma once

#include "shell/CheckPrevious.h"

#include <QObject>

#include <functional>

class QAction;
class QEvent;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class WindowActivation;

// The main window's way into the tray and back: the tray icon and its menu, the user's minimise
// that goes on into the tray, the restore, and bringing the window forward for another start.
class TrayController final : public QObject
{
    Q_OBJECT
public:
    // The menu holds restore (its default item), about and quit; execute runs an action's update
    // step, then its execute step when the action is enabled.
    TrayController(QMainWindow *window, QAction *restore, QAction *about, QAction *quit,
                   std::function<void(QAction *)> execute);

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }
    // Whether the window is hidden in the tray, from where restore brings it back.
    bool hiddenInTray() const { return m_hiddenInTray; }
    // Whether the window is being put back on the screen, which is not a first showing.
    bool restoring() const { return m_restoring; }

    // The window's first showing: out of the tray, the icon shown where a tray can hold it.
    void windowShown();
    // Restores the window from the tray or minimised state, raises and activates it; token: what
    // the start that asked for it was given by the desktop's launcher.
    void bringForward(const ActivationToken &token);
    // The window's state changed (its changeEvent): a minimise of the user's goes on into the tray.
    void windowStateChanged(QEvent *event);

    void ApplicationMinimize();
    void TrayIconClick();
    void ActionRestoreUpdate();
    void ActionRestoreExecute();

private:
    QMainWindow *m_window;
    QAction *m_restore;
    std::function<void(QAction *)> m_execute;
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    WindowActivation *m_activation = nullptr;
    bool m_hiddenInTray = false;
    bool m_restoring = false;
    // Counts the moves into and out of the tray; a queued minimise made before the last one is dropped.
    quint64 m_trayMoves = 0;
    // A minimise reported by the window manager, waiting for the event loop; the moves count then.
    QTimer *m_minimiseTimer = nullptr;
    quint64 m_minimiseMoves = 0;
};
