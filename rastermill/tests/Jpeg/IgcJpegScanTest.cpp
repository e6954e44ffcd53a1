// Scanline decoding in the engine's own colour spaces (PhotoYCC, PhotoYCC
// with alpha, YCbCr with alpha, grey with alpha), and the table copies.

#include "JpegTestKit.h"

#include <algorithm>
#include <cstring>

using namespace JpegTestKit;

namespace {

// A stream of `comps` components coded as they stand (no colour transform),
// component 0 sampled h0 x v0 and the others 1x1; busy content.
std::string Encode(int w, int h, int comps, int h0, int v0)
{
    // JCS_UNKNOWN on both sides lets any component count through without a colour transform. The
    // numbers in the stream can then be read as whichever engine space the decoding side declares.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = IgcJpeg_StdError(&err);
    IgcJpeg_CreateCompress(&c);
    // A null pointer and zero size tell jpeg_mem_dest to allocate the buffer itself and to enlarge
    // it as needed.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = comps;
    c.in_color_space = JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    // This call resets the sampling factors to 1x1 for an unknown space, so the factors of
    // component 0 must be set after it.
    jpeg_set_colorspace(&c, JCS_UNKNOWN);
    // Raising only component 0 subsamples the rest, alpha included: at 2x2 a 301x203 picture
    // carries 151x102 samples in each other component.
    c.comp_info[0].h_samp_factor = h0;
    c.comp_info[0].v_samp_factor = v0;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(w) * size_t(comps));
    uint32_t v = 7;
    while (c.next_scanline < c.image_height) {
        int const y = int(c.next_scanline);
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < comps; ++k) {
                // The unsigned arithmetic wraps modulo 2^32 and starts from a fixed seed, so the
                // same arguments give the same samples. The top three bits, 0 to 7, disturb only
                // the low three bits of the gradient.
                v = v * 1664525u + 1013904223u;
                row[size_t(x * comps + k)] = JSAMPLE(((x * 5 + y * 3 + k * 70) & 255) ^ int(v >> 29));
            }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the encoder and stores the final pointer and length in mem and size;
    // before it neither can be relied on.
    jpeg_finish_compress(&c);
    IgcJpeg_DestroyCompress(&c);
    std::string s(reinterpret_cast<char*>(mem), size);
    // The memory destination allocates with malloc and leaves the block to the caller. Destroying
    // the compressor does not free it, hence the copy into a string and the explicit free.
    free(mem);
    return s;
}

// Pixels are packed without row padding, so a row takes width * comps bytes. The count is what the
// decompressor reported, not what the test asked for.
struct Decoded {
    std::string px;
    int comps = 0;
};

// Scanline decoding through the engine's start, `lines` rows per call;
// spaces -1: libjpeg's, and then turbo's own start.
Decoded ScanDecode(std::string const& stream, int in, int out, bool fancy, JDIMENSION lines)
{
    IgcJpegDecompress d;
    RecordingErr err;
    ReadHeader(d, err, stream);
    // The reference planes and the converted pixels come from separate decodes. Fixing the DCT
    // method for both leaves upsampling and conversion as the only places where they can differ.
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = fancy ? TRUE : FALSE;
    // Unknown to unknown is libjpeg's null conversion: the components come out upsampled but
    // otherwise as coded, which is what Convert takes as input.
    if (in < 0) {
        d.jpeg_color_space = JCS_UNKNOWN;
        d.out_color_space = JCS_UNKNOWN;
        jpeg_start_decompress(&d);
    } else {
        d.igc_jpeg_color_space = in;
        d.igc_out_color_space = out;
        // The values are saved before the start because the engine's spaces live in fields of
        // their own, and starting with them must not leave a changed value in libjpeg's.
        J_COLOR_SPACE const jpegSpace = d.jpeg_color_space, outSpace = d.out_color_space;
        IgcJpeg_StartDecompress(&d);
        // libjpeg's fields keep the caller's values.
        EXPECT_EQ(jpegSpace, d.jpeg_color_space);
        EXPECT_EQ(outSpace, d.out_color_space);
    }
    Decoded r;
    // The output width, height and component count are final only after the start, so the buffer
    // is sized here and no earlier.
    r.comps = d.output_components;
    size_t const stride = size_t(d.output_width) * size_t(r.comps);
    // One spare row, which must stay untouched.
    r.px.assign(stride * (d.output_height + 1), '\x5A');
    while (d.output_scanline < d.output_height) {
        std::vector<JSAMPROW> rows;
        // The batch is cut at the bottom of the picture: 203 rows at 64 a call are asked for as
        // 64, 64, 64 and 11.
        for (JDIMENSION k = 0; k < lines && d.output_scanline + k < d.output_height; ++k)
            rows.push_back(reinterpret_cast<JSAMPROW>(r.px.data()) + (d.output_scanline + k) * stride);
        // jpeg_read_scanlines may deliver fewer rows than asked, so the loop goes by
        // output_scanline and builds its row pointers anew for each call.
        EXPECT_GT(jpeg_read_scanlines(&d, rows.data(), JDIMENSION(rows.size())), 0u);
    }
    EXPECT_EQ(std::string(stride, '\x5A'), r.px.substr(stride * d.output_height)) << "row past the image";
    r.px.resize(stride * d.output_height);
    // Finishing is an error in libjpeg while scanlines remain unread, so it has to follow the
    // loop.
    jpeg_finish_decompress(&d);
    IgcJpeg_DestroyDecompress(&d);
    return r;
}

