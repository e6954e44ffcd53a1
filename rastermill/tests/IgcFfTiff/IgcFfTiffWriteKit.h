#pragma once
// The TIFF writing tests' kit: the properties of a new image as a bag, the
// format object created over a scratch file, source rasters cut from a
// pattern image, and the pixels libtiff and ImageMagick read back.

#include "IgcFfTiffKit.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelType.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <cstdio>

namespace IgcFfTiffWriteKit {

using namespace IgcFfTiffKit;
using IgcTiffIoKit::Slurp;

inline IgcSmartPointer<IgcBag> Props(IgcXY dim, IrsPixelType type, int compression, IgcXY tile)
{
    IgcSmartPointer<IgcBag> const b = IgcBag::Create();
    b->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    b->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
    b->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), compression));
    b->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), tile));
    return b;
}

// A raster of the type over r (cut from the image at r's place), with the
// scale; xRGB gets a zero pad, alpha (when the image has one channel more
// than the type) goes to the alpha plane.
inline IrsRas Ras(Image const& im, IrsPixelType type, IgcRect const& r, double scale = 1.0)
{
    int const comps = type.numComps();
    bool const pad = type == Irs::xRGB;
    int const colour = pad ? 3 : comps;
    bool const alpha = im.channels == colour + 1;
    IrsRas ras = alpha ? IrsCreateRasterAlpha(IrsSpec(type, r, scale), nullptr, IgcXY(0, 0), IgcXY(0, 0))
                       : IrsCreateStandard(IrsSpec(type, r, scale), nullptr);
    auto value = [&](int64_t x, int64_t y, int c) -> unsigned {
        size_t const i = size_t(((y * im.w + x) * im.channels + c) * im.sampleBytes());
        return im.bits == 16 ? unsigned(im.bytes[i] | (im.bytes[i + 1] << 8)) : im.bytes[i];
    };
    if (im.bits == 16) {
        IgcFfRowAccess_<IgcDtBit16Id> w(ras);
        for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
            IgcUShort* p = w.row(y);
            for (int64_t x = r.mn().x; x < r.mx().x; ++x, p += w.incs().x)
                for (int c = 0; c < colour; ++c)
                    p[c] = IgcUShort(value(x, y, c));
        }
        w.done();
    } else {
        IgcFfRowAccess_<> w(ras);
        for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
            IgcUChar* p = w.row(y);
            for (int64_t x = r.mn().x; x < r.mx().x; ++x, p += w.incs().x) {
                if (pad)
                    p[0] = 0;
                for (int c = 0; c < colour; ++c)
                    p[c + (pad ? 1 : 0)] = IgcUChar(value(x, y, c));
            }
        }
        w.done();
    }
    if (alpha) {
        IgcFfRowAccess_<> a(ras, true);
        for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
            IgcUChar* p = a.row(y);
            for (int64_t x = r.mn().x; x < r.mx().x; ++x, p += a.incs().x)
                *p = IgcUChar(value(x, y, colour));
        }
        a.done();
    }
    return ras;
}

// The image's samples big-endian, as ImageMagick puts out raw samples.
inline std::string Msb(Image const& im)
{
    std::string s(im.bytes.begin(), im.bytes.end());
    if (im.bits == 16)
        for (size_t i = 0; i + 1 < s.size(); i += 2)
            std::swap(s[i], s[i + 1]);
    return s;
}

// The smallest and largest difference of two sample strings of one length.
inline int MaxDiff(std::string const& a, std::string const& b)
{
    if (a.size() != b.size())
        return 1 << 20;
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(int((unsigned char)a[i]) - int((unsigned char)b[i])));
    return m;
}

class WriteFixture : public Fixture {
protected:
    void TearDown() override
    {
        ff.reset();
        file = nullptr;
        IgcTiff::Test_NewFilesBigEndian(false);
        Fixture::TearDown();
    }
    IgcFfTiff& make(std::string const& name, IgcBag const* props)
    {
        file = File(path(name), IgcIo::CreateReadWrite);
        ff = std::make_unique<IgcFfTiff>();
        ff->create(file.get(), props, 0);
        return *ff;
    }
    // Flushes and lets go of the file.
    void finish()
    {
        ff.reset();
        file = nullptr;
    }
    // Every tile of level s from the image (edge rasters cut to the level).
    void writeLevel(IgcFfTiff& f, Image const& im, IrsPixelType type, IgcPow2 s)
    {
        IgcXY const t = f.tileDim(s);
        for (int y = 0; y < im.h; y += t.y)
            for (int x = 0; x < im.w; x += t.x) {
                IgcRect const r(IgcXY(x, y), IgcXY(std::min(x + t.x, im.w), std::min(y + t.y, im.h)));
                f.tileWrite(Ras(im, type, r, s.value()), nullptr);
            }
    }
    // tiffinfo -D reads every strip or tile without an error; then tiffcp
    // -c none and ImageMagick give directory k's samples as `map` raw bytes.
    // JPEG files are read as they are: an uncompressed copy keeps their
    // subsampled YCbCr, which ImageMagick does not bring back to RGB.
    std::string toolPixels(std::string const& name, int k, std::string const& map, int depth, bool jpeg = false)
    {
        std::string const p = path(name);
        std::string const info = path(name + ".info");
        Shell("tiffinfo -D " + p + " > " + info + " 2>&1");
        std::string const text = Slurp(info);
        EXPECT_EQ(std::string::npos, text.find("rror")) << text;
        std::string const un = path(name + ".none.tif");
        Shell("tiffcp -c none " + p + " " + un + " 2>/dev/null");
        std::string const from = jpeg ? p : un;
        std::string const out = path(name + ".raw");
        Shell("convert-im6.q16 '" + from + "[" + std::to_string(k) + "]' -depth " + std::to_string(depth) +
              " -endian MSB " + map + ":" + out);
        return Slurp(out);
    }
    std::string infoOf(std::string const& name)
    {
        std::string const out = path(name + ".tiffinfo");
        Shell("tiffinfo " + path(name) + " > " + out + " 2>&1");
        return Slurp(out);
    }

    IgcSmartPointer<IgcFileRaw> file;
};

}  // namespace IgcFfTiffWriteKit
