#pragma once

#include "shell/CheckPrevious.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;
class QWindow;

// True when the program runs as a native Wayland client.
bool IsWaylandPlatform();

// Brings a top-level window to the front on behalf of another process, which the desktop allows only
// with the token of the user's action that started that process.
//
// On X11 the startup id is handed to Qt, which ends the launcher's startup notification with it, and
// the window is raised and activated as before. On Wayland a program may neither raise itself nor
// learn that it is minimised: the window is activated with the xdg-activation token once the
// compositor shows it. Where the compositor offers no xdg-activation, no token came, or the window
// has not become active a moment after, it is put on the screen afresh: a newly mapped window is
// never minimised, so the user always gets it back.
class WindowActivation final : public QObject
{
    Q_OBJECT
public:
    // remap hides and shows the window again, as its owner does that without side effects.
    WindowActivation(QWidget *window, std::function<void()> remap);

    // Call after the window has been shown; wasVisible: whether it was on the screen before.
    void activate(const ActivationToken &token, bool wasVisible);

    // How long the compositor may take to act on a token before the window is mapped again.
    static constexpr int ActivationGrace = 1000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activateOnWayland();
    void remapUnlessActive();
    void remap();
    void finish();

    QPointer<QWidget> m_window;
    std::function<void()> m_remap;
    QTimer m_grace;
    QString m_token;
    QPointer<QWindow> m_waitingForExposure;
    bool m_wasVisible = true;
};

// On X11: marks the window with the launcher's startup id, by which the window manager knows the user
// asked for it, and tells the launcher that the start it was waiting for is done. Does nothing on
// other platforms or for an empty id.
void UseStartupId(QWidget *window, const QString &id);
