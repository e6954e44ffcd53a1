#pragma once
// The 3x3 integer convolution of every colour component of an image: each
// destination sample is the kernel's weighted sum of the source sample and
// its eight neighbours (the kernel as written, not flipped), divided by the
// divisor truncating toward zero, plus the offset, clamped to the sample
// range. The pad component keeps the source's value and alpha is copied
// unchanged. Samples are convolved as stored: premultiplied types in their
// premultiplied form, others unpremultiplied.
//
// 8- and 16-bit samples with one to six components are convolved; other
// sample types are left as they are (the source's centre is copied). An
// indexed image is refused at freeze: index numbers are not values. Only
// full-resolution tiles are convolved; reduced views are reductions of them.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/IgcConvolution3x3.h"
#include "ImfOp/ImfOp_FilterNxN.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_Convolution3x3 : public ImfOp_FilterNxN {
public:
    using Ptr = IgcSmartPointer<ImfOp_Convolution3x3>;

    // A kernel with divisor 0 is refused (ImfOpEx_Unsupported).
    explicit ImfOp_Convolution3x3(IgcConvolution3x3 const& kernel);
    // The kernel only: no predecessor, no delta area, not frozen.
    ImfOp_Convolution3x3(ImfOp_Convolution3x3 const& o);
    ~ImfOp_Convolution3x3() override;

    static Ptr Create(IgcConvolution3x3 const& kernel) { return Ptr(new ImfOp_Convolution3x3(kernel)); }

    IgcConvolution3x3 const& kernel() const noexcept { return kernel_; }

    // 0 only at exactly 1.0.
    int scaleHandling_(double scale) const override;
    // Refuses an indexed predecessor, then makes the whole image the delta
    // area and freezes the leaf.
    void freeze() override;
    // src covers dst's rectangle grown by one pixel, in dst's pixel type.
    void filter_(IrsRas const& dst, IrsRas const& src) const override;
    // A plain copy of the source alpha.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override;
    // Every pixel of the destination's store, or a copy of the source, or a
    // failure.
    bool filterWritesAll_() const override { return true; }
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    IgcSmartPointer<ImfNode> clone_() const override;

    // Reads the fields after the first line. Null (the node freed) when the
    // area or the kernel does not read, when the divisor is 0, or when the
    // predecessor is not in the list.
    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    // Gives back the reference LoadSelf handed out.
    static void DropSelf(void* node);

    // Test seam: true runs the portable row loop even where the processor
    // offers a wider one.
    static void Test_PortableRows(bool on) noexcept;

private:
    IgcConvolution3x3 kernel_;
};
