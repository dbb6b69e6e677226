#pragma once

// Keys held down on an X server by the test process itself, through the XTest extension. The
// server has processed a press or a release when press() or release() returns, so any client
// that asks for the keyboard's state afterwards sees it: no helper process to race with.

#include <QList>
#include <QString>

class XTestKeyboard
{
public:
    explicit XTestKeyboard(const QString &display);
    // Lets go of every key still held, so that the server's keyboard is as it was found.
    ~XTestKeyboard();
    Q_DISABLE_COPY_MOVE(XTestKeyboard)

    // Connected to a server that offers XTest.
    bool isOpen() const { return m_display != nullptr; }

    // keysym by its name ("Shift_L"); false when the server's keymap has no key for it.
    bool press(const QString &keysym);
    bool release(const QString &keysym);

private:
    bool send(const QString &keysym, bool down);

    // The Xlib Display, kept opaque so that users of this class never see Xlib's macros.
    void *m_display = nullptr;
    QList<unsigned int> m_held;
};
