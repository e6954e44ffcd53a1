// Decompressor cloning: after the header and between raw row groups.

#include "JpegTestKit.h"

#include "Jpeg/IgcFfJpegSourceFile.h"

#include <cstdlib>
#include <thread>

using namespace JpegTestKit;

namespace {

// Holds the sample planes of one row group and the row pointers through which jpeg_read_raw_data
// fills them. comp points into rows and rows into planes, so a copy would still write to the first
// object's buffers; each decompressor gets a Raw of its own.
struct Raw {
    std::vector<std::vector<JSAMPLE>> planes;
    std::vector<std::vector<JSAMPROW>> rows;
    JSAMPARRAY comp[MAX_COMPONENTS];
    JDIMENSION group = 0;
    // Needs a started decompressor, since starting settles the scaled DCT sizes that the buffers
    // are measured by.
    explicit Raw(j_decompress_ptr d) : planes(size_t(d->num_components)), rows(size_t(d->num_components))
    {
        for (int c = 0; c < d->num_components; ++c) {
            jpeg_component_info const& ci = d->comp_info[c];
            // The block count is rounded up, so a plane may be wider than its component. At 301
            // pixels with 2x2 sampling, luma has 38 blocks or 304 samples a row, and chroma 19
            // blocks or 152.
            size_t const w = size_t(ci.width_in_blocks) * size_t(ci.DCT_scaled_size);
            size_t const h = size_t(ci.v_samp_factor) * size_t(ci.DCT_scaled_size);
            planes[size_t(c)].assign(w * h, 0);
            for (size_t r = 0; r < h; ++r)
                rows[size_t(c)].push_back(planes[size_t(c)].data() + r * w);
            comp[c] = rows[size_t(c)].data();
        }
        // Output rows per group: 2 * 8 = 16 for 2x2 sampling at full size, but 2 * 1 = 2 at 1/8.
        group = JDIMENSION(d->max_v_samp_factor * d->min_DCT_scaled_size);
    }
    // One row group, expanded; appended to px.
    bool next(j_decompress_ptr d, std::string& px)
    {
        // The scanline counter advances by whole groups and can pass the height: 203 rows in
        // groups of 16 end at 208. A test for equality would miss the end.
        if (d->output_scanline >= d->output_height)
            return false;
        jpeg_read_raw_data(d, comp, group);
        int const n = IgcJpeg_RawOutComponents(d);
        size_t const stride = size_t(d->output_width) * size_t(n);
        std::string g(stride * group, '\0');
        std::vector<JSAMPROW> out;
        for (JDIMENSION r = 0; r < group; ++r)
            out.push_back(reinterpret_cast<JSAMPROW>(g.data()) + r * stride);
        // The last group may be only partly image. Of 203 rows, twelve groups of 16 cover 192 and
        // the last adds 11, so just the rows reported here are appended.
        JDIMENSION const got = jpeg_upsample_raw_data(d, out.data(), group, comp);
        px.append(g.data(), stride * got);
        return true;
    }
};

// Reading the header fills in default parameters, so these are set after it and before the start.
// Plain upsampling and the integer DCT match the -nosmooth and -dct int that Djpeg passes, which
// is what makes an exact pixel comparison possible.
void Open(IgcJpegDecompress& d, RecordingErr& err, std::string const& stream)
{
    ReadHeader(d, err, stream);
    d.raw_data_out = TRUE;
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_ISLOW;
}

// Leaves in.jpg in the directory for Djpeg, so the reference must be taken before the next call
// overwrites it. The default size is no multiple of 8 or 16, which gives partial blocks at the
// right and bottom edges.
std::string Make(std::string const& dir, std::string const& args, int w = 301, int h = 203)
{
    WriteAll(dir + "/in.ppm", Pnm(w, h, 3, 7));
    IgcFfTestKit::Tool("/usr/bin/cjpeg", args + " -dct int -outfile " + dir + "/in.jpg " + dir + "/in.ppm");
    return IgcFfTestKit::ReadAll(dir + "/in.jpg");
}

std::string Djpeg(std::string const& dir) { return PnmPixels(IgcFfTestKit::Tool("/usr/bin/djpeg", "-nosmooth -dct int " + dir + "/in.jpg")); }

}  // namespace

