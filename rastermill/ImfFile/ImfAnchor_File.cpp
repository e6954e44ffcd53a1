// The file anchor's class-wide objects, made when the library is loaded.

#include "ImfFile/ImfAnchor_File.h"

#include <atomic>

namespace {
// Constant-initialised, so the class-wide copies below read the defaults
// whatever the order of dynamic initialisation.
constinit std::atomic<int> TileToDiskThresholdSetting_{8388608};
constinit std::atomic<bool> NeedRandomAccessSetting_{false};
}

int ImfFile_TileToDiskThreshold() noexcept { return TileToDiskThresholdSetting_.load(std::memory_order_relaxed); }
void ImfFile_TileToDiskThreshold(int bytes) noexcept
{
    TileToDiskThresholdSetting_.store(bytes, std::memory_order_relaxed);
}
bool ImfFile_NeedRandomAccess() noexcept { return NeedRandomAccessSetting_.load(std::memory_order_relaxed); }
void ImfFile_NeedRandomAccess(bool on) noexcept { NeedRandomAccessSetting_.store(on, std::memory_order_relaxed); }

int ImfAnchor_File::TileToDiskThreshold_ = ImfFile_TileToDiskThreshold();
bool ImfAnchor_File::NeedRandomAccess_ = ImfFile_NeedRandomAccess();
constinit IgcMutex_Static__ ImfAnchor_File::TnMutex__;

ImfAnchor_File::ImfAnchor_File() = default;
ImfAnchor_File::~ImfAnchor_File() = default;
