// The raster decoder against djpeg and libjpeg-turbo's own decoding; the
// raster encoder's tables and abbreviated streams against a marker walk and
// cjpeg's complete streams.

#include "IrsJpegTestKit.h"

#include "Irs/IrsDerive.h"
#include "JpegFile/IrsBuf_Jpeg.h"
#include "JpegFile/IrsJpegCodec.h"

using namespace IrsJpegTestKit;

namespace {

// Most callers pass on the raw pointer of a temporary, which dies with the statement. Decoding
// later still works because the store or decoder that receives the block takes its own reference.
IgcSmartPointer<IgcBufBase> B(std::string const& s)
{
    IgcSmartPointer<IgcBufBase> b = Buf(s);
    b->freeze();
    return b;
}

// The pixels of a stream decoded by the raster decoder into a raster of the
// stream's own type and size.
std::string Decode(std::string const& stream, IrsPixelType* type = nullptr, bool inverted = false)
{
    // Without a spec the store takes type and size from the stream's header, so the type reported
    // back is the library's own choice for that colour space and not one the test supplied.
    IrsRasConst const enc = IrsCreateEncodedJpeg(B(stream).get(), nullptr, inverted);
    if (type)
        *type = enc.bufRawConst()->pixelType();
    return Bytes(IrsEnsureDecoded(enc, nullptr));
}

// A stream written by libjpeg-turbo itself, for shapes cjpeg cannot make.
std::string TurboEncode(int w, int h, int comps, J_COLOR_SPACE in, J_COLOR_SPACE stored, std::string const& pixels)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // errors through it. The standard one ends the process on a fatal error, which is acceptable
    // for streams built by the test.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null pointer and a size of 0 make jpeg_mem_dest allocate the output itself and grow it as
    // needed.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = comps;
    c.in_color_space = in;
    // The defaults depend on in_color_space, so that is set first. They also pick a stored colour
    // space, which the next call replaces, so these two cannot change places.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, stored);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. Rows are packed: with w =
    // 31 and 3 components, row 2 starts at byte 2 * 31 * 3 = 186.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<JSAMPLE const*>(pixels.data())) +
                       size_t(c.next_scanline) * size_t(w) * size_t(comps);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // out and size are final once jpeg_finish_compress has run. The bytes are copied before the
    // library's malloc block is freed, which destroying the compressor does not do.
    std::string s(reinterpret_cast<char const*>(out), size);
    std::free(out);
    return s;
}

std::string Busy(int w, int h, int comps, unsigned seed = 7)
{
    // The picture is made as a grey one w * comps wide and then read as interleaved samples. This
    // gives pixels for 2 or 4 components, which a plain grey or RGB picture could not: Busy(29,
    // 13, 2) is 58 x 13 samples.
    std::string const pnm = Pnm(w * comps, h, 1, seed);
    return PnmPixels(pnm);
}

}  // namespace

// ---- Decoder

class IrsJpegDecoder : public IrsJpegScratch {};

TEST_F(IrsJpegDecoder, PixelsEqualDjpegWithoutSmoothing)
{
    struct K {
        char const* cjpeg;
        int w, h;
    };
    // The list covers each chroma layout, progressive scans and restart intervals. Odd sizes such
    // as 301 x 203 leave partly used blocks at the edges, and 1 x 1 is the smallest picture, with
    // chroma halved both ways.
    for (K const k : {K{"-sample 1x1", 301, 203}, K{"-sample 2x1", 301, 203}, K{"-sample 2x2", 301, 203},
                      K{"-grayscale", 301, 203}, K{"-progressive -sample 2x2", 301, 203},
                      K{"-restart 1 -sample 2x2", 97, 61}, K{"-sample 2x2", 1, 1}, K{"-sample 1x2", 17, 33}}) {
        SCOPED_TRACE(std::string(k.cjpeg) + " " + std::to_string(k.w) + "x" + std::to_string(k.h));
        // The integer DCT is named so that the encoding does not depend on cjpeg's default method.
        std::string const stream = Cjpeg(std::string(k.cjpeg) + " -dct int", k.w, k.h);
        IrsPixelType type;
        std::string const got = Decode(stream, &type);
        EXPECT_EQ(std::strstr(k.cjpeg, "grayscale") ? Irs::BW : Irs::RGB, type.id());
        EXPECT_TRUE(got == Djpeg(stream));
    }
}

