#include "Irs/IrsCKR_LUT.h"

#include "Igc/IgcMutex.h"

#include <atomic>

namespace {

uint8_t gTable[256 * 256];
std::atomic<int> gDone{0};
constinit IgcMutexNestable_Static gTableLock;

}  // namespace

IrsCKR_LUT::IrsCKR_LUT()
{
    // The unlocked path costs one acquire load: the 8-bit steps construct a
    // handle on every call.
    if (!gDone.load(std::memory_order_acquire)) {
        IgcLocker<IgcMutex_Static__> hold(gTableLock);
        if (!gDone.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 256; ++i)
                for (int j = 0; j < 256; ++j)
                    gTable[i * 256 + j] = uint8_t(((255 - i) * (255 - j) + 128) / 255);
            gDone.store(1, std::memory_order_release);
        }
    }
    lut = gTable;
}
