// The APP2 ICC reader and the grouped DQT and DHT segments, checked with a
// marker walker of the test's own and with djpeg.

#include "JpegTestKit.h"

using namespace JpegTestKit;

namespace {

std::string Cjpeg(std::string const& dir, std::string const& args, int w = 48, int h = 32)
{
    WriteAll(dir + "/in.ppm", Pnm(w, h, 3));
    IgcFfTestKit::Tool("/usr/bin/cjpeg", args + " -outfile " + dir + "/c.jpg " + dir + "/in.ppm");
    return IgcFfTestKit::ReadAll(dir + "/c.jpg");
}

// The big-endian length counts itself but not the marker, so 3014 payload bytes give 3016, written
// as 0x0B 0xC8. The field limits a payload to 65533 bytes.
std::string App2(std::string const& payload)
{
    unsigned const len = unsigned(payload.size() + 2);
    return std::string("\xFF\xE2", 2) + char(len >> 8) + char(len & 0xFF) + payload;
}

std::string IccPayload(int profileBytes)
{
    // The explicit length is needed because the text contains a zero byte, at which the string
    // would otherwise end. The 14 bytes are the 12-byte identifier with its zero, then sequence
    // number 1 and marker count 1.
    std::string p("ICC_PROFILE\0\x01\x01", 14);
    for (int i = 0; i < profileBytes; ++i)
        p += char(i * 7);
    return p;
}

// After SOI.
std::string WithMarkers(std::string const& jpeg, std::string const& markers)
{
    return jpeg.substr(0, 2) + markers + jpeg.substr(2);
}

// Owns a decompressor that has read its header and destroys it at the end of the scope, so it must
// not be copied. If the constructor throws, the destructor does not run.
struct Header {
    IgcJpegDecompress d;
    RecordingErr err;
    explicit Header(std::string const& stream)
    {
        ReadHeader(d, err, stream, 1);
    }
    ~Header() { IgcJpeg_DestroyDecompress(&d); }
    std::vector<Message> traces(int code) const
    {
        std::vector<Message> out;
        for (Message const& m : err.messages)
            if (m.code == code)
                out.push_back(m);
        return out;
    }
    // Counts the markers the decoder saved; those it merely skipped do not appear in this list.
    int markers() const
    {
        int n = 0;
        for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
            ++n;
        return n;
    }
};

// Compresses the PPM pixels through the engine's memory destination, with
// the grouped segments installed after jpeg_start_compress.
std::string Compress(std::string const& pnm, int w, int h, bool group, void (*setup)(j_compress_ptr) = nullptr,
                     bool allTables = true)
{
    jpeg_compress_struct c;
    RecordingErr err;
    c.err = Recording(&err);
    IgcJpeg_CreateCompress(&c);
    IgcSmartPointer<IgcJpegDstMem> dst(new IgcJpegDstMem(IgcBufSpec(0, 8)));
    dst->attach(&c);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    c.dct_method = JDCT_ISLOW;
    // Runs after the defaults, which would overwrite its settings, and before the start, which
    // acts on them.
    if (setup)
        setup(&c);
    // TRUE marks every table as still to be written and so undoes jpeg_suppress_tables; a caller
    // that suppresses tables has to pass false.
    jpeg_start_compress(&c, allTables ? TRUE : FALSE);
    // This is still in time, since libjpeg writes the table segments only with the frame and scan
    // headers, on the first jpeg_write_scanlines call.
    if (group)
        IgcJpeg_InstallTableGrouping(&c);
    std::string const px = PnmPixels(pnm);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(px.data())) + size_t(c.next_scanline) * 3 * w;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // Taken only after jpeg_finish_compress, which writes out the remaining data and the end
    // marker.
    IgcSmartPointer<IgcBufBase> out = dst->takeBuffer();
    IgcJpeg_DestroyCompress(&c);
    return std::string(reinterpret_cast<char const*>(out->bufConst()), size_t(out->count()));
}

}  // namespace

class JpegMarkers : public IgcFfScratch {};

TEST_F(JpegMarkers, IccProfileMarkerIsSavedWholeAndFlagged)
{
    std::string const base = Cjpeg(dir_, "");
    std::string const payload = IccPayload(3000);
    Header h(WithMarkers(base, App2(payload)));
    EXPECT_TRUE(h.d.saw_ICC_profile_marker);
    std::vector<Message> const t = h.traces(IGCJ_TRC_ICC_APP2);
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ(1, t[0].level);
    // The two parameters are the sequence number and marker count that IccPayload wrote.
    EXPECT_EQ(1, t[0].p0);
    EXPECT_EQ(1, t[0].p1);
    jpeg_saved_marker_ptr last = h.d.marker_list;
    ASSERT_NE(nullptr, last);
    while (last->next)
        last = last->next;
    EXPECT_EQ(JPEG_APP0 + 2, last->marker);
    // The 14 header bytes plus 3000 profile bytes; equal lengths mean that nothing was cut off on
    // saving.
    EXPECT_EQ(3014u, last->data_length);
    EXPECT_EQ(3014u, last->original_length);
    EXPECT_EQ(payload, std::string(reinterpret_cast<char const*>(last->data), last->data_length));
    // The width comes from the frame header behind the inserted segment, so it is right only if
    // parsing resumed at the correct byte.
    EXPECT_EQ(48u, h.d.image_width);
}