TEST_F(IrsJpegDecoder, ColourSpacesGiveTheirPixelTypes)
{
    // Adobe YCCK from ImageMagick: CMYK, the stored (inverted) values as
    // libjpeg-turbo's own conversion gives them.
    IgcFfTestKit::WriteAll(path("rgb.ppm"), Pnm(37, 23, 3));
    IgcFfTestKit::ImageMagick(path("rgb.ppm") + " -colorspace CMYK -sampling-factor 2x2 -depth 8 -compress JPEG " +
                              path("c.jpg"));
    std::string const ycck = IgcFfTestKit::ReadAll(path("c.jpg"));
    // TurboDecode reports the component count through this variable. The pixel comparison and the
    // type check are what matter here.
    int comps = 0;
    IrsPixelType type;
    EXPECT_TRUE(Decode(ycck, &type) == TurboDecode(ycck, JCS_CMYK, comps));
    EXPECT_EQ(Irs::CMYK, type.id());
    IrsDecoderJpeg probe(nullptr);
    // Setting the source already reads the header, so the colour space can be inspected without
    // decoding into a raster.
    probe.src(B(ycck).get());
    // This checks the input and not the decoder's result: had the tool written plain CMYK, the
    // comparison above would have skipped the YCCK conversion.
    EXPECT_EQ(JCS_YCCK, probe.cinfo().jpeg_color_space);

    // RGB stored as RGB (Adobe, no transform) and plain CMYK.
    struct K {
        int comps;
        J_COLOR_SPACE space;
        Irs::PixelTypeId pt;
    };
    for (K const k : {K{3, JCS_RGB, Irs::RGB}, K{4, JCS_CMYK, Irs::CMYK}}) {
        SCOPED_TRACE(k.comps);
        std::string const s = TurboEncode(31, 19, k.comps, k.space, k.space, Busy(31, 19, k.comps));
        // Input and stored space are the same, so no colour conversion takes place when encoding,
        // and decoding must leave the samples in their order.
        EXPECT_TRUE(Decode(s, &type) == TurboDecode(s, k.space, comps));
        EXPECT_EQ(k.pt, type.id());
    }

    // Two components of no colour space: GenericTwo, samples as stored.
    std::string const two = TurboEncode(29, 13, 2, JCS_UNKNOWN, JCS_UNKNOWN, Busy(29, 13, 2));
    EXPECT_TRUE(Decode(two, &type) == TurboDecode(two, JCS_UNKNOWN, comps));
    EXPECT_EQ(Irs::GenericTwo, type.id());

    // A 12-bit frame header is refused when the header is read.
    std::string twelve = Cjpeg("-sample 1x1", 16, 16);
    size_t const sof = twelve.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, sof);
    // The precision byte follows the two marker bytes and the two length bytes, hence offset 4.
    // Changing it from 8 to 12 is enough, as the header is refused before any scan data is read.
    twelve[sof + 4] = 12;
    EXPECT_EQ("Unsupported: Unsupported IgcDataTypeId",
              Raised<IgcEx_Unsupported>([&] { IrsCreateEncodedJpeg(B(twelve).get(), nullptr, false); }));
}

