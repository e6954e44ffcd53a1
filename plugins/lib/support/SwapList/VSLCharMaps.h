// The two character maps of text items: Mac Roman to Windows Latin-1 and its
// exact inverse.
#pragma once

#include <array>
#include <cstdint>

namespace vsl {
extern const std::array<uint8_t, 256> kMacToWin;
extern const std::array<uint8_t, 256> kWinToMac;
}  // namespace vsl