// Clamps like libjpeg's range-limit table over the indexes the converters use.
struct Range {
    std::vector<JSAMPLE> store = std::vector<JSAMPLE>(1024);
    Range()
    {
        for (int i = 0; i < 1024; ++i)
            store[size_t(i)] = JSAMPLE(std::clamp(i - 256, 0, 255));
    }
    // The offset makes indexes -256 to 767 valid. The pointer refers to this object's storage and
    // must not outlive it.
    JSAMPLE const* get() const { return store.data() + 256; }
};

int Tone(int i) { return IgcJpeg_PhotoTone(i); }

// The oracle: the engine's converters over the components turbo upsampled
// and passed through; merged: the integer sums written out here, with the
// chroma of each pair of columns (box-upsampled planes repeat it).
std::string Convert(std::string const& planes, int n, int in, int w, bool merged)
{
    Range const range;
    std::string out;
    // The planes arrive interleaved, n samples per pixel. Dividing by n gives the pixels, and
    // dividing those by the width gives the rows.
    size_t const pixels = planes.size() / size_t(n);
    std::vector<std::vector<JSAMPLE>> c(size_t(n), std::vector<JSAMPLE>(size_t(w), 0));
    for (size_t row = 0; row < pixels / size_t(w); ++row) {
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < n; ++k)
                c[size_t(k)][size_t(x)] = JSAMPLE(planes[(row * size_t(w) + size_t(x)) * size_t(n) + size_t(k)]);
        // Four slots cover the largest space, whose alpha is p[3]; with fewer components the
        // remaining pointers stay null and must not be read.
        JSAMPLE const* p[4] = {};
        for (int k = 0; k < n; ++k)
            p[k] = c[size_t(k)].data();
        std::vector<JSAMPLE> o(size_t(w) * 3);
        switch (in) {
        case JCS_PHOTOYCC:
            if (merged) {
                for (int x = 0; x < w; ++x) {
                    // Chroma is read at x rather than x / 2 because the box upsampling has already
                    // repeated each sample across its pair of columns.
                    int const c1 = p[1][x], c2 = p[2][x];
                    int const l = int(p[0][x] * 1.3585558);
                    // Luma and chroma are truncated separately, as merged upsampling does. For Y
                    // 100 and c2 140, int(135.86) + int(5.49) = 135 + 5, so red is the tone of
                    // 140.
                    o[size_t(3 * x)] = JSAMPLE(Tone(l + int(c2 * 1.8218683 - 249.571)));
                    o[size_t(3 * x + 1)] = JSAMPLE(Tone(l + int(c1 * -0.4303340398 - c2 * 0.9273309647 + 194.143999)));
                    o[size_t(3 * x + 2)] = JSAMPLE(Tone(l + int(c1 * 2.2182167 - 345.94)));
                }
            } else {
                photo_ycc_rgb_convert(p, o.data(), JDIMENSION(w));
            }
            break;
        case JCS_PHOTOYCC_ALPHA: photo_ycc_plus_alpha_rgb_convert(p, o.data(), JDIMENSION(w)); break;
        case JCS_YCbCr_ALPHA: ycc_plus_alpha_rgb_convert(range.get(), p, o.data(), JDIMENSION(w)); break;
        case JCS_GRAYSCALE_ALPHA:
            // Grey output has one sample per pixel, so the row shrinks from 3 * w; otherwise the
            // append below would add 2 * w stray bytes per row.
            o.resize(size_t(w));
            grayscale_plus_alpha_convert(range.get(), p[0], p[1], o.data(), JDIMENSION(w));
            break;
        }
        out.append(reinterpret_cast<char const*>(o.data()), o.size());
    }
    return out;
}

}  // namespace

class JpegScan : public IgcFfScratch {};

