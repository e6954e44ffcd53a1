#pragma once
// What the writer and resource tests share: bags of requests, busy rasters,
// a marker walker of the tests' own over whole files, files written by the
// engine's writer, and small big-endian readers.

#include "IrsJpegTestKit.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"
#include "JpegFile/IgcFfJpegCompressor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace JpegWriteKit {

template <class T, class Item = IgcBagItemT_<T>>
inline void Set(IgcSmartPointer<IgcBag> const& bag, int key, T const& v)
{
    bag->set(new Item(key, v));
}

inline IgcSmartPointer<IgcBag> Bag(int w, int h, Irs::PixelTypeId pt)
{
    IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
    Set<IgcXY, IgcBagItem_IgcXY>(b, IGC_KEY_ID(IgcKey_ImageDim), IgcXY(w, h));
    Set(b, IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(pt));
    return b;
}
inline void Dpi(IgcSmartPointer<IgcBag> const& b, double x, double y)
{
    Set<IgcFXY, IgcBagItem_IgcFXY>(b, IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(x, y));
}

// Smooth content with some texture, deterministic.
inline std::string Busy(int w, int h, int comps, unsigned seed = 7)
{
    std::string s;
    s.reserve(size_t(w) * h * comps);
    uint32_t v = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < comps; ++c) {
                v = v * 1664525u + 1013904223u;
                s += char(((x * 5 + y * 3 + c * 70) & 255) ^ int(v >> 30));
            }
    return s;
}
inline IrsRas Image(Irs::PixelTypeId pt, int w, int h, unsigned seed = 7)
{
    return IrsJpegTestKit::Ras(pt, w, h, Busy(w, h, IrsPixelType(pt).numComps(), seed));
}

// Every marker of a whole stream with its length field (0 for SOI, EOI) and
// the offset of its first byte; entropy-coded data is passed over.
struct Seg {
    int marker;
    int length;
    size_t at;
};
inline std::vector<Seg> Walk(std::string const& s)
{
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    std::vector<Seg> out;
    size_t i = 0;
    while (i + 1 < s.size()) {
        if (b(i) != 0xFF) {
            ++i;
            continue;
        }
        int const m = b(i + 1);
        if (m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        if (m == 0xFF) {
            ++i;
            continue;
        }
        if (m == 0xD8 || m == 0xD9) {
            out.push_back({m, 0, i});
            i += 2;
            continue;
        }
        if (i + 4 > s.size())
            break;
        int const len = (b(i + 2) << 8) | b(i + 3);
        out.push_back({m, len, i});
        i += 2 + size_t(len);
    }
    return out;
}
inline std::vector<int> Markers(std::string const& s)
{
    std::vector<int> m;
    for (Seg const& g : Walk(s))
        m.push_back(g.marker);
    return m;
}
// The content of every segment of the marker, after its length field.
inline std::vector<std::string> Contents(std::string const& s, int marker)
{
    std::vector<std::string> out;
    for (Seg const& g : Walk(s))
        if (g.marker == marker)
            out.push_back(s.substr(g.at + 4, size_t(g.length - 2)));
    return out;
}

inline unsigned Be16(std::string const& s, size_t at)
{
    return (unsigned(static_cast<unsigned char>(s[at])) << 8) | static_cast<unsigned char>(s[at + 1]);
}
inline uint32_t Be32(std::string const& s, size_t at) { return (uint32_t(Be16(s, at)) << 16) | Be16(s, at + 2); }

// The image's strips of `rows` rows, at scale 1, handed to the writer.
inline void WriteImage(IgcFfJpegCompressor& c, IrsRasConst const& image, int rows = 16)
{
    IgcRect const r = image.rect();
    for (int y = r.mn().y; y < r.mx().y; y += rows) {
        IrsRasConst s = image;
        s.rect(IgcRect(IgcXY(r.mn().x, y), IgcXY(r.mx().x, std::min(y + rows, r.mx().y))));
        c.writeStrip(s);
    }
}

// A raster of the image's store with the scale value (the thumbnail
// rasters the save pipeline hands over).
inline IrsRas Scaled(IrsRasConst const& image, double scale, int w, int h)
{
    IrsRas r = IrsCreateRaster(IrsSpec(image.bufRawConst()->pixelType(), IgcRect(IgcXY(0, 0), IgcXY(w, h)), scale),
                               nullptr, IgcXY(0, 0));
    r.copyFrom(image);
    return r;
}

}  // namespace JpegWriteKit