TEST_F(JpegMarkers, OtherApp2MarkersAreTracedAndSkipped)
{
    std::string const base = Cjpeg(dir_, "");
    {
        // Five bytes are too few to hold the 14-byte profile header, so this marker fails on its
        // length alone.
        Header h(WithMarkers(base, App2("short")));
        EXPECT_FALSE(h.d.saw_ICC_profile_marker);
        std::vector<Message> const t = h.traces(IGCJ_TRC_UNKNOWN_APP2);
        ASSERT_EQ(1u, t.size());
        EXPECT_EQ(5, t[0].p0);
        EXPECT_EQ(0, h.markers());
        EXPECT_EQ(32u, h.d.image_height);
    }
    {
        // At 20 bytes this is long enough for a profile header and is turned down for its content.
        // The flag and the marker saved before it must survive.
        std::string const other = "NOT_A_PROFILE_AT_ALL";
        Header h(WithMarkers(base, App2(IccPayload(10)) + App2(other)));
        EXPECT_TRUE(h.d.saw_ICC_profile_marker);
        EXPECT_EQ(1, h.markers());
        std::vector<Message> const t = h.traces(IGCJ_TRC_UNKNOWN_APP2);
        ASSERT_EQ(1u, t.size());
        EXPECT_EQ(int(other.size()), t[0].p0);
        EXPECT_EQ(32u, h.d.image_height);
    }
}

TEST_F(JpegMarkers, TruncatedApp2IsAWarningNotACrash)
{
    std::string const base = Cjpeg(dir_, "");
    // Keeps SOI, the marker with its length field, and 100 of the 3014 payload bytes the length
    // promises.
    std::string const cut = WithMarkers(base, App2(IccPayload(3000))).substr(0, 2 + 4 + 100);
    // The memory source's fake EOI ends the stream before any image.
    IgcJpegDecompress d;
    RecordingErr err;
    d.err = Recording(&err, 1);
    IgcJpeg_CreateDecompress(&d);
    IgcJpegSrcMem::Create(Buf(cut).get())->attach(&d);
    try {
        jpeg_read_header(&d, TRUE);
        ADD_FAILURE() << "no exception";
    } catch (IgcEx_LogicError* e) {
        EXPECT_NE(nullptr, std::strstr(e->what(), "JPEG datastream contains no image")) << e->what();
        IgcAdopt(e);
    }
    // Each refill past the end is one premature-end warning.
    EXPECT_GE(err.num_warnings, 1);
    // The failed read has already detached the source, and this test makes no destroy call of its
    // own.
    EXPECT_EQ(nullptr, d.src);
}

