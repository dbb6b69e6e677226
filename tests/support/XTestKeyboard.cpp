/*
 * Keeps one Xlib connection, and only when the server offers XTest. press and release turn a
 * keysym name into the server's keycode, send the fake event and sync. The held keycodes let the
 * destructor release whatever is still down before it closes the connection.
 */
#include "XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display *xDisplay(void *display)
{
    return static_cast<Display *>(display);
}

} // namespace

XTestKeyboard::XTestKeyboard(const QString &display)
{
    Display *connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection)
        return;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(connection, &eventBase, &errorBase, &major, &minor))
        m_display = connection;
    else
        XCloseDisplay(connection);
}

XTestKeyboard::~XTestKeyboard()
{
    if (!m_display)
        return;
    // Each keycode still held gets a release event, so a test that stops between press and release
    // does not leave a key down on the server.
    for (const unsigned int keycode : std::as_const(m_held))
        XTestFakeKeyEvent(xDisplay(m_display), keycode, False, CurrentTime);
    XSync(xDisplay(m_display), False);
    XCloseDisplay(xDisplay(m_display));
}

bool XTestKeyboard::press(const QString &keysym)
{
    return send(keysym, true);
}

bool XTestKeyboard::release(const QString &keysym)
{
    return send(keysym, false);
}

bool XTestKeyboard::send(const QString &keysym, bool down)
{
    if (!m_display)
        return false;
    const KeySym symbol = XStringToKeysym(keysym.toLatin1().constData());
    // An unknown name and a keysym with no key in the keymap both end as keycode 0, and nothing is
    // sent.
    const unsigned int keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(xDisplay(m_display), symbol);
    if (keycode == 0)
        return false;
    XTestFakeKeyEvent(xDisplay(m_display), keycode, down ? True : False, CurrentTime);
    // The round trip returns once the server has handled the fake event, and with it the key's
    // state that other clients read.
    XSync(xDisplay(m_display), False);
    if (down)
        m_held.append(keycode);
    else
        m_held.removeAll(keycode);
    return true;
}
