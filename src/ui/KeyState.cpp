#include "ui/KeyState.h"

#include <QGuiApplication>

std::uint16_t GetKeyState(int virtualKey)
{
    if (virtualKey == VK_LSHIFT || virtualKey == VK_RSHIFT)
        return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) ? 0x8000 : 0;
    return 0;
}