TEST_F(IrsJpegDecoder, RowGroupsOf2x2LumaEndInsideTheRaster)
{
    std::string const stream = Cjpeg("-sample 2x2 -dct int", 64, 100);
    // A raster of exactly 100 rows over a store with one row more, which
    // must keep its contents.
    IrsRas const store = IrsCreateStandard(IrsSpec(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(64, 101)), 1.0), nullptr);
    // The fill value marks the whole store, so a write into the extra row at the bottom would be
    // visible afterwards.
    store.fill(0x5A, 0x5A, 0x5A, 0, 0);
    // Both handles share one store; narrowing the rect of this one leaves row 100 allocated but
    // outside the raster being decoded.
    IrsRas ras = store;
    ras.rect(IgcRect(IgcXY(0, 0), IgcXY(64, 100)));
    IrsDecoderJpeg d(nullptr);
    d.src(B(stream).get());
    d.decode(ras);
    // Seven row groups of 16 rows: the raw reads end at 112.
    EXPECT_EQ(16, d.cinfo().max_v_samp_factor * d.cinfo().min_DCT_scaled_size);
    // 100 / 16 is 6.25, so a seventh group is read and supplies 12 rows more than the raster has.
    // Those must be dropped and not written past its end.
    EXPECT_EQ(112u, d.cinfo().output_scanline);
    EXPECT_TRUE(Bytes(ras) == Djpeg(stream));
    // Another handle on the same store looks at row 100 alone, whose 64 * 3 = 192 bytes must all
    // still hold the fill value.
    IrsRas last = store;
    last.rect(IgcRect(IgcXY(0, 100), IgcXY(64, 101)));
    EXPECT_EQ(std::string(64 * 3, '\x5A'), Bytes(last));
}

TEST_F(IrsJpegDecoder, InvertedFlagComplementsCmyk)
{
    std::string const cmyk = TurboEncode(21, 11, 4, JCS_CMYK, JCS_CMYK, Busy(21, 11, 4));
    std::string const plain = Decode(cmyk);
    std::string const inverted = Decode(cmyk, nullptr, true);
    // The sizes are compared with an assertion because the loop below indexes both strings.
    ASSERT_EQ(plain.size(), inverted.size());
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(255 - static_cast<unsigned char>(plain[i]), static_cast<unsigned char>(inverted[i])) << i;
    // Not CMYK: the flag does nothing.
    std::string const grey = Cjpeg("-grayscale", 9, 9);
    EXPECT_TRUE(Decode(grey, nullptr, true) == Decode(grey));
}

TEST_F(IrsJpegDecoder, TablesStreamWithAnImageIsRefused)
{
    std::string const full = Cjpeg("-sample 1x1", 8, 8);
    // A tables stream may hold tables and nothing else. This one is a complete picture, and the
    // decoder's constructor already refuses it.
    EXPECT_EQ("Internal Logic Error: Invalid Jpeg tables", Raised<IgcEx_LogicError>([&] { IrsDecoderJpeg d(B(full).get()); }));
    // The form without a spec reads the header at creation and needs the tables for that, so the
    // same refusal comes out before any store exists.
    EXPECT_EQ("Internal Logic Error: Invalid Jpeg tables",
              Raised<IgcEx_LogicError>([&] { IrsCreateEncodedJpeg(B(full).get(), B(full).get(), false); }));
}

TEST_F(IrsJpegDecoder, MismatchedRasterIsRefusedBeforeAnyWrite)
{
    std::string const rgb = Cjpeg("-sample 2x2", 30, 20);
    std::string const grey = Cjpeg("-grayscale", 30, 20);
    struct K {
        char const* what;
        std::string const* stream;
        Irs::PixelTypeId pt;
        int w, h;
    };
    // Each case differs from its stream in type or in one dimension by a single pixel, both
    // smaller and larger. BGR has the same three components as RGB, so a check of the count alone
    // would let it through.
    for (K const k : {K{"YCbCr into BW", &rgb, Irs::BW, 30, 20}, K{"grey into RGB", &grey, Irs::RGB, 30, 20},
                      K{"YCbCr into CMYK", &rgb, Irs::CMYK, 30, 20}, K{"YCbCr into BGR", &rgb, Irs::BGR, 30, 20},
                      K{"one column short", &rgb, Irs::RGB, 29, 20}, K{"one row short", &grey, Irs::BW, 30, 19},
                      K{"one column more", &rgb, Irs::RGB, 31, 20}, K{"one row more", &grey, Irs::BW, 30, 21}}) {
        SCOPED_TRACE(k.what);
        IrsRas ras = IrsCreateStandard(IrsSpec(k.pt, IgcRect(IgcXY(0, 0), IgcXY(k.w, k.h)), 1.0), nullptr);
        ras.fill(0x33, 0x33, 0x33, 0x33, 0);
        // The contents are captured before the refused decode, so the comparison after it shows
        // that the check comes ahead of the first write.
        std::string const before = Bytes(ras);
        IrsDecoderJpeg d(nullptr);
        d.src(B(*k.stream).get());
        EXPECT_EQ("Internal Logic Error: Jpeg stream does not fit the raster", Raised<IgcEx_LogicError>([&] { d.decode(ras); }));
        EXPECT_TRUE(before == Bytes(ras));
    }
    // A handle whose rect reaches past its store.
    IrsRas const small = IrsCreateStandard(IrsSpec(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(30, 10)), 1.0), nullptr);
    // The rect of 30 x 20 matches the stream exactly, but the store has 10 rows. Comparing the
    // stream with the rect alone would let the decoder write past the allocation.
    IrsRas wide = small;
    wide.rect(IgcRect(IgcXY(0, 0), IgcXY(30, 20)));
    IrsDecoderJpeg d(nullptr);
    d.src(B(grey).get());
    EXPECT_EQ("Internal Logic Error: Jpeg stream does not fit the raster", Raised<IgcEx_LogicError>([&] { d.decode(wide); }));
}

