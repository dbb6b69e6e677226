/*
 * Presses and releases keys on an X display through the XTest extension, naming them by keysym.
 * Each press or release is synced with the server before returning, and the keycodes pressed but
 * not yet released are remembered so the destructor can release them.
 */
#include "XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XTestKeyboard::XTestKeyboard(const QString &display)
{
    m_display = XOpenDisplay(display.toLocal8Bit().constData());
    if (!m_display)
        return;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Without XTest the display is closed again and left null, so every later press or release
    // returns false.
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

XTestKeyboard::~XTestKeyboard()
{
    if (!m_display)
        return;
    // Keys still down are released so that none stays held on the display after this object goes.
    for (const unsigned int keycode : std::as_const(m_held))
        XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
    XSync(m_display, False);
    XCloseDisplay(m_display);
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
    // An unknown keysym name, or one with no key in the display's current keymap, gives keycode 0
    // and a false result.
    const unsigned int keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
    if (keycode == 0)
        return false;
    XTestFakeKeyEvent(m_display, keycode, down ? True : False, CurrentTime);
    // The round trip returns once the server has handled the fake event, and with it the key's
    // state that other clients read.
    XSync(m_display, False);
    // A key pressed twice is appended twice, but one release removes every copy of it.
    if (down)
        m_held.append(keycode);
    else
        m_held.removeAll(keycode);
    return true;
}
