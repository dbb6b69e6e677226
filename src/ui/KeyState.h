#pragma once

#include <cstdint>

// Virtual key codes of the two Shift keys.
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;

// The 16-bit state word of one key: top bit set while the key is held.
std::uint16_t GetKeyState(int virtualKey);