TEST_F(IrsJpegDecoder, SameLayoutTypesAndPaddedStoresDecode)
{
    std::string const grey = Cjpeg("-grayscale -dct int", 23, 17);
    std::string const rgb = Cjpeg("-sample 2x1 -dct int", 23, 17);
    std::string const wantGrey = Djpeg(grey), wantRgb = Djpeg(rgb);
    // WB (what the encoder stores as grey) and the unpremultiplied twins.
    for (auto [pt, stream, want] : {std::tuple{Irs::WB, &grey, &wantGrey}, std::tuple{Irs::BWU, &grey, &wantGrey},
                                    std::tuple{Irs::RGBU, &rgb, &wantRgb}}) {
        // The same two streams serve different target types: WB and BWU share the single-sample
        // layout of BW, and RGBU that of RGB, so the decoded bytes must be identical.
        SCOPED_TRACE(IrsPixelType(pt).numComps());
        IrsRas ras = IrsCreateStandard(IrsSpec(pt, IgcRect(IgcXY(0, 0), IgcXY(23, 17)), 1.0), nullptr);
        IrsDecoderJpeg d(nullptr);
        d.src(B(*stream).get());
        d.decode(ras);
        EXPECT_TRUE(Bytes(ras) == *want);
    }
    // A store with padded pixels (increment 4 for three samples) and a
    // handle placed away from the origin.
    IgcRect const at(IgcXY(5, 7), IgcXY(28, 24));
    // Four bytes a pixel give 4 * 23 = 92 a row, and the rect spans 28 - 5 = 23 by 24 - 7 = 17
    // pixels, the size of the stream. The decoder has to step by these increments and not by the
    // component count.
    IrsRas padded = IrsCreateRaster(IrsSpec(Irs::RGB, at, 1.0), nullptr, IgcXY(4, 4 * 23));
    IrsDecoderJpeg d(nullptr);
    d.src(B(rgb).get());
    d.decode(padded);
    EXPECT_EQ(at, padded.rect());
    // Bytes returns packed samples without the spare one in each pixel, so the result can be
    // compared directly with djpeg's output.
    EXPECT_TRUE(Bytes(padded) == wantRgb);
}

// ---- Encoder

class IrsJpegEncoder : public IrsJpegScratch {};

