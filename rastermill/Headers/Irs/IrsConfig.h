#pragma once
// The pixel type plain RGB image data takes, and the snapshot of it a file
// reader keeps for one read, so that a change during the read cannot reach
// it.

#include "Irs/IrsTypes.h"

#include <atomic>

// Process-wide; RGB at start. Written by Irs_Config::config while workers
// read it, hence atomic (relaxed: a lone setting, nothing published by it).
extern std::atomic<Irs::PixelTypeId> RgbType;

class Irs_Config {
public:
    Irs_Config() noexcept : rgbType_(RgbType.load(std::memory_order_relaxed)) {}
    // Leaves RgbType alone.
    ~Irs_Config() = default;

    Irs::PixelTypeId rgbType() const noexcept { return rgbType_; }
    // Both write the value taken at construction back into RgbType.
    void config() const noexcept { config_(); }
    void reconfig() const noexcept { config_(); }

private:
    void config_() const noexcept;

    Irs::PixelTypeId rgbType_;
};
