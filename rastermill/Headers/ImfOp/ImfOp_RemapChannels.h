#pragma once
// Curves: every 8-bit component is replaced by the entry of a 256-entry
// table chosen by the component's byte position in the pixel (table 0 maps
// red in RGB, blue in BGR, the pad in xRGB). One to four tables; premultiplied
// components are mapped as stored and alpha is never touched.
//
// Components other than 8 bits are refused (ImfOpEx_16BitUnsupported), and
// so is a pixel with more components than tables
// (ImfOpEx_IncorrectChannelCount): at freeze, against the predecessor's
// render type, and again by filter_ for a raster handed to it directly. Index
// numbers are not values: an indexed image is refused at freeze, and an index
// raster reaching filter_ is left as it is.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_RemapChannels : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_RemapChannels>;

    // t0 points to 256 entries; the count of tables is the number given
    // before the first null one.
    ImfOp_RemapChannels(IgcRectArea area, unsigned char const* t0, unsigned char const* t1,
                        unsigned char const* t2, unsigned char const* t3);
    ImfOp_RemapChannels(ImfOp_RemapChannels const& o);
    ~ImfOp_RemapChannels() override;

    static Ptr Create(IgcRectArea area, unsigned char const* t0, unsigned char const* t1,
                      unsigned char const* t2, unsigned char const* t3);

    // Sets the delta area, the count and the tables.
    void init(IgcRectArea area, unsigned char const* t0, unsigned char const* t1, unsigned char const* t2,
              unsigned char const* t3);

    int channelCount() const noexcept { return count_; }
    unsigned char const* table(int i) const noexcept { return tables_[i]; }

    // The refusals of filter_ against the predecessor's render type, before
    // anything changes; then the leaf's freeze.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // Alpha is never remapped.
    void filterAlpha_(IrsRas const& alpha) const override;
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    IgcSmartPointer<ImfNode> clone_() const override;

    // Reads the fields after the first line. Null (the node freed) when the
    // stream fails before the fields are complete, when the count is not 1
    // to 4, or when the predecessor is not in the list.
    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    // Gives back the reference LoadSelf handed out.
    static void DropSelf(void* node);

private:
    // The two refusals for a pixel type.
    void check_(IrsPixelType t) const;

    int count_ = 1;
    unsigned char tables_[4][256] = {};
};
