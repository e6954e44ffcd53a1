// The standard buffer: one-pixel reads and writes by direct addressing, and
// the two diagnostic dumps.

#include "Irs/IrsBuf_Standard.h"

#include "IrsBuf_StandardSamples.h"

#include <cstring>
#include <iomanip>
#include <ostream>

using namespace IrsStd_detail;

// ---- One pixel. No lock is taken (see the class comment).

void IrsBuf_Standard::get_(IgcUnitSquare p, IrsBufSolid& v) const
{
    // A point outside the buffer is not an error: the call returns and v keeps whatever the caller
    // had in it.
    if (!rdim().includes(p))
        return;
    int const n = pixelTypeD.numComps();
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        typename Samples<decltype(d)::value>::CPtr q;
        pixel_inline(q, p);
        ReadPixel<decltype(d)::value>(q, v, n);
    });
    // Samples are stored inverted when the pixel type says so, so the value is turned back here,
    // after the read; set_ does the reverse before its write.
    if (pixelTypeD.isInverted())
        v.invert(pixelTypeD.map());
}

// Reads a single sample of the pixel and leaves the rest alone. Only p is range-checked; comp is
// used directly as an offset from the pixel, so it must lie in 0 to numComps() - 1.
void IrsBuf_Standard::get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const
{
    if (!rdim().includes(p))
        return;
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        typename S::CPtr q;
        pixel_inline(q, p);
        S::Store1(v, typename S::Sample(q[comp]));
    });
    if (pixelTypeD.isInverted())
        v.invert(pixelTypeD.map());
}

void IrsBuf_Standard::set_(IgcUnitSquare p, IrsBufSolid const& value)
{
    if (!rdim().includes(p))
        return;
    // Work on a copy, since the caller's value is const and has to be inverted into the stored
    // form first.
    IrsBufSolid v = value;
    if (pixelTypeD.isInverted())
        v.invert(pixelTypeD.map());
    // While the plane is one shared value, writing its pixel would change the whole buffer, so it
    // is given real pixels first. This must come before pixel_inline, which has to address the new
    // layout. Unlike a partial fill_, no check is made whether the value already matches the
    // shared one.
    if (!isRaster())
        mutateRasterize();
    setHasContents_();
    int const n = pixelTypeD.numComps();
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        typename Samples<decltype(d)::value>::Ptr q;
        pixel_inline(q, p);
        WritePixel<decltype(d)::value>(q, v, n);
    });
}

void IrsBuf_Standard::set_(IgcUnitSquare p, IrsBufSolid1 const& value, int comp)
{
    if (!rdim().includes(p))
        return;
    IrsBufSolid1 v = value;
    if (pixelTypeD.isInverted())
        v.invert(pixelTypeD.map());
    if (!isRaster())
        mutateRasterize();
    setHasContents_();
    SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        typename S::Ptr q;
        pixel_inline(q, p);
        // Only this sample is written; the pixel's other components keep their values.
        q[comp] = S::Load1(v);
    });
}

void IrsBuf_Standard::alphaSet2_(IgcUnitSquare p, IrsBufSolid const& v)
{
    if (!rdim().includes(p))
        return;
    // With alpha disabled and no plane there is nowhere to write: like the
    // alpha fills, the write does nothing.
    if (!alphaPlane_()) {
        if (!alphaEnabledFlag())
            return;
        mutateRasterizePlusAlpha();
    }
    // Fetched again because the call above may just have made the plane. The counted local pointer
    // keeps the plane alive through the write even if another thread swaps it out meanwhile.
    IgcSmartPointer<IrsBuf> const a = alphaPlane_();
    if (!a)
        return;
    setAlphaHasContents_();
    a->set_(p, v);
}

// A read, change and write back of the whole alpha pixel, not atomic as a unit. Only component 0
// takes v, whereas the one-component alphaFill_ spreads its value over every component.
void IrsBuf_Standard::alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v)
{
    if (!rdim().includes(p))
        return;
    // The other components of a three-component alpha keep their values.
    IrsBufSolid w = IrsBufSolid();
    alphaGet2_(p, w);
    w.copyFrom(v, alphaPixelType_().datatype(), 0);
    alphaSet2_(p, w);
}

void IrsBuf_Standard::alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (!rdim().includes(p))
        return;
    // Without a plane, solidAlphaD stands for the alpha of every pixel, so p matters only for the
    // range check.
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        a->get_(p, v);
    else
        v = solidAlphaD;
}

void IrsBuf_Standard::alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const
{
    if (!rdim().includes(p))
        return;
    IrsBufSolid w = IrsBufSolid();
    alphaGet2_(p, w);
    v = w;
}

// ---- Dumps.

void StupidDumpBytes(std::ostream& os, unsigned char const* bytes, int n)
{
    for (int i = 0; i < n; ++i) {
        // Printed as decimal numbers, with a wider gap after every fourth: bytes 1 to 5 give "1 2
        // 3 4   5 ".
        os << int(bytes[i]) << " ";
        if ((i + 1) % 4 == 0)
            os << "  ";
    }
    os << std::endl;
}