class JpegClone : public IgcFfScratch {};

TEST_F(JpegClone, CloneBetweenRowGroupsContinuesLikeItsSource)
{
    // The restart options put restart markers once per MCU row and once per three MCUs, so a clone
    // is also taken with a restart interval in force.
    for (char const* args : {"-sample 2x2", "-sample 2x1 -restart 1", "-sample 1x1 -restart 3B", "-grayscale"}) {
        std::string const stream = Make(dir_, args);
        std::string const ref = Djpeg(dir_);
        IgcJpegDecompress d;
        RecordingErr err;
        Open(d, err, stream);
        IgcJpeg_StartDecompress(&d);
        Raw raw(&d);
        std::string head;
        // Three groups are 48 rows with 2x2 sampling and 24 with the others, well inside the
        // 203-row image.
        for (int i = 0; i < 3; ++i)
            raw.next(&d, head);
        IgcJpegDecompress c;
        jpeg_clone_decompress(&d, &c);
        std::string a = head, b = head;
        Raw rawC(&c);
        // The source runs to its end before the clone reads on. A clone that shared the source's
        // read position or buffers would find them changed by now.
        while (raw.next(&d, a)) {
        }
        while (rawC.next(&c, b)) {
        }
        EXPECT_TRUE(a == b) << args;
        // Stops here on a size mismatch, which would mean missing or surplus rows rather than
        // wrong sample values.
        ASSERT_EQ(ref.size(), a.size()) << args;
        EXPECT_TRUE(ref == a) << args << ": our decoder against djpeg";
        IgcJpeg_DestroyDecompress(&c);
        IgcJpeg_DestroyDecompress(&d);
        // Gathers the warning codes (negative levels) so that a failure shows which ones were
        // raised, not just how many.
        std::string codes;
        for (Message const& m : err.messages)
            if (m.level < 0)
                codes += std::to_string(m.code) + " ";
        EXPECT_EQ(0, err.num_warnings) << args << ": " << codes;
    }
}

TEST_F(JpegClone, CloneAfterTheHeaderDecodesTheWholeImage)
{
    for (char const* args : {"-sample 2x2", "-progressive", "-arithmetic"}) {
        std::string const stream = Make(dir_, args, 64, 48);
        std::string const ref = Djpeg(dir_);
        IgcJpegDecompress d;
        RecordingErr err;
        Open(d, err, stream);
        IgcJpegDecompress c;
        // The parameters set by Open are not repeated for the clone, so equal output also depends
        // on the clone having taken them over.
        jpeg_clone_decompress(&d, &c);
        std::string px[2];
        IgcJpegDecompress* const objs[2] = {&d, &c};
        for (int k = 0; k < 2; ++k) {
            IgcJpegDecompress* o = objs[k];
            // Raw mode is turned off again because this test uses the ordinary scanline path,
            // which delivers converted pixels. It must happen before the start.
            o->raw_data_out = FALSE;
            jpeg_start_decompress(o);
            size_t const stride = size_t(o->output_width) * size_t(o->output_components);
            px[k].assign(stride * o->output_height, '\0');
            // jpeg_read_scanlines advances output_scanline itself, so the row pointer is worked
            // out afresh from it each time.
            while (o->output_scanline < o->output_height) {
                JSAMPROW row = reinterpret_cast<JSAMPROW>(px[k].data()) + o->output_scanline * stride;
                jpeg_read_scanlines(o, &row, 1);
            }
        }
        EXPECT_TRUE(px[0] == px[1]) << args;
        EXPECT_TRUE(ref == px[0]) << args;
        IgcJpeg_DestroyDecompress(&c);
        IgcJpeg_DestroyDecompress(&d);
    }
}

