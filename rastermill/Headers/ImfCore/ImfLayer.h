#pragma once
// The records of layers that the image graph shares with the layer code: a
// colour held both as RGB and CMYK, a layer's attributes, the layer itself
// and the key that names a nested layer. Building, combining and flattening
// layers is the layer code's.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcList.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcXY.h"

#include <cstdint>
#include <iosfwd>

class ImfImage;

class ImfColor {
public:
    constexpr ImfColor() noexcept = default;
    constexpr ImfColor(uint8_t r, uint8_t g, uint8_t b, uint8_t c, uint8_t m, uint8_t y, uint8_t k,
                       uint8_t a) noexcept
        : r_(r), g_(g), b_(b), c_(c), m_(m), y_(y), k_(k), a_(a)
    {
    }

    constexpr int r() const noexcept { return r_; }
    constexpr int g() const noexcept { return g_; }
    constexpr int b() const noexcept { return b_; }
    constexpr int c() const noexcept { return c_; }
    constexpr int m() const noexcept { return m_; }
    constexpr int y() const noexcept { return y_; }
    constexpr int k() const noexcept { return k_; }
    constexpr int a() const noexcept { return a_; }

    // Each value clamped to 0..255; the CMY bytes become 255 minus them and
    // black 0. Alpha stays.
    void rgb(int red, int green, int blue) noexcept;
    // Clamped to 0..255.
    void a(int alpha) noexcept;

private:
    uint8_t r_ = 0;
    uint8_t g_ = 0;
    uint8_t b_ = 0;
    uint8_t c_ = 0;
    uint8_t m_ = 0;
    uint8_t y_ = 0;
    uint8_t k_ = 0;
    uint8_t a_ = 0;
};

// "rgba(r,g,b,a)" and a line end; CMYK is not written.
std::ostream& operator<<(std::ostream& os, ImfColor const& c);
// Reads the form above, blanks allowed before each item. Any mismatch sets
// the stream's state to badbit alone and leaves the colour as it was; the
// alpha read is clamped to 0..255.
std::istream& operator>>(std::istream& is, ImfColor& c);

class ImfLayerAttr {
public:
    // The explicit-setting bits, the top four of the flag word.
    static constexpr uint32_t MaskColorIsSet = 1u << 31;
    static constexpr uint32_t UseMaskIsSet = 1u << 30;
    static constexpr uint32_t UseInvertedIsSet = 1u << 29;
    static constexpr uint32_t ViewInvertedIsSet = 1u << 28;

    // Black opaque mask colour.
    static constexpr ImfColor DefaultMaskColor = ImfColor(0, 0, 0, 255, 255, 255, 0, 255);

    // Opaque, shown opaque, at the origin, black mask colour, nothing set.
    ImfLayerAttr() noexcept = default;
    ImfLayerAttr(int opacity, int viewOpacity, IgcXY xy, ImfColor maskColor, bool useMask, bool useInverted,
                 bool viewInverted) noexcept
        : opacity_(opacity), viewOpacity_(viewOpacity), xy_(xy), maskColor_(maskColor), useMask_(useMask),
          useInverted_(useInverted), viewInverted_(viewInverted)
    {
    }

    int opacity() const noexcept { return opacity_; }
    int viewOpacity() const noexcept { return viewOpacity_; }
    // Opacity times view opacity in the 8-bit map: (o * v + 127) / 255.
    int effectiveOpacity() const noexcept;
    IgcXY const& xy() const noexcept { return xy_; }
    ImfColor const& maskColor() const noexcept { return maskColor_; }
    bool useMask() const noexcept { return useMask_ != 0; }
    bool useInverted() const noexcept { return useInverted_ != 0; }
    bool viewInverted() const noexcept { return viewInverted_ != 0; }

    // Setters leave the set bits alone.
    void opacity(int v) noexcept { opacity_ = v; }
    void viewOpacity(int v) noexcept { viewOpacity_ = v; }
    void xy(IgcXY v) noexcept { xy_ = v; }
    void maskColor(ImfColor const& v) noexcept { maskColor_ = v; }
    void useMask(bool v) noexcept { useMask_ = v; }
    void useInverted(bool v) noexcept { useInverted_ = v; }
    void viewInverted(bool v) noexcept { viewInverted_ = v; }

    void maskColorIsSet(bool on) noexcept { setBit_(MaskColorIsSet, on); }
    void useMaskIsSet(bool on) noexcept { setBit_(UseMaskIsSet, on); }
    void useInvertedIsSet(bool on) noexcept { setBit_(UseInvertedIsSet, on); }
    void viewInvertedIsSet(bool on) noexcept { setBit_(ViewInvertedIsSet, on); }
    bool maskColorIsSet() const noexcept { return (set_ & MaskColorIsSet) != 0; }
    bool useMaskIsSet() const noexcept { return (set_ & UseMaskIsSet) != 0; }
    bool useInvertedIsSet() const noexcept { return (set_ & UseInvertedIsSet) != 0; }
    bool viewInvertedIsSet() const noexcept { return (set_ & ViewInvertedIsSet) != 0; }
    uint32_t setBits() const noexcept { return set_; }

    // The mask colour compares by its CMYK and alpha only: its RGB form is
    // derived and may differ between equal colours.
    bool operator==(ImfLayerAttr const& o) const noexcept;

    // This attribute (outer, an enclosing group's) combined with an inner
    // one: opacities multiply in the 8-bit map, positions add, and each mask
    // field comes from the outer side when set there, else from the inner
    // side when set there, else stays at its default and unset.
    ImfLayerAttr operator()(ImfLayerAttr const& inner) const noexcept;

private:
    void setBit_(uint32_t bit, bool on) noexcept { set_ = on ? set_ | bit : set_ & ~bit; }

    int opacity_ = 255;
    int viewOpacity_ = 255;
    IgcXY xy_;
    ImfColor maskColor_ = DefaultMaskColor;
    int32_t useMask_ = 0;
    int32_t useInverted_ = 0;
    int32_t viewInverted_ = 0;
    uint32_t set_ = 0;
};

class ImfLayer;
struct ImfLayer_d {};
struct ImfLayer_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

// One layer of a layer list: an image with its attributes.
class ImfLayer : public IgcDqNode<ImfLayer, ImfLayer_d_cmp, ImfLayer_d>, public IgcRefCount {
public:
    using Ptr = IgcSmartPointer<ImfLayer>;

    ImfLayer(IgcSmartPointer<ImfImage> const& image, ImfLayerAttr const& attr);
    // Lets go of the image, then leaves its list.
    ~ImfLayer() override;
    ImfLayer(ImfLayer const&) = delete;
    ImfLayer& operator=(ImfLayer const&) = delete;

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    IgcSmartPointer<ImfImage> image() const;
    ImfLayerAttr const& attr() const noexcept { return attr_; }

private:
    IgcSmartPointer<ImfImage> image_;
    ImfLayerAttr attr_;
};

// The path to a nested layer: one index per level.
class ImfLayerKey : public IgcListT<int, IgcList_int__cmp, IgcList_d<int>> {
public:
    ImfLayerKey() = default;
    ~ImfLayerKey() override = default;

    // Names a layer: the key is not empty.
    bool isSet() const noexcept { return !isEmpty(); }

    // Searches the image's nested groups depth first, back to front, for that
    // very layer and puts its path, outermost index first, in front of the
    // key. Nonzero when found; the key is unchanged otherwise.
    int getFirst(IgcSmartPointer<ImfImage> const& image, IgcSmartPointer<ImfLayer> const& layer);
};
