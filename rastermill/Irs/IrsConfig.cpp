/*
 * Holds the process-wide RGB pixel type, which config_ replaces atomically.
 */
#include "Irs/IrsConfig.h"

constinit std::atomic<Irs::PixelTypeId> RgbType{Irs::RGB};

void Irs_Config::config_() const noexcept { RgbType.store(rgbType_, std::memory_order_relaxed); }
