#pragma once
// Test kit of the JPEG layer: a fake file that records reads and appends,
// an error manager that records warnings and traces, streams made by
// libjpeg-turbo's own tools, and a marker walker of the test's own.

#include "../IgcFf/IgcFfTestKit.h"

#include "Jpeg/IgcJpeg.h"

#include <cstdint>
#include <string>
#include <vector>

// An open file over bytes in memory that records every read and append.
class JpegFakeFile : public IgcFfBytesFile {
public:
    struct Io {
        unsigned offset;
        int size;
        bool operator==(Io const&) const = default;
    };
    static IgcSmartPointer<JpegFakeFile> Make(std::string bytes, std::string name = "fake.jpg")
    {
        return IgcSmartPointer<JpegFakeFile>(new JpegFakeFile(std::move(bytes), std::move(name)));
    }

    std::vector<Io> reads;
    std::vector<int> appends;

    bool isWriteable_() const override { return true; }
    using IgcFfBytesFile::read_;
    void read_(void* buffer, int size, unsigned offset) override
    {
        reads.push_back({offset, size});
        IgcFfBytesFile::read_(buffer, size, offset);
    }
    using IgcFfBytesFile::write_;
    void write_(void const*, int, unsigned) override {}
    void extend_(unsigned) override {}
    using IgcFfBytesFile::append_;
    unsigned append_(void const* data, int size, int, int) override
    {
        appends.push_back(size);
        unsigned const at = unsigned(bytes.size());
        bytes.append(static_cast<char const*>(data), size_t(size));
        return at;
    }

private:
    JpegFakeFile(std::string b, std::string name)
        : IgcFfBytesFile(std::move(b), std::move(name), "asynchronous transfer of a fake file") {}
};

namespace JpegTestKit {

// The engine's error manager that also records every message emitted
// (warnings: level -1; traces: level >= 0).
struct Message {
    int code;
    int level;
    int p0, p1;
};
struct RecordingErr : jpeg_error_mgr {
    std::vector<Message> messages;
};
inline void RecordEmit(j_common_ptr cinfo, int level)
{
    auto* const e = static_cast<RecordingErr*>(cinfo->err);
    e->messages.push_back({e->msg_code, level, e->msg_parm.i[0], e->msg_parm.i[1]});
    if (level < 0)
        ++e->num_warnings;
}
inline jpeg_error_mgr* Recording(RecordingErr* e, int traceLevel = 0)
{
    IgcJpeg_StdError(e);
    e->emit_message = &RecordEmit;
    e->trace_level = traceLevel;
    return e;
}

inline IgcSmartPointer<IgcBufBase> Buf(std::string const& bytes)
{
    IgcBufSpec spec(int(bytes.size()), 8);
    IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
    std::memcpy(b->buf(), bytes.data(), bytes.size());
    return b;
}

// A PPM (or PGM) of deterministic, busy content.
inline std::string Pnm(int w, int h, int comps, unsigned seed = 1)
{
    std::string s = std::string(comps == 3 ? "P6\n" : "P5\n") + std::to_string(w) + " " + std::to_string(h) +
                    "\n255\n";
    uint32_t v = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < comps; ++c) {
                v = v * 1664525u + 1013904223u;
                int const smooth = (x * 3 + y * 2 + c * 60) & 255;
                s += char((smooth + int(v >> 28)) & 255);
            }
    return s;
}

using IgcFfTestKit::WriteAll;

// The header of a PNM as written by djpeg: skips magic, size and maxval.
inline std::string PnmPixels(std::string const& pnm)
{
    size_t pos = 0;
    int fields = 0;
    while (fields < 4 && pos < pnm.size()) {
        while (pos < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[pos])))
            ++pos;
        while (pos < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[pos])))
            ++pos;
        ++fields;
    }
    return pnm.substr(pos + 1);
}

