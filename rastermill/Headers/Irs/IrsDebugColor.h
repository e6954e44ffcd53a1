#pragma once
// Named opaque 8-bit RGB colours that the engine paints to make diagnostic
// states visible. Each is a static object; its constructor enters it into
// one process-wide registry sorted by name, which static initialisation of
// any unit may reach first. The registry has no lock: colours come and go
// only during static initialisation and destruction.

#include "Igc/IgcDq.h"
#include "Irs/IrsPixelValue.h"

class IrsDebugColor;
struct IrsDebugColor_d {};

struct IrsDebugColorCmp {
    using Node = IgcDqNode<IrsDebugColor, IrsDebugColorCmp, IrsDebugColor_d>;
    bool operator()(Node const& x, Node const& y) const;
};

class IrsDebugColor : public IrsPixelValue, public IgcDqNode<IrsDebugColor, IrsDebugColorCmp, IrsDebugColor_d> {
public:
    using Queue = IgcDq<IrsDebugColor, IrsDebugColorCmp, IrsDebugColor_d>;

    // A null name becomes "".
    IrsDebugColor(char const* name, unsigned char red, unsigned char green, unsigned char blue);
    IrsDebugColor(IrsDebugColor const&) = delete;
    IrsDebugColor& operator=(IrsDebugColor const&) = delete;
    ~IrsDebugColor() override;

    // The registry, built on first use and emptied (not destroyed) at exit.
    static Queue& q();

    // Reports on standard output every other registered colour that is too
    // close to this one or has its name; never fails, always true.
    bool different() const;

    char const* name() const noexcept { return name_; }
    unsigned char red() const noexcept { return red_; }
    unsigned char green() const noexcept { return green_; }
    unsigned char blue() const noexcept { return blue_; }

private:
    char* name_ = nullptr;
    unsigned char red_ = 0;
    unsigned char green_ = 0;
    unsigned char blue_ = 0;
};

// The engine's own colours; the tile code, the multi-raster supplier and the
// affine operation read them as pixel values.
extern IrsDebugColor AffinePreFill_;
extern IrsDebugColor FailedFillCol__;
extern IrsDebugColor LeafOutlineCol__;
extern IrsDebugColor TileOutlineCol__;
extern IrsDebugColor UndefinedFillCol__;
extern IrsDebugColor TileGarbageCol__;
extern IrsDebugColor ZombieFillCol__;
