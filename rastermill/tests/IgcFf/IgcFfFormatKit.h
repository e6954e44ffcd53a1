#pragma once
// What the format tests share beyond the base kit: real files to write and
// read, raw bytes in and out of rasters, and the hostile copies of a
// fixture that every reader must survive.

#include "IgcFfTestKit.h"

#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcFileRaw.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace IgcFfFormatKit {

inline IgcSmartPointer<IgcFileRaw> OpenRead(std::string const& path)
{
    return IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
}
inline IgcSmartPointer<IgcFileRaw> OpenWrite(std::string const& path)
{
    return IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::Truncate);
}

// The samples of the raster's colour plane over its rect, row by row,
// numComps per pixel (pads included); T holds one sample of type D.
template <IgcDataTypeId D, class T>
inline std::vector<T> SamplesOf(IrsRasConst const& r)
{
    std::vector<T> out;
    if (r.rect().isEmpty())
        return out;
    IrsBuf const* b = r.bufRawConst();
    int const n = b->pixelType().numComps();
    IgcRect const s(r.rect().mn() + r.offset(), r.rect().mx() + r.offset());
    IrsTAccessConst<D> a;
    a.access(b, s, s.mn());
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            for (int k = 0; k < n; ++k)
                out.push_back(a.ptr()[y * a.incs().y + x * a.incs().x + k]);
    a.unaccess();
    return out;
}
inline std::vector<uint8_t> Samples(IrsRasConst const& r) { return SamplesOf<IgcDtBit8Id, uint8_t>(r); }
inline std::vector<uint16_t> Samples16(IrsRasConst const& r) { return SamplesOf<IgcDtBit16Id, uint16_t>(r); }

// A new 8-bit raster of the type over rect whose samples are the bytes
// (numComps per pixel, row by row).
inline IrsRas Raster(IrsPixelType type, IgcRect rect, std::vector<uint8_t> const& bytes)
{
    IrsRas r = IrsCreateRaster(IrsSpec(type, rect, 1.0), IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
    int const n = type.numComps();
    IgcRect const s(rect.mn() + r.offset(), rect.mx() + r.offset());
    IrsTAccessR<IgcDtBit8Id> a;
    a.access(r.bufRawConst(), s, s.mn());
    size_t i = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            for (int k = 0; k < n; ++k)
                a.ptr()[y * a.incs().y + x * a.incs().x + k] = bytes.at(i++);
    a.unaccess();
    r.buf()->setHasContents();
    return r;
}

// The RGB bytes an independent decoder gives: ImageMagick's raw rgb output.
inline std::vector<uint8_t> MagickRgb(std::string const& path)
{
    std::string const out = IgcFfTestKit::ImageMagick(path + " -depth 8 -compress none rgb:-");
    return std::vector<uint8_t>(out.begin(), out.end());
}
// Pillow's decode as RGB bytes.
inline std::vector<uint8_t> PillowRgb(std::string const& path, char const* mode = "RGB")
{
    std::string const out = IgcFfTestKit::Tool(
        "/usr/bin/python3", std::string("-c \"import sys; from PIL import Image; "
                                        "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('") +
                                mode + "').tobytes())\" " + path);
    return std::vector<uint8_t>(out.begin(), out.end());
}
// netpbm's decode: the body of the binary PPM a converter writes.
inline std::vector<uint8_t> PpmBody(std::string const& ppm)
{
    // P6 w h maxval, each followed by one white-space byte.
    size_t p = 0;
    for (int field = 0; field < 4; ++field) {
        while (p < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[p])))
            ++p;
        while (p < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[p])))
            ++p;
    }
    ++p;
    return p <= ppm.size() ? std::vector<uint8_t>(ppm.begin() + std::ptrdiff_t(p), ppm.end())
                           : std::vector<uint8_t>();
}

// Hostile copies of a file: every cut length in steps, single bit flips at
// spread offsets, and header bytes overwritten with extreme values.
inline std::vector<std::string> HostileCopies(std::string const& bytes, size_t headerBytes)
{
    std::vector<std::string> out;
    size_t const step = std::max<size_t>(1, bytes.size() / 97);
    for (size_t n = 0; n < bytes.size(); n += (n < headerBytes + 8 ? 1 : step))
        out.push_back(bytes.substr(0, n));
    for (size_t i = 0; i < bytes.size(); i += std::max<size_t>(1, bytes.size() / 211))
        for (int bit : {0, 7}) {
            std::string c = bytes;
            c[i] = char(c[i] ^ (1 << bit));
            out.push_back(c);
        }
    for (size_t i = 0; i < std::min(headerBytes, bytes.size()); ++i)
        for (unsigned char v : {0x00, 0x7F, 0x80, 0xFF}) {
            std::string c = bytes;
            c[i] = char(v);
            out.push_back(c);
        }
    return out;
}

// Runs the read over the copy: success or an engine exception, nothing else
// (a crash or a sanitizer report fails the test process).
inline void ExpectDefined(std::function<void()> const& read)
{
    try {
        read();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
    }
}

// The call raises E (adopted here); its message when one is given.
template <class E>
void ExpectThrow(std::function<void()> const& call, char const* what = nullptr)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (E* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        if (what) {
            EXPECT_STREQ(what, e->what());
        }
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        ADD_FAILURE() << "another exception: " << e->what();
    }
}

// Runs the body; an engine exception fails the test with its message.
inline void NoThrow(std::function<void()> const& call)
{
    try {
        call();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        ADD_FAILURE() << "exception: " << e->what();
    }
}

}  // namespace IgcFfFormatKit