namespace {

template <class Sample>
void PutSample(std::ostream& os, Sample s)
{
    // The cast in the other branch matters for 8-bit samples, which a stream would print as
    // characters: 65 must come out as 65, not as A.
    if constexpr (std::is_same_v<Sample, double>)
        os << s;
    else
        os << unsigned(s);
}

// each(row, x, samples) for every pixel, through a read access of the whole
// buffer; end(row) after each row.
template <class Each, class End>
void ForEachPixel(IrsBuf const* b, IgcDataTypeId dt, IgcXY dim, int n, Each&& each, End&& end)
{
    // An empty buffer is never accessed, and neither callback runs.
    if (dim.x <= 0 || dim.y <= 0)
        return;
    SwitchDataType(dt, [&](auto d) {
        constexpr IgcDataTypeId D = decltype(d)::value;
        IrsTAccessConst<D> acc;
        acc.access(b, IgcRect(IgcXY(0, 0), dim), IgcXY(0, 0));
        IgcXY const incs = acc.incs();
        for (int32_t y = 0; y < dim.y; ++y) {
            auto row = acc.ptr();
            // Offsets count samples, not bytes, and are widened before multiplying so that large
            // planes do not overflow 32 bits. With incs (3, 12), pixel x = 2, y = 1 starts at
            // sample 12 + 6 = 18.
            row += std::ptrdiff_t(y) * incs.y;
            for (int32_t x = 0; x < dim.x; ++x) {
                auto px = row;
                px += std::ptrdiff_t(x) * incs.x;
                // Components beyond n stay zero. The callbacks index this array up to n, so n must
                // not exceed 6.
                typename Samples<D>::Sample v[6] = {};
                for (int k = 0; k < n && k < 6; ++k)
                    v[k] = typename Samples<D>::Sample(px[k]);
                each(y, x, v);
            }
            end(y);
        }
        acc.unaccess();
    });
}

}  // namespace

void IrsBuf_Standard::test_asciiDump_(std::ostream& os, char const* title) const
{
    using std::endl;
    char const* t = title ? title : "";
    os << endl << endl << "ASCII DUMP OF IrsBuf_Standard: " << t << endl;
    os << "pixelTypeD:  " << pixelTypeD << endl;
    os << "colorSpaceD (no << operator available as of this writing)" << endl;
    os << "dimD:  " << dimD << endl;
    os << "incsD:  " << incsNow_() << endl;
    os << "miniBufD (as bytes): ";
    StupidDumpBytes(os, miniBufD, int(sizeof miniBufD));
    os << "allocatorD (ptr):  " << static_cast<void const*>(allocatorD.get()) << endl;
    os << "physicalBufD (ptr):  " << static_cast<void const*>(physicalBufD.get()) << endl;
    // Copied out as raw bytes, so the dump need not know which pointer form is in use; the output
    // depends on the platform's pointer size and byte order.
    unsigned char bp[sizeof(IrsBufP)];
    std::memcpy(bp, static_cast<void const*>(&bufpD), sizeof bp);
    os << "bufpD (as bytes): ";
    StupidDumpBytes(os, bp, int(sizeof bp));
    os << "alphaD (ptr):  " << static_cast<void const*>(alphaD.get()) << endl;
    unsigned char sa[sizeof(IrsBufSolid)];
    std::memcpy(sa, static_cast<void const*>(&solidAlphaD), sizeof sa);
    os << "solidAlphaD (as bytes): ";
    StupidDumpBytes(os, sa, int(sizeof sa));
    os << "cmapD (ptr):  " << static_cast<void const*>(cmapD.get()) << endl;
    os << "hasClientIncsFlag():  " << int(hasClientIncsFlag()) << endl;
    os << "hasContentsFlag():  " << int(hasContentsFlag()) << endl;
    os << "alphaEnabledFlag():  " << int(alphaEnabledFlag()) << endl;
    os << "Pixel values:";
    int const n = pixelTypeD.numComps();
    ForEachPixel(
        this, pixelTypeD.datatype(), dimD, n,
        [&](int32_t y, int32_t x, auto px) {
            // The row label is written before the first pixel, which is why the end-of-row
            // callback has nothing to do.
            if (x == 0)
                os << endl << "y" << y << ": ";
            for (int k = 0; k < n; ++k) {
                if (k > 0)
                    os << ":";
                PutSample(os, px[k]);
            }
            os << " ";
        },
        [](int32_t) {});
    os << endl;
    if (alphaD) {
        os << endl << "Alpha follows as complete separate dump" << endl;
        // The alpha plane is a buffer of its own and prints its own type, increments and pixels
        // under the same title.
        alphaD->test_asciiDump_(os, title);
    }
    os << endl;
}

std::ostream& IrsBuf_Standard::implement_ostream_(std::ostream& os) const
{
    os << "### IrsBuf_Standard dump:" << std::endl << "All pixels:" << std::endl;
    int const n = pixelTypeD.numComps();
    bool const inv = pixelTypeD.isInverted();
    ForEachPixel(
        this, pixelTypeD.datatype(), dimD, n,
        [&](int32_t, int32_t, auto px) {
            os << "|";
            for (int k = 0; k < n; ++k) {
                // The width goes to the next item: the prefix when inverted.
                os << std::setw(3);
                if (inv)
                    os << "1.0 - ";
                // An 8-bit pixel (7, 255) prints as "|  7 255", and as "|1.0 - 7 1.0 - 255" when
                // inverted: the stored sample is shown with the subtraction left undone.
                PutSample(os, px[k]);
                if (k + 1 < n)
                    os << " ";
            }
        },
        [&](int32_t) { os << "|" << std::endl; });
    return os;
}