TEST_F(IrsJpegEncoder, TablesStreamsHoldTheirSegments)
{
    struct K {
        Irs::PixelTypeId pt;
        int bytes;
        std::vector<int> lengths;  // DQT ..., DHT ...
    };
    // A segment's length leaves out its two marker bytes. BW is 2 + 69 + 33 + 183 + 2 = 289 with
    // SOI and EOI; RGB has two of each table, 2 + 2 * (69 + 33 + 183) + 2 = 574.
    for (K const& k : {K{Irs::BW, 289, {67, 31, 181}}, K{Irs::RGB, 574, {67, 67, 31, 181, 31, 181}}}) {
        SCOPED_TRACE(k.bytes);
        int const comps = IrsPixelType(k.pt).numComps();
        IrsEncoderJpeg e(IrsEncoderSpecJpeg(), nullptr);
        e.dst(0);
        // The tables are picked up from the encoder after encode, which returns the image data
        // alone. The data is abbreviated and cannot be decoded without them.
        IgcSmartPointer<IgcBufBase> const data = e.encode(Ras(k.pt, 40, 24, Busy(40, 24, comps)));
        ASSERT_TRUE(e.tables());
        std::string const t = Str(*e.tables());
        EXPECT_EQ(k.bytes, int(t.size()));
        EXPECT_TRUE(e.tables()->isFrozen());
        EXPECT_TRUE(data->isFrozen());
        EXPECT_EQ("\xFF\xD8", t.substr(0, 2));
        EXPECT_EQ("\xFF\xD9", t.substr(t.size() - 2));
        std::vector<Segment> const segs = Segments(t);
        ASSERT_EQ(k.lengths.size(), segs.size());
        // The count of DQT segments is the boundary in the loop below: indexes under it must be
        // quantisation tables, the rest Huffman tables, so the order is checked along with the
        // lengths.
        size_t const dqts = size_t(CountMarker(segs, 0xDB));
        for (size_t i = 0; i < segs.size(); ++i) {
            EXPECT_EQ(i < dqts ? 0xDB : 0xC4, segs[i].marker) << i;
            EXPECT_EQ(k.lengths[i], segs[i].length) << i;
        }
        EXPECT_EQ(k.pt == Irs::RGB ? 2u : 1u, dqts);
    }
}

TEST_F(IrsJpegEncoder, AbbreviatedStreamsDecodeLikeCjpegOfTheSameQuality)
{
    for (int comps : {1, 3}) {
        for (int quality : {75, 30}) {
            SCOPED_TRACE(std::to_string(comps) + " components, quality " + std::to_string(quality));
            int const w = 53, h = 37;
            std::string const pnm = Pnm(w, h, comps, 3);
            IgcFfTestKit::WriteAll(path("in.pnm"), pnm);
            IgcFfTestKit::Tool("/usr/bin/cjpeg", "-quality " + std::to_string(quality) + " -dct int -outfile " +
                                                     path("c.jpg") + " " + path("in.pnm"));
            // The reference is the same picture through cjpeg at the same quality, decoded by
            // djpeg.
            std::string const want = Djpeg(IgcFfTestKit::ReadAll(path("c.jpg")));

            IrsEncoderSpecJpeg spec;
            spec.quality = quality;
            IrsRasConst const enc =
                IrsCreateEncodedJpeg(Ras(comps == 1 ? Irs::BW : Irs::RGB, w, h, PnmPixels(pnm)), spec, nullptr);
            auto const* jb = static_cast<IrsBuf_Jpeg const*>(enc.bufRawConst());
            std::vector<int> const m = Markers(Str(*jb->data()));
            // The data stream must have one scan and no tables of its own; they all belong in the
            // separate stream.
            EXPECT_EQ(0, Count(m, 0xDB));
            EXPECT_EQ(0, Count(m, 0xC4));
            EXPECT_EQ(1, Count(m, 0xDA));
            // Pixels are compared and not stream bytes, so the tables may be arranged differently
            // in the two files as long as their contents agree.
            EXPECT_TRUE(Djpeg(Str(*jb->dataWithTables(nullptr))) == want);
        }
    }
}

TEST_F(IrsJpegEncoder, OnlyTheFourJpegTypesEncode)
{
    // Several of these share a layout with an accepted type, such as RGBU with RGB, and are still
    // refused: the encoder goes by the type itself. Callers with other types have to convert
    // first.
    for (Irs::PixelTypeId pt : {Irs::BW16, Irs::RGBU, Irs::xBGR, Irs::CMYKU, Irs::GenericThree, Irs::Matte,
                                Irs::Index}) {
        SCOPED_TRACE(int(pt));
        IrsRas const ras = IrsCreateStandard(IrsSpec(pt, IgcRect(IgcXY(0, 0), IgcXY(8, 8)), 1.0), nullptr);
        IrsEncoderJpeg e(IrsEncoderSpecJpeg(), nullptr);
        e.dst(0);
        EXPECT_EQ("Unsupported: Unexpected IrsPixeltype", Raised<IgcEx_Unsupported>([&] { e.encode(ras); }));
        // The refusal comes before any tables are made, so the encoder has none to offer.
        EXPECT_TRUE(e.tables().isNull());
    }
}

