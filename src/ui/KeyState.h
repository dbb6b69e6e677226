#pragma once

#include <cstdint>

// Virtual key codes of the two Shift keys.
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;

// The 16-bit state word of one key: top bit set while the key is held. On X11 the left and the
// right Shift key are told apart through the server's keymap; on other platforms, where only
// Qt's keyboard modifiers are known, either Shift key counts for both.
std::uint16_t GetKeyState(int virtualKey);