TEST_F(JpegClone, ProgressiveOrArithmeticStartedDecompressorsAreRefused)
{
    // The same two kinds can be cloned straight after the header, as the preceding test does; here
    // the start comes first, and that makes the difference.
    for (char const* args : {"-progressive", "-arithmetic"}) {
        std::string const stream = Make(dir_, args, 32, 32);
        IgcJpegDecompress d;
        RecordingErr err;
        Open(d, err, stream);
        IgcJpeg_StartDecompress(&d);
        IgcJpegDecompress c;
        // The clone is destroyed only if the call unexpectedly returns. After the expected
        // exception the source alone is destroyed, and it must still be fit for that.
        try {
            jpeg_clone_decompress(&d, &c);
            ADD_FAILURE() << "no exception";
            IgcJpeg_DestroyDecompress(&c);
        } catch (IgcEx_LogicError* e) {
            EXPECT_STREQ("Internal Logic Error: Not implemented yet", e->what()) << args;
            IgcAdopt(e);
        }
        IgcJpeg_DestroyDecompress(&d);
    }
}

TEST_F(JpegClone, TheCloneReadsNoByteAgain)
{
    std::string const stream = Make(dir_, "-sample 2x2", 640, 480);
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(stream);
    IgcJpegDecompress d;
    RecordingErr err;
    d.err = Recording(&err);
    IgcJpeg_CreateDecompress(&d);
    IgcSmartPointer<IgcFfJpegSourceFile> src(new IgcFfJpegSourceFile(f, 0, 4096));
    src->attach(&d);
    jpeg_read_header(&d, TRUE);
    d.raw_data_out = TRUE;
    d.dct_method = JDCT_ISLOW;
    IgcJpeg_StartDecompress(&d);
    Raw raw(&d);
    std::string a;
    for (int i = 0; i < 10; ++i)
        raw.next(&d, a);
    // File offset of the first byte the decoder has not used: what was read from the file less
    // what still waits in the buffer. With position 8192 and 1000 bytes waiting it is 7192.
    unsigned const consumed = unsigned(src->position()) - unsigned(src->bytes_in_buffer);
    // Reads from this index on belong to the clone, because the source stays idle until they have
    // been checked.
    size_t const before = f->reads.size();
    IgcJpegDecompress c;
    jpeg_clone_decompress(&d, &c);
    std::string b = a;
    Raw rawC(&c);
    while (rawC.next(&c, b)) {
    }
    // Must hold before the next line may index the list; a clone that made no read of its own
    // would leave nothing there.
    ASSERT_GT(f->reads.size(), before);
    EXPECT_EQ(consumed, f->reads[before].offset);
    // Each later read has to begin where the one before it ended, so the clone neither skips nor
    // repeats a byte.
    for (size_t i = before + 1; i < f->reads.size(); ++i)
        EXPECT_EQ(f->reads[i - 1].offset + unsigned(f->reads[i - 1].size), f->reads[i].offset);
    // Only now does the source go on. Run earlier, its reads would mix with the clone's in the
    // list and break the offset checks.
    while (raw.next(&d, a)) {
    }
    EXPECT_TRUE(a == b);
    IgcJpeg_DestroyDecompress(&c);
    IgcJpeg_DestroyDecompress(&d);
    // Only the test's own reference is left, so destroying the two decompressors has released
    // every other hold on the source manager.
    EXPECT_EQ(1, src->refCount());
}