TEST_F(IrsJpegEncoder, RectOutsideItsStoreIsRefused)
{
    IrsRas ras = Ras(Irs::RGB, 16, 16, Busy(16, 16, 3));
    // The rect claims 17 rows over a store of 16; encoding it would read one row past the end.
    ras.rect(IgcRect(IgcXY(0, 0), IgcXY(16, 17)));
    IrsEncoderJpeg e(IrsEncoderSpecJpeg(), nullptr);
    e.dst(0);
    EXPECT_EQ("Unsupported: IrsRas rect outside its buffer", Raised<IgcEx_Unsupported>([&] { e.encode(ras); }));
}

TEST_F(IrsJpegEncoder, InvertedCmykIsStoredComplementedOnAPrivateCopy)
{
    std::string const px = Busy(19, 14, 4);
    // The complement is made by hand here: a sample of 10 becomes 245. Encoding this copy plainly
    // must give what encoding the original with the flag gives.
    std::string flipped = px;
    for (char& c : flipped)
        c = char(255 - static_cast<unsigned char>(c));
    IrsRas const ras = Ras(Irs::CMYK, 19, 14, px);
    IrsEncoderSpecJpeg spec;
    spec.invertCmyk = true;
    IrsEncoderJpeg a(spec, nullptr);
    a.dst(0);
    std::string const inverted = Str(*a.encode(ras));
    // The caller's raster is unchanged after encoding, so the inversion was done on a copy.
    EXPECT_TRUE(Bytes(ras) == px);
    IrsEncoderJpeg b(IrsEncoderSpecJpeg(), nullptr);
    b.dst(0);
    // Both encoders use the same settings and see the same samples, so the streams must match byte
    // for byte and not just in their pixels.
    EXPECT_TRUE(inverted == Str(*b.encode(Ras(Irs::CMYK, 19, 14, flipped))));
    EXPECT_TRUE(Str(*a.tables()) == Str(*b.tables()));
}

TEST_F(IrsJpegEncoder, WriteAllTablesGivesOneDqtAndOneDhtPerScan)
{
    int const w = 45, h = 31;
    std::string const pnm = Pnm(w, h, 3, 5);
    IrsRas const ras = Ras(Irs::RGB, w, h, PnmPixels(pnm));
    // The first of the four settings fills this in and the others are compared with it, so it is
    // declared outside both loops.
    std::string want;
    for (bool progressive : {false, true}) {
        for (bool all : {false, true}) {
            SCOPED_TRACE(std::string(progressive ? "progressive" : "sequential") + (all ? ", all tables" : ""));
            IrsEncoderSpecJpeg spec;
            spec.quality = 80;
            spec.progressive = progressive;
            spec.writeAllTables = all;
            IrsRasConst const enc = IrsCreateEncodedJpeg(ras, spec, nullptr);
            auto const* jb = static_cast<IrsBuf_Jpeg const*>(enc.bufRawConst());
            // With all tables written into the data there is no separate stream, and the joined
            // stream requested next is then the data itself.
            EXPECT_EQ(all, jb->tables().isNull());
            std::string const complete = Str(*jb->dataWithTables(nullptr));
            // Every setting quantises alike: the pixels agree.
            std::string const px = Djpeg(complete);
            if (want.empty())
                want = px;
            EXPECT_TRUE(px == want);
            if (!all)
                continue;
            std::vector<int> const m = Markers(complete);
            EXPECT_EQ(1, Count(m, 0xDB));
            int const scans = Count(m, 0xDA);
            // libjpeg's standard progression for a three-component YCbCr picture has 10 scans; a
            // sequential one interleaves its components into a single scan.
            EXPECT_EQ(progressive ? 10 : 1, scans);
            // Before each scan at most one DHT, before the first exactly one.
            int since = 0, first = -1;
            // The walk counts DHT markers since the last scan and resets at each SOS. For C4 DA C4
            // DA it sees 1 and 1. A scan that refines DC bits needs no Huffman table, so 0 is
            // allowed after the first scan.
            for (int x : m) {
                if (x == 0xC4)
                    ++since;
                if (x == 0xDA) {
                    EXPECT_LE(since, 1);
                    if (first < 0)
                        first = since;
                    since = 0;
                }
            }
            EXPECT_EQ(1, first);
        }
    }
}

