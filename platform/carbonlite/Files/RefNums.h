// File reference numbers: positive 16-bit numbers shared by open forks and
// open resource files, lowest free first.
#pragma once

#include <cstdint>

namespace cl {
int16_t NewRefNum();  // 0 when all are taken
void FreeRefNum(int16_t ref);
}  // namespace cl