TEST_F(JpegMarkers, OneDqtAndOneDhtSegmentAndTheSameImage)
{
    int const w = 64, ht = 40;
    std::string const pnm = Pnm(w, ht, 3);
    std::string const grouped = Compress(pnm, w, ht, true);
    std::string const plain = Compress(pnm, w, ht, false);
    std::vector<Segment> const gs = Segments(grouped);
    ASSERT_EQ(1, CountMarker(gs, 0xDB));
    ASSERT_EQ(1, CountMarker(gs, 0xC4));
    for (Segment const& s : gs) {
        if (s.marker == 0xDB) {
            // Two length bytes and two tables of 1 + 64 bytes: 2 + 2 * 65 = 132. The second
            // table's number therefore sits 65 bytes after the first.
            EXPECT_EQ(132, s.length);
            EXPECT_EQ(0x00, static_cast<unsigned char>(grouped[s.at + 2]));
            EXPECT_EQ(0x01, static_cast<unsigned char>(grouped[s.at + 2 + 65]));
        }
        if (s.marker == 0xC4) {
            // Two length bytes, four 17-byte table heads, and the symbols of the standard tables,
            // 12 for each DC and 162 for each AC: 2 + 68 + 24 + 324 = 418.
            EXPECT_EQ(418, s.length);
            // Class-and-number bytes in order: DC 0, AC 0, DC 1, AC 1.
            std::vector<int> order;
            size_t p = s.at + 2;
            // The sixteen counts add up to the number of symbols, which gives the distance to the
            // next table: 17 + 12 = 29 bytes for a standard DC table.
            while (p < s.at + size_t(s.length)) {
                order.push_back(static_cast<unsigned char>(grouped[p]));
                int n = 0;
                for (int i = 1; i <= 16; ++i)
                    n += static_cast<unsigned char>(grouped[p + size_t(i)]);
                p += 17 + size_t(n);
            }
            EXPECT_EQ((std::vector<int>{0x00, 0x10, 0x01, 0x11}), order);
        }
    }
    EXPECT_EQ(1, CountMarker(gs, 0xC0));
    // turbo's own segments, for contrast: one per table.
    std::vector<Segment> const ps = Segments(plain);
    EXPECT_EQ(2, CountMarker(ps, 0xDB));
    EXPECT_EQ(4, CountMarker(ps, 0xC4));
    std::vector<Segment> const cs = Segments(Cjpeg(dir_, "-dct int"));
    EXPECT_EQ(2, CountMarker(cs, 0xDB));
    EXPECT_EQ(4, CountMarker(cs, 0xC4));

    WriteAll(path("g.jpg"), grouped);
    WriteAll(path("p.jpg"), plain);
    std::string const dg = IgcFfTestKit::Tool("/usr/bin/djpeg", "-dct int -ppm " + path("g.jpg"));
    std::string const dp = IgcFfTestKit::Tool("/usr/bin/djpeg", "-dct int -ppm " + path("p.jpg"));
    // Without this, two empty results would compare equal and pass.
    EXPECT_FALSE(dg.empty());
    EXPECT_TRUE(dg == dp);
}

TEST_F(JpegMarkers, AbbreviatedDataWritesNoTablesAndStillReportsSixteenBits)
{
    int const w = 32, ht = 16;
    // Quality 5 without the baseline limit: tables above 255.
    auto setup = [](j_compress_ptr c) {
        // Quality 5 scales the standard tables by 5000 / 5 = 1000 percent, so an entry of 99
        // becomes 990. FALSE keeps such values from being clamped to 255.
        jpeg_set_quality(c, 5, FALSE);
        jpeg_suppress_tables(c, TRUE);
    };
    std::string const abbreviated = Compress(Pnm(w, ht, 3), w, ht, true, setup, false);
    std::vector<Segment> const s = Segments(abbreviated);
    EXPECT_EQ(0, CountMarker(s, 0xDB));
    EXPECT_EQ(0, CountMarker(s, 0xC4));
    EXPECT_EQ(1, CountMarker(s, 0xC1));  // extended sequential: 16-bit tables

    jpeg_compress_struct c;
    RecordingErr err;
    c.err = Recording(&err);
    IgcJpeg_CreateCompress(&c);
    IgcSmartPointer<IgcJpegDstMem> dst(new IgcJpegDstMem(IgcBufSpec(0, 8)));
    dst->attach(&c);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 5, FALSE);
    jpeg_suppress_tables(&c, TRUE);
    jpeg_start_compress(&c, FALSE);
    // Taken after the start, which has already written the SOI marker, so any movement from here
    // on comes from the call under test.
    unsigned char* const before = dst->next_output_byte;
    // The result reports 16-bit entries even though all tables count as sent and no byte is
    // written. The frame type depends on it, as the 0xC1 marker above shows.
    EXPECT_EQ(1, emit_all_dqts(&c));
    EXPECT_EQ(before, dst->next_output_byte);
    // No scanline was supplied, and jpeg_finish_compress would raise an error for that; aborting
    // ends the job without one.
    jpeg_abort_compress(&c);
    IgcJpeg_DestroyCompress(&c);
}

TEST_F(JpegMarkers, MissingQuantTableIsTheLibraryError)
{
    jpeg_compress_struct c;
    RecordingErr err;
    c.err = Recording(&err);
    IgcJpeg_CreateCompress(&c);
    IgcSmartPointer<IgcJpegDstMem> dst(new IgcJpegDstMem(IgcBufSpec(0, 8)));
    dst->attach(&c);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    // The defaults fill only tables 0 and 1, so slot 3 is empty. It is selected after the start
    // because the start itself checks the components' tables and would fail first.
    c.comp_info[2].quant_tbl_no = 3;
    try {
        emit_all_dqts(&c);
        ADD_FAILURE() << "no exception";
    } catch (IgcEx_LogicError* e) {
        EXPECT_STREQ("Internal Logic Error: Quantization table 0x03 was not defined", e->what());
        IgcAdopt(e);
    }
    // The error exit destroyed the object and released the destination.
    EXPECT_EQ(1, dst->refCount());
}