TEST_F(JpegClone, CloneAndSourceDecodeOnTwoThreads)
{
    std::string const stream = Make(dir_, "-sample 2x2", 512, 384);
    IgcJpegDecompress d;
    RecordingErr err;
    Open(d, err, stream);
    IgcJpeg_StartDecompress(&d);
    Raw raw(&d);
    std::string head;
    raw.next(&d, head);
    // The clones get error managers of their own: nothing but read-only
    // data is shared between the threads.
    RecordingErr errC;
    IgcJpegDecompress c;
    jpeg_clone_decompress(&d, &c);
    // Replaced before the thread starts, so that the two decoders never record messages into the
    // same object.
    c.err = Recording(&errC);
    std::string a = head, b = head;
    std::thread t([&] {
        Raw r(&c);
        while (r.next(&c, b)) {
        }
    });
    while (raw.next(&d, a)) {
    }
    // The thread writes b, and c is still in use there, so both the comparison and the destruction
    // wait for it to end.
    t.join();
    EXPECT_TRUE(a == b);
    IgcJpeg_DestroyDecompress(&c);
    IgcJpeg_DestroyDecompress(&d);
}

TEST_F(JpegClone, ClonesAreDestroyedInAnyOrder)
{
    std::string const stream = Make(dir_, "-sample 2x1", 100, 70);
    IgcJpegDecompress d;
    RecordingErr err;
    Open(d, err, stream);
    IgcJpeg_StartDecompress(&d);
    Raw raw(&d);
    std::string px;
    raw.next(&d, px);
    // All three clones stand after the first row group: d is not advanced again, and c1 is cloned
    // before it decodes anything. That is why p2 and p3 can both begin with px and must end equal.
    IgcJpegDecompress c1, c2, c3;
    jpeg_clone_decompress(&d, &c1);
    jpeg_clone_decompress(&c1, &c2);
    // c2 was made from c1 and has to decode without it, so it may not refer to anything c1 owned.
    IgcJpeg_DestroyDecompress(&c1);
    jpeg_clone_decompress(&d, &c3);
    std::string p2 = px, p3 = px;
    Raw r2(&c2), r3(&c3);
    while (r2.next(&c2, p2)) {
    }
    while (r3.next(&c3, p3)) {
    }
    EXPECT_TRUE(p2 == p3);
    IgcJpeg_DestroyDecompress(&c3);
    IgcJpeg_DestroyDecompress(&c2);
    IgcJpeg_DestroyDecompress(&d);
}

// ---- Our entropy decoder against turbo's on the same raw path

namespace {

// What one decoding run shows to the outside. The defaulted comparison covers all four members, so
// equal pixels with different warnings count as a difference.
struct Outcome {
    std::string px;
    std::string error;  // empty: none
    int hitMarker = 0;  // "premature end of data segment" warnings
    int jpegEof = 0;    // the memory source's "premature end of JPEG file"
    bool operator==(Outcome const&) const = default;
};

// Decodes the whole stream in raw mode with turbo's modules or with ours,
// reduced by 1/denom; `cloneAt` >= 0 continues on a clone made after that
// many row groups.
Outcome RawOutcome(std::string const& stream, bool ours, int cloneAt = -1, unsigned denom = 1)
{
    Outcome o;
    IgcJpegDecompress d, c;
    RecordingErr err;
    bool cloned = false;
    try {
        Open(d, err, stream);
        d.scale_denom = denom;
        if (ours)
            IgcJpeg_StartDecompress(&d);
        else
            jpeg_start_decompress(&d);
        Raw raw(&d);
        IgcJpegDecompress* o2 = &d;
        Raw* r = &raw;
        std::unique_ptr<Raw> rawC;
        // cloneAt 2 switches after the groups g = 0 and g = 1. From then on o2 and r name the
        // clone and its buffers while d stays where it was. With -1 the condition is never met,
        // and a stream that ends or fails earlier is not cloned at all.
        for (int g = 0; r->next(o2, o.px); ++g)
            if (g + 1 == cloneAt) {
                jpeg_clone_decompress(&d, &c);
                cloned = true;
                rawC = std::make_unique<Raw>(&c);
                o2 = &c;
                r = rawC.get();
            }
    } catch (IgcEx_LogicError* e) {
        // Pixels from the groups before the error stay in o.px, so two runs can also be compared
        // on how far they got.
        o.error = e->what();
        IgcAdopt(e);
    }
    for (Message const& m : err.messages)
        o.hitMarker += m.level < 0 && m.code == JWRN_HIT_MARKER, o.jpegEof += m.level < 0 && m.code == JWRN_JPEG_EOF;
    // c is set up only by a completed clone call; without one there is nothing to destroy.
    if (cloned)
        IgcJpeg_DestroyDecompress(&c);
    IgcJpeg_DestroyDecompress(&d);
    return o;
}

// A fixed seed and wrapping 32-bit arithmetic give the same mutants on every run and platform, so
// a failing mutant number can be reproduced.
struct Lcg {
    uint32_t v;
    uint32_t next() { return v = v * 1664525u + 1013904223u; }
    // The low bits of such a generator repeat after short periods, so eight are dropped before the
    // remainder is taken. n must not be zero; the result is 0 to n - 1.
    uint32_t below(uint32_t n) { return (next() >> 8) % n; }
};

}  // namespace

