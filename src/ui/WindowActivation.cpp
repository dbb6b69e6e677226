#include "ui/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

bool IsWaylandPlatform()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A startup notification message, sent to the root window in pieces of 20 bytes as the
// freedesktop.org startup notification protocol has it.
void sendStartupMessage(xcb_connection_t *connection, xcb_window_t root, const QByteArray &message)
{
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    const QByteArray bytes = message + '\0';
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = sent == 0 ? begin : more;
        const QByteArray piece = bytes.mid(sent, 20);
        std::memcpy(event.data.data8, piece.constData(), size_t(piece.size()));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
}

} // namespace

void UseStartupId(QWidget *window, const QString &id)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (id.isEmpty() || !x11 || !x11->connection() || !window)
        return;
    xcb_connection_t *connection = x11->connection();
    const auto handle = xcb_window_t(window->winId());
    // The window manager reads the id of the start that asked for the window from the window itself,
    // and the launcher stops its startup feedback when told the start is done.
    const QByteArray value = id.toLatin1();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, handle, internAtom(connection, "_NET_STARTUP_ID"),
                        internAtom(connection, "UTF8_STRING"), 8, uint32_t(value.size()), value.constData());
    QByteArray quoted;
    for (const char c : value) {
        if (c == '"' || c == '\\' || c == ' ')
            quoted += '\\';
        quoted += c;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen)
        sendStartupMessage(connection, screen->root, "remove: ID=" + quoted);
    xcb_flush(connection);
}

WindowActivation::WindowActivation(QWidget *window, std::function<void()> remap)
    : QObject(window), m_window(window), m_remap(std::move(remap))
{
    m_grace.setSingleShot(true);
    m_grace.setInterval(ActivationGrace);
    connect(&m_grace, &QTimer::timeout, this, &WindowActivation::remapUnlessActive);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (m_grace.isActive() && m_window && m_window->isActiveWindow())
            finish();
    });
}

void WindowActivation::activate(const ActivationToken &token, bool wasVisible)
{
    if (!m_window)
        return;
    if (!IsWaylandPlatform()) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    finish();
    m_token = token.wayland;
    m_wasVisible = wasVisible;
    QWindow *native = m_window->windowHandle();
    // A window that was on the screen may well be minimised, and a minimised window is never
    // exposed: only a window just shown is waited for.
    if (!wasVisible && native && !native->isExposed()) {
        // A token only counts for a surface the compositor knows: wait until it shows the window.
        m_waitingForExposure = native;
        native->installEventFilter(this);
        return;
    }
    activateOnWayland();
}

bool WindowActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_waitingForExposure && event->type() == QEvent::Expose &&
        m_waitingForExposure->isExposed()) {
        m_waitingForExposure->removeEventFilter(this);
        m_waitingForExposure = nullptr;
        activateOnWayland();
    }
    return QObject::eventFilter(watched, event);
}

void WindowActivation::activateOnWayland()
{
    QWindow *native = m_window ? m_window->windowHandle() : nullptr;
    if (!native)
        return;
    if (m_token.isEmpty()) {
        // Without a token the window may be minimised for all the program knows, even while the
        // compositor leaves it the keyboard (weston does): it is mapped afresh.
        remap();
        return;
    }
    // Qt's Wayland platform activates with the token it finds in the environment and takes it out
    // when the compositor offers xdg-activation; a token left there was not used.
    qputenv("XDG_ACTIVATION_TOKEN", m_token.toLatin1());
    m_token.clear();
    native->requestActivate();
    const bool used = !qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN");
    // Never handed on to the programs this one starts (the browser, the mail program).
    qunsetenv("XDG_ACTIVATION_TOKEN");
    if (!used)
        remap();
    else if (!m_window->isActiveWindow())
        m_grace.start();
}

void WindowActivation::remapUnlessActive()
{
    // The compositor has acted on the token: the window holds the focus.
    if (m_window && !m_window->isActiveWindow())
        remap();
}

void WindowActivation::remap()
{
    // A window that has just been mapped is on the screen already.
    if (!m_window || !m_wasVisible)
        return;
    m_wasVisible = false;
    m_remap();
}

void WindowActivation::finish()
{
    m_grace.stop();
    if (m_waitingForExposure) {
        m_waitingForExposure->removeEventFilter(this);
        m_waitingForExposure = nullptr;
    }
}