// The segments of a JPEG stream up to its first SOS: marker and length.
struct Segment {
    int marker;
    int length;
    size_t at;  // offset of the length field
};
inline std::vector<Segment> Segments(std::string const& s)
{
    std::vector<Segment> out;
    size_t i = 2;  // after SOI
    while (i + 4 <= s.size() && static_cast<unsigned char>(s[i]) == 0xFF) {
        int const m = static_cast<unsigned char>(s[i + 1]);
        int const len = (static_cast<unsigned char>(s[i + 2]) << 8) | static_cast<unsigned char>(s[i + 3]);
        out.push_back({m, len, i + 2});
        if (m == 0xDA)
            break;
        i += 2 + size_t(len);
    }
    return out;
}
inline int CountMarker(std::vector<Segment> const& segs, int marker)
{
    int n = 0;
    for (Segment const& s : segs)
        n += s.marker == marker;
    return n;
}

// A decompressor over the stream in memory, its errors recorded, the
// header read.
inline void ReadHeader(IgcJpegDecompress& d, RecordingErr& err, std::string const& stream, int traceLevel = 0)
{
    d.err = Recording(&err, traceLevel);
    IgcJpeg_CreateDecompress(&d);
    IgcJpegSrcMem::Create(Buf(stream).get())->attach(&d);
    jpeg_read_header(&d, TRUE);
}

// Decodes in raw mode and expands every row group (in the given engine
// spaces; -1: libjpeg's); the pixels.
inline std::string RawDecode(std::string const& stream, int scaleDenom, int& comps, int inSpace = -1,
                             int outSpace = -1)
{
    IgcJpegDecompress d;
    RecordingErr err;
    ReadHeader(d, err, stream);
    d.igc_jpeg_color_space = inSpace;
    d.igc_out_color_space = outSpace;
    d.raw_data_out = TRUE;
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_ISLOW;
    d.scale_num = 1;
    d.scale_denom = unsigned(scaleDenom);
    jpeg_start_decompress(&d);
    comps = IgcJpeg_RawOutComponents(&d);
    int const nc = d.num_components;
    std::vector<std::vector<JSAMPLE>> planes{size_t(nc)};
    std::vector<std::vector<JSAMPROW>> rows{size_t(nc)};
    JSAMPARRAY comp[MAX_COMPONENTS];
    for (int c = 0; c < nc; ++c) {
        jpeg_component_info const& ci = d.comp_info[c];
        size_t const w = size_t(ci.width_in_blocks) * size_t(ci.DCT_scaled_size);
        size_t const h = size_t(ci.v_samp_factor) * size_t(ci.DCT_scaled_size);
        planes[size_t(c)].assign(w * h, 0);
        for (size_t r = 0; r < h; ++r)
            rows[size_t(c)].push_back(planes[size_t(c)].data() + r * w);
        comp[c] = rows[size_t(c)].data();
    }
    JDIMENSION const group = JDIMENSION(d.max_v_samp_factor * d.min_DCT_scaled_size);
    size_t const stride = size_t(d.output_width) * size_t(comps);
    // One spare row group at the end, which must stay untouched.
    std::string px(stride * (d.output_height + group), '\x5A');
    while (d.output_scanline < d.output_height) {
        JDIMENSION const first = d.output_scanline;
        EXPECT_EQ(group, jpeg_read_raw_data(&d, comp, group));
        std::vector<JSAMPROW> out;
        for (JDIMENSION r = 0; r < group; ++r)
            out.push_back(reinterpret_cast<JSAMPROW>(px.data()) + (first + r) * stride);
        JDIMENSION const n = jpeg_upsample_raw_data(&d, out.data(), group, comp);
        EXPECT_EQ(std::min(group, d.output_height - first), n);
    }
    std::string const tail = px.substr(stride * d.output_height);
    EXPECT_EQ(std::string(tail.size(), '\x5A'), tail) << "rows written past the image";
    px.resize(stride * d.output_height);
    jpeg_abort_decompress(&d);
    IgcJpeg_DestroyDecompress(&d);
    return px;
}

}  // namespace JpegTestKit