TEST_F(JpegClone, OurDecoderEqualsTurbosOnCorruptStreams)
{
    // IGC_JPEG_FUZZ sets the mutants per stream for a longer run by hand.
    int const perStream = std::getenv("IGC_JPEG_FUZZ") ? std::atoi(std::getenv("IGC_JPEG_FUZZ")) : 60;
    // One generator serves all four streams, so changing the count per stream also changes the
    // mutants of the later streams.
    Lcg rng{2024};
    for (char const* args : {"-sample 2x2", "-sample 1x1 -restart 1", "-grayscale -restart 2", "-sample 2x1"}) {
        std::string const base = Make(dir_, args, 61, 45);
        // Skips the SOS marker and its length field. The rest of the scan header follows, 10 bytes
        // for three components and 6 for one, and then the entropy-coded data.
        size_t const data = base.find("\xFF\xDA") + 4;
        for (int n = 0; n < perStream; ++n) {
            std::string s = base;
            // The default of 60 gives 15 mutants of each kind per stream. Random bytes may also
            // hit the scan header, while insertions and bit flips start 12 bytes in, behind it.
            switch (n % 4) {
            case 0:  // random bytes
                for (uint32_t k = 1 + rng.below(4); k; --k)
                    s[data + rng.below(uint32_t(s.size() - data))] = char(rng.next() >> 24);
                break;
            case 1:  // markers, restart markers and fill bytes in the data
                for (uint32_t k = 1 + rng.below(3); k; --k) {
                    // The highest position is s.size() - 3, which keeps the two bytes of the end
                    // marker intact. The size is read again in each round because insertions
                    // lengthen the string.
                    size_t const at = data + 12 + rng.below(uint32_t(s.size() - data - 14));
                    static char const* const Ins[] = {"\xFF\xD0", "\xFF\xD5", "\xFF\xFF\xFF\xD9", "\xFF\xFF\x00",
                                                      "\xFF\x01", "\xFF\xC4"};
                    s.insert(at, Ins[rng.below(6)]);
                }
                break;
            case 2:  // cut, with or without an end marker
                // Keeps at least 8 bytes after the length field and always drops at least one from
                // the end.
                s.resize(data + 8 + rng.below(uint32_t(s.size() - data - 8)));
                if (rng.below(2))
                    s += "\xFF\xD9";
                break;
            default:  // flipped bits
                for (uint32_t k = 1 + rng.below(3); k; --k)
                    s[data + 12 + rng.below(uint32_t(s.size() - data - 14))] ^= char(1 << rng.below(8));
                break;
            }
            SCOPED_TRACE(std::string(args) + " mutant " + std::to_string(n));
            Outcome const turbo = RawOutcome(s, false);
            Outcome const ours = RawOutcome(s, true);
            // Failing is allowed on a corrupt stream, but both decoders must then fail with the
            // same text after the same pixels and warnings.
            EXPECT_EQ(turbo.error, ours.error);
            EXPECT_TRUE(turbo.px == ours.px);
            EXPECT_EQ(turbo.hitMarker, ours.hitMarker);
            EXPECT_EQ(turbo.jpegEof, ours.jpegEof);
            // A clone carries the bit buffer, predictors and restart state.
            EXPECT_TRUE(ours.px == RawOutcome(s, true, 2).px);
            // At 1/8 only the DC is used and the AC codes are passed over.
            EXPECT_TRUE(RawOutcome(s, false, -1, 8) == RawOutcome(s, true, -1, 8));
        }
    }
}