TEST_F(JpegScan, EngineSpacesConvertOnScanlines)
{
    // merged tells Convert which arithmetic to expect. It is set for the three-component PhotoYCC
    // cases with 2x1 or 2x2 sampling and no fancy upsampling; in the others each pixel goes
    // through a converter.
    struct K {
        int in, out, comps, h0, v0;
        bool fancy, merged;
        int outComps;
    };
    K const cases[] = {
        {JCS_PHOTOYCC, IGCJ_RGB, 3, 2, 2, false, true, 3},   // merged h2v2
        {JCS_PHOTOYCC, IGCJ_RGB, 3, 2, 1, false, true, 3},   // merged h2v1
        {JCS_PHOTOYCC, IGCJ_RGB, 3, 2, 2, true, false, 3},   // fancy: separate upsampling
        {JCS_PHOTOYCC, IGCJ_RGB, 3, 1, 1, false, false, 3},  // nothing to merge
        {JCS_PHOTOYCC_ALPHA, IGCJ_RGB, 4, 2, 2, true, false, 3},
        {JCS_PHOTOYCC_ALPHA, IGCJ_RGB, 4, 2, 1, false, false, 3},
        {JCS_YCbCr_ALPHA, IGCJ_RGB, 4, 1, 1, false, false, 3},
        {JCS_YCbCr_ALPHA, IGCJ_RGB, 4, 2, 2, true, false, 3},
        {JCS_GRAYSCALE_ALPHA, IGCJ_GRAYSCALE, 2, 2, 2, true, false, 1},
        {JCS_GRAYSCALE_ALPHA, IGCJ_GRAYSCALE, 2, 1, 1, false, false, 1},
    };
    // Both sizes are odd, so the last column has a chroma sample to itself, and at 2x2 the last
    // row is half of a pair.
    int const w = 301, h = 203;
    for (K const& k : cases) {
        SCOPED_TRACE(testing::Message() << "space " << k.in << " sampling " << k.h0 << "x" << k.v0
                                        << (k.fancy ? " fancy" : ""));
        std::string const stream = Encode(w, h, k.comps, k.h0, k.v0);
        // The reference uses the same fancy setting, so both decodes upsample chroma alike. It is
        // decoded once per case, and 16 rows a call is an arbitrary batch.
        Decoded const planes = ScanDecode(stream, -1, -1, k.fancy, 16);
        ASSERT_EQ(k.comps, planes.comps);
        std::string const want = Convert(planes.px, k.comps, k.in, w, k.merged);
        // One row per call and odd batches exercise the merged spare row.
        for (JDIMENSION lines : {1u, 7u, 64u}) {
            Decoded const got = ScanDecode(stream, k.in, k.out, k.fancy, lines);
            EXPECT_EQ(k.outComps, got.comps);
            EXPECT_TRUE(got.px == want) << lines << " rows a call";
        }
        // Without smoothing scanlines equal the raw path's expansion.
        if (!k.fancy) {
            // For the merged cases the expected pixels hold the merged sums, so the raw path has
            // to choose the same arithmetic there.
            int comps = 0;
            EXPECT_TRUE(RawDecode(stream, 1, comps, k.in, k.out) == want);
            EXPECT_EQ(k.outComps, comps);
        }
    }
}

TEST_F(JpegScan, NullConversionAndStandardPairsStayTurbos)
{
    // 33x17 is one column and one row more than whole 16x16 MCUs, so the edge is padded in both
    // directions.
    std::string const stream = Encode(33, 17, 3, 2, 2);
    Decoded const planes = ScanDecode(stream, -1, -1, true, 8);
    // Equal input and output spaces ask for no conversion, so the samples must match the plain
    // planes although the engine's start was used.
    Decoded const same = ScanDecode(stream, JCS_PHOTOYCC, JCS_PHOTOYCC, true, 8);
    EXPECT_EQ(3, same.comps);
    EXPECT_TRUE(same.px == planes.px);

    // A standard pair goes through turbo's own modules: djpeg's pixels.
    WriteAll(path("in.ppm"), Pnm(33, 17, 3));
    IgcFfTestKit::Tool("/usr/bin/cjpeg", "-dct int -outfile " + path("in.jpg") + " " + path("in.ppm"));
    // djpeg runs without -nosmooth here, so it upsamples with smoothing, which the fancy argument
    // of the decode below has to match.
    IgcFfTestKit::Tool("/usr/bin/djpeg", "-dct int -outfile " + path("out.ppm") + " " + path("in.jpg"));
    Decoded const rgb = ScanDecode(IgcFfTestKit::ReadAll(path("in.jpg")), IGCJ_YCbCr, IGCJ_RGB, true, 4);
    EXPECT_TRUE(rgb.px == PnmPixels(IgcFfTestKit::ReadAll(path("out.ppm"))));
}

