// Mac Roman character classes shared by the comparisons and the file system.
#pragma once

#include <cstdint>

namespace cl::roman {
uint8_t Upper(uint8_t b);
uint8_t Base(uint8_t b);  // the letter without diacritics, case kept
}  // namespace cl::roman
