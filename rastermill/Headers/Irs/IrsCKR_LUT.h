#pragma once
// Products of complements of 8-bit values, ((255 - i)(255 - j) + 128) / 255,
// for the 8-bit CMYK steps. Constructing a handle makes sure the table is
// built; the table lives until the process ends.

#include <cstdint>

class IrsCKR_LUT {
public:
    IrsCKR_LUT();
    // Entry [i][j] is lut[i * 256 + j].
    uint8_t const* lut;

    uint8_t at(int i, int j) const noexcept { return lut[i * 256 + j]; }
};