TEST_F(JpegScan, UnconvertiblePairsAreRefusedBeforeTheStart)
{
    struct K {
        int comps, in, out;
        char const* text;
    };
    // The first two cases declare a space whose component count the stream does not have: 2 wanted
    // but 3 present, 4 wanted but 2 present. The third has the right count and an output without a
    // converter.
    for (K const k : {K{3, JCS_GRAYSCALE_ALPHA, IGCJ_GRAYSCALE, "Bogus JPEG colorspace"},
                      K{2, JCS_YCbCr_ALPHA, IGCJ_RGB, "Bogus JPEG colorspace"},
                      K{4, JCS_PHOTOYCC_ALPHA, IGCJ_CMYK, "Unsupported color conversion request"},
                      // A one-component PhotoYCC stream has no chroma to convert.
                      K{1, JCS_PHOTOYCC, IGCJ_RGB, "Unsupported color conversion request"}}) {
        std::string const stream = Encode(16, 16, k.comps, 1, 1);
        IgcJpegDecompress d;
        RecordingErr err;
        ReadHeader(d, err, stream);
        d.igc_jpeg_color_space = k.in;
        d.igc_out_color_space = k.out;
        try {
            IgcJpeg_StartDecompress(&d);
            ADD_FAILURE() << "started " << k.in;
            // Needed only if the start wrongly succeeds; the handler below must not destroy the
            // object again.
            IgcJpeg_DestroyDecompress(&d);
        } catch (IgcEx_LogicError* e) {
            // The error exit has destroyed the object.
            EXPECT_NE(nullptr, std::strstr(e->what(), k.text)) << e->what();
            IgcAdopt(e);
        }
    }
}

TEST_F(JpegScan, TableCopiesAreWholeAndOwnedByTheTarget)
{
    // The compressor never compresses: setting its defaults is enough to fill the quantization and
    // Huffman tables that are copied here.
    jpeg_compress_struct c;
    jpeg_error_mgr cerr;
    c.err = IgcJpeg_StdError(&cerr);
    IgcJpeg_CreateCompress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 60, TRUE);
    // Only table 1 gets the flag, so the loop sees it copied both as FALSE, from table 0, and as
    // TRUE.
    c.quant_tbl_ptrs[1]->sent_table = TRUE;

    IgcJpegDecompress d;
    RecordingErr err;
    d.err = Recording(&err);
    IgcJpeg_CreateDecompress(&d);
    // The copies are allocated through the object given here, so they belong to the decompressor
    // and not to the compressor that holds the originals.
    j_common_ptr const target = reinterpret_cast<j_common_ptr>(&d);
    for (int i = 0; i < 2; ++i) {
        JQUANT_TBL const* const q = c.quant_tbl_ptrs[i];
        JQUANT_TBL* const qc = jpeg_clone_quant_table(target, q);
        EXPECT_NE(q, qc);
        EXPECT_EQ(0, std::memcmp(q->quantval, qc->quantval, sizeof q->quantval));
        EXPECT_EQ(q->sent_table, qc->sent_table);
        JHUFF_TBL const* const a = c.ac_huff_tbl_ptrs[i];
        JHUFF_TBL* const ac = jpeg_clone_huff_table(target, a);
        EXPECT_NE(a, ac);
        EXPECT_EQ(0, std::memcmp(a->bits, ac->bits, sizeof a->bits));
        EXPECT_EQ(0, std::memcmp(a->huffval, ac->huffval, sizeof a->huffval));
        EXPECT_EQ(a->sent_table, ac->sent_table);
    }
    EXPECT_TRUE(jpeg_clone_quant_table(target, c.quant_tbl_ptrs[1])->sent_table);
    IgcJpeg_DestroyCompress(&c);

    // A started decompressor's DCT multipliers, copied into its image pool.
    std::string const stream = Encode(16, 16, 3, 2, 2);
    // The smart pointer is a temporary that dies with this statement; the reference taken by
    // attach keeps the source alive for the reads that follow.
    IgcJpegSrcMem::Create(Buf(stream).get())->attach(&d);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The multipliers are filled in by the start, so the table cannot be fetched earlier.
    void const* const t = d.comp_info[0].dct_table;
    void* const tc = j_clone_dct_table(&d, t);
    EXPECT_NE(t, tc);
    // 64 coefficients at 4 bytes each: the comparison spans 256 bytes.
    EXPECT_EQ(0, std::memcmp(t, tc, DCTSIZE2 * 4));
    // No scanline was read, so the decompressor is aborted instead of finished. That releases the
    // image pool, and neither t nor tc may be used afterwards.
    jpeg_abort_decompress(&d);
    IgcJpeg_DestroyDecompress(&d);
}