namespace {

// A grey baseline frame of w x h with quantisation 1, one DC and one AC
// table of a single one-bit code '0' each (for `dcSymbol` and for EOB) and
// the given entropy-coded bytes.
std::string GreyFrame(int w, int h, int dcSymbol, std::string const& data)
{
    // The length field is big-endian and counts its own two bytes but not the marker: a 65-byte
    // quantisation body gives 67.
    auto seg = [](int marker, std::string const& body) {
        size_t const len = body.size() + 2;
        return std::string{char(0xFF), char(marker), char(len >> 8), char(len & 0xFF)} + body;
    };
    // A table body is the class-and-number byte, sixteen counts for code lengths 1 to 16, and then
    // the symbols, here a single one.
    auto table = [](int classAndNumber, int symbol) {
        std::string t(17, '\0');
        t[0] = char(classAndNumber);
        t[1] = 1;  // one code of length 1
        return t + char(symbol);
    };
    // Sample precision, height, width, then one component with id 1, 1x1 sampling and quantisation
    // table 0. Height comes before width in this header.
    std::string const sof{8, char(h >> 8), char(h), char(w >> 8), char(w), 1, 1, 0x11, 0};
    return std::string("\xFF\xD8", 2) + seg(0xDB, std::string(1, '\0') + std::string(64, '\1')) + seg(0xC0, sof) +
           seg(0xC4, table(0x00, dcSymbol)) + seg(0xC4, table(0x10, 0x00)) +
           seg(0xDA, std::string{1, 1, 0, 0, 63, 0}) + data + "\xFF\xD9";
}

}  // namespace

TEST_F(JpegClone, CraftedStreamsDecodeAsTurboDoes)
{
    struct K {
        char const* what;
        std::string stream;
    };
    // In the first stream the zero after 0xFF is the stuffing that makes it a data byte and not a
    // marker. In the second each block takes 17 bits: DC code, 15 zero bits for -32767, and EOB.
    // 65 block rows are needed: 65,536 * 32767 = 2,147,418,112 still fits in an int, while 66,560
    // * 32767 = 2,180,971,520 does not.
    K const cases[] = {
        // 24 blocks of two bits each leave 16 bits in the buffer; then ones,
        // which are no code: the decoder must look past those 16 bits.
        {"no code at the buffer's edge", GreyFrame(8 * 40, 8, 0, std::string(6, '\0') + "\xFF" +
                                                                     std::string(20, '\0'))},
        // 66,560 blocks of DC difference -32767: the predictor's sum runs out
        // of the int range and wraps, as in libjpeg.
        {"DC sum out of range", GreyFrame(8192, 520, 15, std::string(66560 * 17 / 8 + 1, '\0'))},
    };
    for (K const& k : cases) {
        SCOPED_TRACE(k.what);
        Outcome const turbo = RawOutcome(k.stream, false);
        // Makes sure the stream really decodes; otherwise two equal failures would pass as
        // agreement.
        EXPECT_EQ("", turbo.error);
        Outcome const ours = RawOutcome(k.stream, true);
        EXPECT_EQ(turbo.error, ours.error);
        EXPECT_TRUE(turbo.px == ours.px);
    }
}
