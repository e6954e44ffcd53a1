#pragma once
// What the raster codec's tests share: rasters from packed bytes and back,
// cjpeg and djpeg on the scratch directory, libjpeg-turbo's own scanline
// decoding as an oracle, and a marker walk over a whole stream.

#include "../Jpeg/JpegTestKit.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"

#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcIoException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace IrsJpegTestKit {

using namespace JpegTestKit;

// The message of the engine exception f raises (thrown as itself or as its
// base), or what went otherwise.
template <class Ex>
std::string Raised(auto&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const hold(IgcAdopt(e));
        if (!dynamic_cast<Ex*>(e))
            return std::string("(another exception: ") + e->what() + ")";
        return e->what();
    }
    return "(nothing raised)";
}

// What hostile input meets: a result, or a refusal by one of the engine's
// own exceptions with a message (the format layer's, libjpeg's error text as
// a logic error, an unsupported layout, an overflow of a size, a read past
// the file's end). Counts
// each outcome; any other exception fails the test.
struct HostileOutcomes {
    int done = 0, refused = 0;

    template <class F>
    void operator()(F&& step)
    {
        try {
            step();
            ++done;
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const hold(IgcAdopt(e));
            ++refused;
            std::string const what = e->what() ? e->what() : "";
            EXPECT_TRUE(dynamic_cast<IgcFfException*>(e) || dynamic_cast<IgcEx_LogicError*>(e) ||
                        dynamic_cast<IgcEx_Unsupported*>(e) || dynamic_cast<IgcEx_Overflow*>(e) ||
                        dynamic_cast<IgcIoException*>(e))
                << "an exception of another kind: " << what;
            EXPECT_FALSE(what.empty());
        }
    }
};

inline std::string Bytes(IrsRasConst const& ras)
{
    IgcRect const r = ras.rect();
    int const comps = ras.bufRawConst()->pixelType().numComps();
    std::string out;
    std::vector<unsigned char> row(size_t(r.width()) * size_t(comps));
    for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
        IgcFfRows_::ReadRow(ras, int(y), row.data(), comps);
        out.append(reinterpret_cast<char const*>(row.data()), row.size());
    }
    return out;
}

// A standard raster of an 8-bit type over (0, 0)-(w, h) holding the bytes.
inline IrsRas Ras(Irs::PixelTypeId pt, int w, int h, std::string const& bytes)
{
    IrsRas const r = IrsCreateStandard(IrsSpec(pt, IgcRect(IgcXY(0, 0), IgcXY(w, h)), 1.0), nullptr);
    int const comps = IrsPixelType(pt).numComps();
    for (int y = 0; y < h; ++y)
        IgcFfRows_::WriteRow(r, y, reinterpret_cast<unsigned char const*>(bytes.data()) + size_t(y) * w * comps,
                             comps);
    return r;
}

inline std::string Str(IgcBufBase const& b) { return std::string(reinterpret_cast<char const*>(b.bufConst()), size_t(b.count())); }

// libjpeg-turbo's own scanline decoding without smoothing (islow), in the
// output space given.
inline std::string TurboDecode(std::string const& stream, J_COLOR_SPACE out, int& comps)
{
    jpeg_decompress_struct t;
    jpeg_error_mgr err;
    t.err = jpeg_std_error(&err);
    jpeg_create_decompress(&t);
    jpeg_mem_src(&t, reinterpret_cast<unsigned char const*>(stream.data()), stream.size());
    jpeg_read_header(&t, TRUE);
    t.out_color_space = out;
    t.do_fancy_upsampling = FALSE;
    t.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&t);
    comps = t.output_components;
    size_t const stride = size_t(t.output_width) * size_t(comps);
    std::string want(stride * t.output_height, '\0');
    while (t.output_scanline < t.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(want.data()) + size_t(t.output_scanline) * stride;
        jpeg_read_scanlines(&t, &row, 1);
    }
    jpeg_finish_decompress(&t);
    jpeg_destroy_decompress(&t);
    return want;
}

// Every marker of a stream in order, entropy-coded data skipped (stuffed
// zeros and restart markers belong to it).
inline std::vector<int> Markers(std::string const& s)
{
    auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    std::vector<int> out;
    size_t i = 0;
    while (i + 1 < s.size()) {
        if (at(i) != 0xFF) {
            ++i;
            continue;
        }
        int const m = at(i + 1);
        if (m == 0x00 || m == 0xFF || (m >= 0xD0 && m <= 0xD7)) {
            i += m == 0xFF ? 1 : 2;
            continue;
        }
        out.push_back(m);
        if (m == 0xD8 || m == 0xD9) {
            i += 2;
            continue;
        }
        if (i + 4 > s.size())
            break;
        i += 2 + size_t((at(i + 2) << 8) | at(i + 3));
    }
    return out;
}

inline int Count(std::vector<int> const& markers, int m)
{
    int n = 0;
    for (int x : markers)
        n += x == m;
    return n;
}

}  // namespace IrsJpegTestKit

// A scratch directory with cjpeg and djpeg on it.
class IrsJpegScratch : public IgcFfScratch {
protected:
    // cjpeg's stream of a busy PNM of the size (grey for one component).
    std::string Cjpeg(std::string const& options, int w, int h, int comps = 3)
    {
        IgcFfTestKit::WriteAll(path("in.pnm"), JpegTestKit::Pnm(w, h, comps, unsigned(w + h)));
        IgcFfTestKit::Tool("/usr/bin/cjpeg", options + " -outfile " + path("in.jpg") + " " + path("in.pnm"));
        return IgcFfTestKit::ReadAll(path("in.jpg"));
    }
    std::string Djpeg(std::string const& options, std::string const& stream)
    {
        IgcFfTestKit::WriteAll(path("d.jpg"), stream);
        IgcFfTestKit::Tool("/usr/bin/djpeg", options + " -outfile " + path("d.pnm") + " " + path("d.jpg"));
        return JpegTestKit::PnmPixels(IgcFfTestKit::ReadAll(path("d.pnm")));
    }
    std::string Djpeg(std::string const& stream) { return Djpeg("-nosmooth -dct int", stream); }
};
