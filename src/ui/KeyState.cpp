#include "ui/KeyState.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <dlfcn.h>

namespace {

constexpr std::uint16_t KeyDown = 0x8000;
constexpr unsigned long XK_Shift_L = 0xffe1;
constexpr unsigned long XK_Shift_R = 0xffe2;

// libX11 is looked up at run time so that the program needs no X11 link and still runs on the
// other platforms Qt offers (offscreen in tests, Wayland).
struct XKeymapFunctions
{
    using QueryKeymap = int (*)(Display *, char[32]);
    using KeysymToKeycode = unsigned char (*)(Display *, unsigned long);
    QueryKeymap queryKeymap = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;

    XKeymapFunctions()
    {
        void *library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return;
        queryKeymap = reinterpret_cast<QueryKeymap>(dlsym(library, "XQueryKeymap"));
        keysymToKeycode = reinterpret_cast<KeysymToKeycode>(dlsym(library, "XKeysymToKeycode"));
    }
};

// XQueryKeymap reports the keys held when the server answers, which for a click handled at
// once is the state at the click; Qt's modifiers cannot tell the left Shift from the right.
int x11ShiftState(unsigned long keysym)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return -1;
    static const XKeymapFunctions functions;
    if (!functions.queryKeymap || !functions.keysymToKeycode)
        return -1;
    const unsigned char keycode = functions.keysymToKeycode(display, keysym);
    if (keycode == 0)
        return 0;
    char keys[32] = {};
    functions.queryKeymap(display, keys);
    return (static_cast<unsigned char>(keys[keycode / 8]) >> (keycode % 8)) & 1;
}

} // namespace

std::uint16_t GetKeyState(int virtualKey)
{
    if (virtualKey != VK_LSHIFT && virtualKey != VK_RSHIFT)
        return 0;
    const int held = x11ShiftState(virtualKey == VK_LSHIFT ? XK_Shift_L : XK_Shift_R);
    if (held >= 0)
        return held ? KeyDown : 0;
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) ? KeyDown : 0;
}