// ---- CMYK inversion

TEST(IrsJpegInvertCmyk, ComplementsOnlyCmykSamplesInsideTheRect)
{
    struct K {
        Irs::PixelTypeId pt;
        bool inverts;
    };
    // CMYK is covered at both depths and with its unpremultiplied twins. GenericFour also has four
    // components but no CMYK meaning, so it must stay as it is.
    for (K const k : {K{Irs::CMYK, true}, K{Irs::CMYKU, true}, K{Irs::CMYK16, true}, K{Irs::CMYK16U, true},
                      K{Irs::RGB, false}, K{Irs::BW, false}, K{Irs::GenericFour, false}}) {
        SCOPED_TRACE(int(k.pt));
        IrsPixelType const type(k.pt);
        int const comps = type.numComps();
        bool const wide = type.datatype() == IgcDtBit16Id;
        IrsRas const whole = IrsCreateStandard(IrsSpec(type, IgcRect(IgcXY(0, 0), IgcXY(6, 5)), 1.0), nullptr);
        // Component c gets 10 * (c + 1), or 1000 * (c + 1) in the 16-bit types, so each has its
        // own value and a mix-up of samples would show.
        whole.fill(wide ? 1000 : 10, wide ? 2000 : 20, wide ? 3000 : 30, wide ? 4000 : 40, 0);
        // Only the inner 4 x 3 pixels.
        IrsRas inner = whole;
        IgcRect const in(IgcXY(1, 1), IgcXY(5, 4));
        // Both handles share the store, so the inversion goes through the narrow one and the check
        // reads the whole, including the border that must not change.
        inner.rect(in);
        IrsJpeg_PhotoshopInvertCmyk(inner);
        IrsTAccessConst<IgcDtBit8Id> a8;
        IrsTAccessConst<IgcDtBit16Id> a16;
        IgcXY incs;
        // Only the accessor that fits the sample width is opened. The unused one has no valid
        // pointer, which is why the comparison at the end chooses by the same condition.
        if (wide) {
            a16.access(whole.bufRawConst(), whole.rect(), IgcXY(0, 0));
            incs = a16.incs();
        } else {
            a8.access(whole.bufRawConst(), whole.rect(), IgcXY(0, 0));
            incs = a8.incs();
        }
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < comps; ++c) {
                    int const base = wide ? 1000 * (c + 1) : 10 * (c + 1);
                    // The rect's far corner is exclusive: x from 1 to 4 and y from 1 to 3 are
                    // flipped, 12 pixels of the 30.
                    bool const flipped = k.inverts && x >= 1 && x < 5 && y >= 1 && y < 4;
                    // The complement is taken from the full range of the sample: 255 - 10 = 245 in
                    // 8 bits and 65,535 - 1,000 = 64,535 in 16.
                    int const want = flipped ? (wide ? 65535 : 255) - base : base;
                    // The offset counts samples, not bytes, which suits both pointer types. With
                    // increments of 4 and 24, component 2 of pixel (1, 1) is at 24 + 4 + 2 = 30.
                    std::ptrdiff_t const at = std::ptrdiff_t(y) * incs.y + std::ptrdiff_t(x) * incs.x + c;
                    ASSERT_EQ(want, wide ? int(a16.ptr()[at]) : int(a8.ptr()[at])) << x << "," << y << "," << c;
                }
    }
}
