#pragma once
// The colour-management bridge's counted colour space and conversion
// options, as far as the raster module uses them.

#include "Igc/IgcRefCount.h"
#include "Irs/IrsTypes.h"

#include <cstdint>
#include <string>

class VccColorSpace : public IgcRefCount {
public:
    explicit VccColorSpace(Irs::ColorGroup group, char const* name = "") : group(group), name_(name ? name : "") {}

    // Owned by the space.
    char const* name() const noexcept { return name_.c_str(); }

    Irs::ColorGroup group;

private:
    std::string name_;
};

using VccColorSpacePtr = IgcSmartPointer<VccColorSpace>;

class VccOptions : public IgcRefCount {
public:
    explicit VccOptions(int32_t engineRef = 0) noexcept : engineRef(engineRef) {}

    // The quality asked is the same word as the colour engine's reference:
    // no reference (0) is a Draft conversion, which never needs the engine.
    Irs::Quality quality() const noexcept { return Irs::Quality(engineRef); }

    int32_t engineRef;
};
