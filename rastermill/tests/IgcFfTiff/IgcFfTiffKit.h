#pragma once
// The TIFF image format tests' kit: chains of directories made byte by byte
// (for files no tool makes), files made by independent tools in a scratch
// directory, the format object opened over either, and the pixel bytes of a
// raster as packed rows.

#include "../IgcTiff/IgcTiffIoKit.h"
#include "../IgcTiff/IgcTiffTestKit.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFfTiff/IgcFfTiff.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsLoopDispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace IgcFfTiffKit {

using IgcTiffIoKit::Image;
using IgcTiffIoKit::Pattern;
using IgcTiffIoKit::Shell;

// One directory of a made chain: its entries, placed one after the other.
using Entries = std::vector<TiffMaker::Entry>;

// A chain of directories, each linked to the next; returns the bytes.
inline std::string Chain(TiffMaker& m, std::vector<Entries> const& dirs)
{
    uint32_t prevNext = 0;
    for (size_t i = 0; i < dirs.size(); ++i) {
        uint32_t const at = m.ifd(dirs[i]);
        if (i == 0)
            m.first(at);
        else
            m.patch32(prevNext, at);
        prevNext = m.lastNextWord();
    }
    return m.bytes();
}

// An 8-bit grey strip directory of w x l whose one strip lies at `data`
// (which need not hold pixels for tests that read none), with NewSubfileType.
inline Entries Grey(TiffMaker const& m, uint32_t w, uint32_t l, uint32_t subfile, uint32_t data = 8)
{
    Entries e = m.greyImage(w, l, data);
    e.insert(e.begin(), m.longs(254, {subfile}));
    return e;
}

// The entries with `tag` replaced (or added in tag order).
inline Entries With(Entries e, TiffMaker::Entry const& x)
{
    for (auto& y : e)
        if (y.tag == x.tag) {
            y = x;
            return e;
        }
    auto at = e.begin();
    while (at != e.end() && at->tag < x.tag)
        ++at;
    e.insert(at, x);
    return e;
}
inline Entries Without(Entries e, uint16_t tag)
{
    std::erase_if(e, [&](TiffMaker::Entry const& y) { return y.tag == tag; });
    return e;
}

// The colour samples of a raster (its own pixel type), packed row by row.
inline std::vector<unsigned char> Bytes(IrsRasConst const& ras, bool alpha = false)
{
    IrsBuf const& b = IrsLoop_detail::Store(ras);
    IgcRect const r = IrsLoop_detail::Moved(ras.rect(), ras.offset());
    IrsPixelType const pt = alpha ? b.alphaPixelType() : b.pixelType();
    int const n = alpha ? 1 : pt.numComps();
    int const sb = pt.bytes() / pt.numComps();
    std::vector<unsigned char> out;
    if (sb == 1) {
        IrsTAccessConst<IgcDtBit8Id> a(false, alpha);
        a.access(&b, r, r.mn());
        for (int64_t y = 0; y < r.height(); ++y)
            for (int64_t x = 0; x < r.width(); ++x)
                for (int c = 0; c < n; ++c)
                    out.push_back(a.ptr()[ptrdiff_t(y) * a.incs().y + ptrdiff_t(x) * a.incs().x + c]);
        a.unaccess();
    } else {
        IrsTAccessConst<IgcDtBit16Id> a(false, alpha);
        a.access(&b, r, r.mn());
        for (int64_t y = 0; y < r.height(); ++y)
            for (int64_t x = 0; x < r.width(); ++x)
                for (int c = 0; c < n; ++c) {
                    uint16_t const v = a.ptr()[ptrdiff_t(y) * a.incs().y + ptrdiff_t(x) * a.incs().x + c];
                    out.push_back(static_cast<unsigned char>(v & 0xFF));
                    out.push_back(static_cast<unsigned char>(v >> 8));
                }
        a.unaccess();
    }
    return out;
}

// The samples of im over the rectangle (cut to the image), packed, with
// `keep` channels of each pixel.
inline std::vector<unsigned char> Crop(Image const& im, IgcRect const& r, int keep, int first = 0)
{
    std::vector<unsigned char> out;
    int const sb = im.sampleBytes();
    for (int64_t y = r.mn().y; y < std::min<int64_t>(r.mx().y, im.h); ++y)
        for (int64_t x = r.mn().x; x < std::min<int64_t>(r.mx().x, im.w); ++x)
            for (int c = first; c < first + keep; ++c)
                for (int k = 0; k < sb; ++k)
                    out.push_back(im.bytes[size_t(((y * im.w + x) * im.channels + c) * sb + k)]);
    return out;
}

// The raster's rows cut to the image (tiles are not cut: edge tiles reach
// beyond it).
inline IrsRasConst Cut(IrsRasConst r, int w, int h)
{
    IgcRect x = r.rect();
    x = IgcRect(x.mn(), IgcXY(std::min<int32_t>(x.mx().x, w), std::min<int32_t>(x.mx().y, h)));
    r.rect(x);
    return r;
}

class Fixture : public IgcTiffIoKit::Scratch {
protected:
    void TearDown() override
    {
        ff.reset();
        mem = nullptr;
        IgcTiffIoKit::Scratch::TearDown();
    }
    // Opens the format object over bytes in memory.
    IgcFfTiff& openBytes(std::string const& bytes, IgcBag const* options = nullptr, bool writeable = false)
    {
        mem = IgcTiffMemFile::Make(bytes, writeable);
        ff = std::make_unique<IgcFfTiff>();
        ff->open(mem.get(), options);
        return *ff;
    }
    IgcFfTiff& openPath(std::string const& p, IgcBag const* options = nullptr)
    {
        IgcSmartPointer<IgcFileRaw> const f = File(p, IgcIo::ReadOnly);
        ff = std::make_unique<IgcFfTiff>();
        ff->open(f.get(), options);
        return *ff;
    }
    // The text of the exception that opening the bytes throws ("" for none).
    std::string openFails(std::string const& bytes)
    {
        return IgcTiffIoKit::ThrownText([&] { openBytes(bytes); });
    }

    IgcSmartPointer<IgcTiffMemFile> mem;
    std::unique_ptr<IgcFfTiff> ff;
};

}  // namespace IgcFfTiffKit
