#pragma once
// The colour-management bridge's counted colour space and conversion
// options. The engine holds no colour science: a host derives from these
// classes, and its generator (Irs::VccGen) makes the converters between them.

#include "Igc/IgcRefCount.h"
#include "Irs/IrsTypes.h"

#include <cstdint>
#include <string>
#include <typeinfo>

class VccColorSpace : public IgcRefCount, public Irs {
public:
    explicit VccColorSpace(ColorGroup group) noexcept : group_(group) {}
    // A space that names itself: hosts and diagnostics tell spaces apart by it.
    VccColorSpace(ColorGroup group, char const* name) : group_(group), label_(name ? name : "") {}

    ColorGroup group() const noexcept { return group_; }
    // Owned by the space.
    char const* name() const { return name_(); }
    int comps() const noexcept { return NumCompsOf(group_); }
    // Subclasses keep hash_ consistent with equals_: the converter cache
    // files equal keys under one bucket only when their hashes agree.
    uint32_t hash() const { return hash_() * 131u + uint32_t(group_); }

    bool operator==(VccColorSpace const& b) const { return group_ == b.group_ && equals_(b); }
    bool operator!=(VccColorSpace const& b) const { return !(*this == b); }

protected:
    virtual char const* name_() const { return label_.empty() ? "VccColorSpace" : label_.c_str(); }
    // Equality and hash beyond the group.
    virtual bool equals_(VccColorSpace const& /*other*/) const { return true; }
    virtual uint32_t hash_() const { return 0; }

private:
    ColorGroup group_;
    std::string label_;
};

using VccColorSpacePtr = IgcSmartPointer<VccColorSpace>;

class VccOptions : public IgcRefCount {
public:
    explicit VccOptions(int32_t engineRef = 0) noexcept : engineRef(engineRef) {}

    // The quality asked is the same word as the colour engine's reference:
    // no reference (0) is a Draft conversion, which never needs the engine.
    Irs::Quality quality() const noexcept { return Irs::Quality(engineRef); }

    // Same class, same engine word, then the subclass's own test.
    bool operator==(VccOptions const& b) const
    {
        return typeid(*this) == typeid(b) && engineRef == b.engineRef && equals_(b);
    }
    bool operator!=(VccOptions const& b) const { return !(*this == b); }

    // Part of the converter cache's key.
    virtual uint32_t hash_() const { return 0; }
    virtual bool equals_(VccOptions const& /*other*/) const { return true; }

    // Only compared and hashed, never interpreted.
    int32_t engineRef;

protected:
    // Holds a place in the host's table of operations; the engine never calls it.
    virtual void reserved_() {}
};
