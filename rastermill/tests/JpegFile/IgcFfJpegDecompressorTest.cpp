// The JPEG reader against libjpeg-turbo's tools and ImageMagick: strips,
// reduced decodes, multi-scan restarts, copies, attributes, ICC chunks.

#include "IrsJpegTestKit.h"

#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcIoException.h"
#include "JpegFile/IgcFfJpegDecompressor.h"
#include "Jpeg/IgcFfJpegSourceFile.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

using namespace JpegTestKit;
// The colour bytes of a raster, rows from the top, packed.
using IrsJpegTestKit::Bytes;

namespace {

// Every strip of the reader joined, with the strips' heights.
std::string ReadAll(IgcFfJpegDecompressor& d, std::vector<int>* heights = nullptr)
{
    std::string out;
    for (;;) {
        IrsRas const s = d.readStripRas();
        if (!s.hasBuf())
            break;
        if (heights)
            heights->push_back(int(s.rect().height()));
        out += Bytes(s);
        // The reader's end strip is not enough to stop on. A multi-scan reader starts again after
        // its whole-image strip, so without this test the loop would not end for it. output_height
        // is the reduced height, which is also the scale the strips' rectangles use.
        if (s.rect().mx().y >= int64_t(d.cinfo().output_height))
            break;
    }
    return out;
}

IgcSmartPointer<JpegFakeFile> Fake(std::string const& bytes) { return JpegFakeFile::Make(bytes); }

// A read-only file over bytes whose reads may come from several threads.
class SharedFile : public IgcFfBytesFile {
public:
    explicit SharedFile(std::string b) : IgcFfBytesFile(std::move(b), "shared.jpg", "no asynchronous transfers") {}
    bool isWriteable_() const override { return false; }
    using IgcFfBytesFile::read_;
    void read_(void* buffer, int size, unsigned offset) override
    {
        // Held for the whole base read, so two readers' transfers take turns and cannot mix.
        std::lock_guard<std::mutex> const l(lock_);
        IgcFfBytesFile::read_(buffer, size, offset);
    }
    using IgcFfBytesFile::write_;
    void write_(void const*, int, unsigned) override {}
    void extend_(unsigned) override {}
    using IgcFfBytesFile::append_;
    unsigned append_(void const*, int, int, int) override { return 0; }

private:
    std::mutex lock_;
};
IgcSmartPointer<IgcFileRaw> IgcBufSpecFile(std::string const& bytes)
{
    return IgcSmartPointer<IgcFileRaw>(new SharedFile(bytes));
}

// The caller owns the returned reader. A size of (0, 0) asks for the full image, any other for a
// reduced decode that fits the size. The temporary from Fake lives until the end of the full
// expression, so the file still exists when the second smart pointer takes it.
IgcFfJpegDecompressor* Open(std::string const& stream, IgcXY size = IgcXY(0, 0))
{
    return new IgcFfJpegDecompressor(IgcSmartPointer<IgcFileRaw>(Fake(stream).get()), {}, 0, size);
}

// Runs f and returns the text of the exception it throws as a pointer to Ex or to a class derived
// from it. Any other exception passes through and fails the test, so the template argument is part
// of what is checked.
template <class Ex>
std::string Raised(auto&& f)
{
    try {
        f();
    } catch (Ex* e) {
        // The text is copied before the exception is handed over, because it may go away with its
        // owner.
        std::string const t = e->what();
        IgcAdopt(e);
        return t;
    }
    return "(nothing raised)";
}

}  // namespace

// Runs the command line tools through files in the scratch directory. Each call overwrites the
// files of the one before, but the streams and pixels come back as strings, so earlier results
// stay valid.
class JpegReader : public IgcFfScratch {
protected:
    // cjpeg's stream of a busy PNM of the size.
    std::string Cjpeg(std::string const& options, int w, int h, int comps = 3)
    {
        // The last argument depends on the size alone, so calls with the same size start from the
        // same picture whatever the options.
        WriteAll(path("in.pnm"), Pnm(w, h, comps, unsigned(w + h)));
        IgcFfTestKit::Tool("/usr/bin/cjpeg", options + " -outfile " + path("in.jpg") + " " + path("in.pnm"));
        return IgcFfTestKit::ReadAll(path("in.jpg"));
    }
    std::string Djpeg(std::string const& options, std::string const& stream)
    {
        WriteAll(path("d.jpg"), stream);
        IgcFfTestKit::Tool("/usr/bin/djpeg", options + " -outfile " + path("d.pnm") + " " + path("d.jpg"));
        return PnmPixels(IgcFfTestKit::ReadAll(path("d.pnm")));
    }
};

TEST_F(JpegReader, StripsEqualDjpegWithoutSmoothing)
{
    struct K {
        char const* cjpeg;
        int w, h;
    };
    // 301 x 203 is no multiple of 8 or 16, so the last block column and row are partly filled: 301
    // = 18 * 16 + 13 and 203 = 12 * 16 + 11.
    for (K const k : {K{"-sample 1x1", 301, 203}, K{"-sample 2x1", 301, 203}, K{"-sample 2x2", 301, 203},
                      K{"-grayscale", 301, 203}, K{"-progressive -sample 2x2", 301, 203},
                      K{"-restart 1 -sample 2x2", 97, 61}, K{"-arithmetic", 64, 40}}) {
        SCOPED_TRACE(k.cjpeg);
        std::string const stream = Cjpeg(std::string(k.cjpeg) + " -dct int", k.w, k.h);
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(stream));
        bool const grey = std::strstr(k.cjpeg, "grayscale");
        EXPECT_EQ(grey ? Irs::BW : Irs::RGB, d->pixelType().id());
        EXPECT_EQ(grey ? 8 : 24, d->fileDepth());
        EXPECT_EQ(IgcXY(k.w, k.h), d->dim());
        EXPECT_EQ(IgcFf_Types::FF_Jpeg, d->fileFormat());
        // Arithmetic coding is expected to behave like progressive here: data order 2 and the
        // whole image in one strip.
        bool const multi = std::strstr(k.cjpeg, "progressive") || std::strstr(k.cjpeg, "arithmetic");
        EXPECT_EQ(multi ? 2 : 1, IgcFfJpegDataOrder(d->bag()));
        std::vector<int> heights;
        // The decoder options must match the reader's own choices, replicated chroma and the
        // accurate integer transform, or the bytes would differ slightly. The -dct given to cjpeg
        // above affects the stream alone.
        EXPECT_TRUE(ReadAll(*d, &heights) == Djpeg("-nosmooth -dct int", stream));
        if (multi) {
            EXPECT_EQ(std::vector<int>{k.h}, heights);  // one strip of the whole image
        }
    }
}

TEST_F(JpegReader, StripSequenceAndTheEndOfSingleAndMultiScanStreams)
{
    {
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(Cjpeg("-sample 2x2", 50, 100)));
        // 100 rows at the default strip height give 64 and then 36. After that, every further read
        // returns an empty strip, however often it is asked.
        EXPECT_EQ(64, d->readStripRas().rect().height());
        IrsRas const last = d->readStripRas();
        EXPECT_EQ(IgcRect(IgcXY(0, 64), IgcXY(50, 100)), last.rect());
        EXPECT_FALSE(d->readStripRas().hasBuf());
        EXPECT_FALSE(d->readStripRas().hasBuf());
    }
    {
        std::string const stream = Cjpeg("-progressive", 50, 100);
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(stream));
        std::string const first = Bytes(d->readStripRas());
        IrsRas const again = d->readStripRas();  // restarted
        EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(50, 100)), again.rect());
        EXPECT_TRUE(Bytes(again) == first);
    }
    {
        // A restarted reduced reader keeps its reduction (and its scratch
        // geometry agrees with what it decodes).
        std::string const stream = Cjpeg("-progressive -sample 2x2", 400, 320);
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(stream, IgcXY(100, 100)));
        IrsRas const a = d->readStripRas();
        IrsRas const b = d->readStripRas();
        EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(100, 80)), a.rect());  // a fit of (100, 80): 1/4
        EXPECT_EQ(a.rect(), b.rect());
        EXPECT_DOUBLE_EQ(0.25, b.scale());
        EXPECT_TRUE(Bytes(a) == Bytes(b));
    }
    {
        // A strip height below the raw read's 16 rows still moves on.
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(Cjpeg("-sample 2x2", 30, 40)));
        d->stripSize(10);
        int rows = 0, calls = 0;
        // The bound of 10 calls ends the loop even if the reader stops advancing.
        while (calls < 10) {
            IrsRas const s = d->readStripRas();
            ++calls;
            if (!s.hasBuf())
                break;
            // Each strip has to start where the last one ended, without a gap or overlap. With 2x2
            // sampling a block row is 16 lines, so a request for 10 yields 0 to 16, 16 to 32 and
            // 32 to 40.
            EXPECT_EQ(rows, s.rect().mn().y);
            rows = int(s.rect().mx().y);
        }
        EXPECT_EQ(40, rows);
        EXPECT_EQ(4, calls);  // 16, 16, 8, then the end
    }
    {
        // Any strip height up to INT_MAX asks for the rest of the image.
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(Cjpeg("-sample 2x2", 30, 40)));
        // Adding a row number to this height, or rounding it up to a multiple of 16, would
        // overflow an int. The strip must come out cut to the image's 40 rows.
        d->stripSize(std::numeric_limits<int>::max());
        EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(30, 40)), d->readStripRas().rect());
        EXPECT_FALSE(d->readStripRas().hasBuf());
    }
}

TEST_F(JpegReader, ReducedDecodesPickTheLargestFittingDenominator)
{
    std::string const stream = Cjpeg("-sample 2x2", 1000, 800);
    {
        // 1000 x 800 fitted into 100 x 100 is 100 x 80, a tenth. The largest denominator that does
        // not go below that is 8, which gives 125 x 100.
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(stream, IgcXY(100, 100)));
        EXPECT_EQ(8u, d->cinfo().scale_denom);
        EXPECT_EQ(IgcXY(1000, 800), d->dim());  // the full size
        IrsRas const s = d->readStripRas();
        EXPECT_EQ(125, s.rect().width());
        EXPECT_DOUBLE_EQ(0.125, s.scale());
    }
    {
        // The fit is 300 x 240, a ratio of 3.33. A denominator of 4 would leave 250 columns, too
        // few, so 2 is taken.
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(stream, IgcXY(300, 300)));
        EXPECT_EQ(2u, d->cinfo().scale_denom);
    }
    for (int denom : {2, 4, 8}) {
        std::string const small = Cjpeg("-sample 2x2", 301, 203);
        // The box equals the reduced size as libjpeg rounds it up: 151 x 102 for 2, 76 x 51 for 4
        // and 38 x 26 for 8.
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(small, IgcXY(301 / denom + 1, 203 / denom + 1)));
        ASSERT_EQ(unsigned(denom), d->cinfo().scale_denom);
        // Reduced decodes are compared with the fast transform, unlike full-size ones. It matters
        // at 1/2, where the 2x2 subsampled chroma still goes through the full 8 x 8 transform.
        EXPECT_TRUE(ReadAll(*d) == Djpeg("-scale 1/" + std::to_string(denom) + " -dct fast -nosmooth", small))
            << denom;
    }
}

TEST_F(JpegReader, YcckOpensAsCmykAndComesBackInverted)
{
    WriteAll(path("rgb.ppm"), Pnm(37, 23, 3));
    IgcFfTestKit::ImageMagick(path("rgb.ppm") + " -colorspace CMYK -sampling-factor 2x2 -compress JPEG " +
                              path("c.jpg"));
    std::string const stream = IgcFfTestKit::ReadAll(path("c.jpg"));
    std::unique_ptr<IgcFfJpegDecompressor> d(Open(stream));
    EXPECT_EQ(Irs::CMYK, d->pixelType().id());
    EXPECT_EQ(32, d->fileDepth());
    EXPECT_EQ(IgcFXY(72, 72), d->dpi());  // no density unit, no Photoshop resolution
    EXPECT_EQ(JCS_YCCK, d->cinfo().jpeg_color_space);

    // libjpeg-turbo's own YCCK conversion (to its default CMYK), without
    // smoothing, inverted.
    int comps = 0;
    std::string want = IrsJpegTestKit::TurboDecode(stream, JCS_CMYK, comps);
    ASSERT_EQ(4, comps);
    // Each of the four samples is complemented, so 240 becomes 15.
    for (char& c : want)
        c = char(255 - static_cast<unsigned char>(c));
    EXPECT_TRUE(ReadAll(*d) == want);
}

TEST_F(JpegReader, BlueFirstStripsSwapTheOuterSamples)
{
    std::string const stream = Cjpeg("-sample 1x1", 20, 8);
    // Two readers over the same bytes, so that both first strips cover the same rows and differ
    // just in sample order.
    std::unique_ptr<IgcFfJpegDecompressor> a(Open(stream)), b(Open(stream));
    std::string const plain = Bytes(a->readStripRas());
    IrsRas const swapped = b->readStripRas({}, true);
    // The strip still calls itself RGB although its bytes start with blue. The pixel type does not
    // tell the order; the caller has to remember what it asked for.
    EXPECT_EQ(Irs::RGB, swapped.bufRawConst()->pixelType().id());
    std::string const s = Bytes(swapped);
    // The loop indexes both strings by the size of one, so a mismatch must stop the test here.
    ASSERT_EQ(plain.size(), s.size());
    for (size_t i = 0; i < s.size(); i += 3) {
        EXPECT_EQ(plain[i], s[i + 2]);
        EXPECT_EQ(plain[i + 1], s[i + 1]);
    }
}

TEST_F(JpegReader, ResolutionFromTheDensityFields)
{
    std::string stream = Cjpeg("", 16, 16);
    // The offsets patched below hold only if the JFIF segment comes directly after the two SOI
    // bytes: unit at 13, horizontal density at 14 and vertical at 16, both high byte first. 300 is
    // stored as 1, 44.
    ASSERT_EQ(0, stream.compare(6, 5, std::string("JFIF\0", 5)));
    auto withDensity = [&](int unit, int x, int y) {
        std::string s = stream;
        s[13] = char(unit);
        s[14] = char(x >> 8), s[15] = char(x);
        s[16] = char(y >> 8), s[17] = char(y);
        return s;
    };
    struct K {
        int unit, x, y;
        IgcFXY dpi;
    };
    // Dots per cm: 118 and 100 are 299.72 and 254 dots per inch.
    for (K const k : {K{1, 300, 150, IgcFXY(300, 150)}, K{2, 118, 100, IgcFXY(299.72, 254)},
                      K{0, 1, 1, IgcFXY(0, 0)}}) {
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(withDensity(k.unit, k.x, k.y)));
        EXPECT_NEAR(k.dpi.x, d->dpi().x, 1e-9) << k.unit;
        EXPECT_NEAR(k.dpi.y, d->dpi().y, 1e-9) << k.unit;
    }
}

TEST_F(JpegReader, MemoryReaderForcedSpacesAndRawReads)
{
    std::string const stream = Cjpeg("", 16, 16);
    IgcSmartPointer<IgcBufBase> const buf = Buf(stream);
    // The refusal comes from the constructor, so no reader exists afterwards. JCS_UNKNOWN for both
    // spaces, as below, leaves the choice to the stream.
    EXPECT_EQ("Unsupported (Jpeg): Jpeg pixel type: YCbCr", Raised<IgcFfEx_JpegUnsupported>([&] {
                  IgcFfJpegDecompressor d(buf, {}, 2, JCS_UNKNOWN, JCS_YCbCr);
              }));
    IgcFfJpegDecompressor d(buf, {}, 0, JCS_UNKNOWN, JCS_UNKNOWN);
    EXPECT_FALSE(d.srcIsFile());
    EXPECT_TRUE(d.file_().isNull());
    EXPECT_FALSE(IgcFfJpeg_IsExif(d.bag()));
    unsigned char four[4];
    d.read_(four, 4, 10);
    EXPECT_EQ(0, std::memcmp(four, stream.data() + 10, 4));
    EXPECT_NE(std::string("(nothing raised)"), Raised<IgcFfEx_JpegReadPastEndOfSource>([&] {
                  // Four bytes from size - 3 reach one byte past the end, the smallest overrun
                  // there is.
                  d.read_(four, 4, unsigned(stream.size() - 3));
              }));
    EXPECT_GT(d.memUsed(), 0);
    // Decoding still starts at the top: neither the raw read nor the failed one moved the
    // decoder's position. djpeg's default transform is the accurate integer one, so no -dct is
    // needed.
    EXPECT_TRUE(Bytes(d.readStripRas()) == Djpeg("-nosmooth", stream));
}

TEST_F(JpegReader, BadStreamsAreRefusedCleanly)
{
    std::string const stream = Cjpeg("", 32, 32);
    // A cut file: the file layer's end of file.
    EXPECT_NE(std::string("(nothing raised)"), Raised<IgcIoEx_Unexpected_EndOfFile>([&] {
                  // Opening and reading share one lambda, because the end of the data may be met
                  // in either.
                  std::unique_ptr<IgcFfJpegDecompressor> d(Open(stream.substr(0, stream.size() / 2)));
                  while (d->readStripRas().hasBuf()) {
                  }
              }));
    // Not JPEG at all.
    EXPECT_NE(std::string::npos, Raised<IgcFfEx_JpegInternal>([&] {
                                     std::unique_ptr<IgcFfJpegDecompressor> d(Open(std::string(200, 'x')));
                                 }).find("Jpeg Internal Error: "));
    // 12-bit precision in the frame header.
    std::string twelve = stream;
    // FF C0 starts the baseline frame header. Two marker bytes and two length bytes come before
    // the precision, hence the offset of 4.
    size_t const sof = twelve.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, sof);
    twelve[sof + 4] = 12;
    EXPECT_NE(std::string("(nothing raised)"), Raised<IgcFfEx_JpegUnsupported>([&] {
                  std::unique_ptr<IgcFfJpegDecompressor> d(Open(twelve));
              }));
}

TEST_F(JpegReader, IccChunksJoinInSequenceOrder)
{
    std::string const base = Cjpeg("", 16, 16);
    // Builds one APP2 segment. The length counts its own two bytes but not the marker: for "ab" it
    // is 12 + 1 + 1 + 2 + 2 = 18. The explicit 12 keeps the identifier's closing zero.
    auto chunk = [](int seq, int count, std::string const& data) {
        std::string payload = std::string("ICC_PROFILE\0", 12) + char(seq) + char(count) + data;
        size_t const len = payload.size() + 2;
        return std::string("\xFF\xE2", 2) + char(len >> 8) + char(len & 0xFF) + payload;
    };
    auto with = [&](std::string const& markers) { return base.substr(0, 2) + markers + base.substr(2); };
    struct K {
        std::string markers;
        std::string profile;  // empty: none
    };
    // Sequence numbers start at 1. A damaged set gives no profile at all, not a partial one, and
    // the image itself still opens.
    K const cases[] = {
        {chunk(1, 3, "ab") + chunk(2, 3, "cd") + chunk(3, 3, "e"), "abcde"},
        {chunk(3, 3, "e") + chunk(1, 3, "ab") + chunk(2, 3, "cd"), "abcde"},
        {chunk(1, 2, "ab") + chunk(1, 2, "cd"), ""},   // repeated number
        {chunk(1, 2, "ab") + chunk(2, 3, "cd"), ""},   // the count changes
        {chunk(0, 1, "ab"), ""},                       // chunk 0
        {chunk(1, 3, "ab") + chunk(3, 3, "cd"), ""},   // chunk 2 missing
        {chunk(1, 1, ""), ""},                         // nothing in it
    };
    for (K const& k : cases) {
        std::unique_ptr<IgcFfJpegDecompressor> d(Open(with(k.markers)));
        IgcSmartPointer<IgcBufBase> const p = IgcFf_IccProfile(d->bag());
        if (k.profile.empty()) {
            EXPECT_TRUE(p.isNull());
            continue;
        }
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(k.profile, std::string(reinterpret_cast<char const*>(p->bufConst()), size_t(p->bytes())));
    }
}

TEST_F(JpegReader, LargeProfileWrittenByExiftoolComesBackByteExact)
{
    // A profile of 431,756 bytes with a valid header: seven APP2 segments.
    std::string profile(431756, '\0');
    uint32_t v = 1;
    // A generator with a fixed start gives the same bytes on every run. The top byte is used
    // because the low bits of such a generator repeat quickly.
    for (char& c : profile)
        c = char((v = v * 1103515245u + 12345u) >> 24);
    auto put = [&](size_t at, std::string const& s) { profile.replace(at, s.size(), s); };
    // The header's size field, high byte first: 0x0006968C is 431,756. The explicit length is
    // needed because the text starts with a zero byte.
    put(0, std::string("\x00\x06\x96\x8C", 4));
    put(4, "none");
    put(8, std::string("\x02\x10\x00\x00", 4));
    put(12, "mntr");
    put(16, "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    // The tag count follows the 128-byte header; zero declares an empty tag table.
    put(128, std::string(4, '\0'));
    WriteAll(path("p.icc"), profile);
    WriteAll(path("in.pnm"), Pnm(16, 16, 3));
    IgcFfTestKit::Tool("/usr/bin/cjpeg", "-outfile " + path("i.jpg") + " " + path("in.pnm"));
    // The quotes keep a shell from taking the < as a redirection; exiftool reads it as an
    // instruction to load the tag from the file.
    IgcFfTestKit::Tool("/usr/bin/exiftool", "-q -overwrite_original \"-ICC_Profile<=" + path("p.icc") + "\" " +
                                                path("i.jpg"));
    std::unique_ptr<IgcFfJpegDecompressor> d(Open(IgcFfTestKit::ReadAll(path("i.jpg"))));
    IgcSmartPointer<IgcBufBase> const p = IgcFf_IccProfile(d->bag());
    ASSERT_FALSE(p.isNull());
    EXPECT_TRUE(profile == std::string(reinterpret_cast<char const*>(p->bufConst()), size_t(p->bytes())));
}

TEST_F(JpegReader, CopiesContinueOnTheirOwn)
{
    std::string const stream = Cjpeg("-sample 2x2", 120, 200);
    std::string const want = Djpeg("-nosmooth -dct int", stream);
    // One full strip: 120 pixels of 3 bytes in 64 rows, 23,040 bytes.
    size_t const stripBytes = 120 * 64 * 3;
    {
        IgcSmartPointer<JpegFakeFile> const file = Fake(stream);
        IgcFfJpegDecompressor d(IgcSmartPointer<IgcFileRaw>(file.get()), {}, 0, IgcXY(0, 0));
        std::string const first = Bytes(d.readStripRas());
        // The end of the source's last refill (the open also searched the
        // whole file for Photoshop resources).
        auto const* src = dynamic_cast<IgcFfJpegSourceFile const*>(IgcJpegSrc::Of(d.cinfo().src));
        ASSERT_NE(nullptr, src);
        unsigned const end = unsigned(src->position());
        // The copy restarts at the first byte the reader had not consumed
        // (with a buffer of its own): nothing before it is read again.
        unsigned const consumed = end - unsigned(d.cinfo().src->bytes_in_buffer);
        size_t const readsBefore = file->reads.size();
        IgcFfJpegDecompressor copy(d);
        EXPECT_EQ(Irs::RGB, copy.pixelType().id());  // seen through the bag's parent
        std::string const fromCopy = Bytes(copy.readStripRas());
        // The copy reads first and the original second, yet both return the second strip, so
        // neither moves the other's position.
        EXPECT_TRUE(fromCopy == Bytes(d.readStripRas()));
        EXPECT_TRUE(first + fromCopy == want.substr(0, 2 * stripBytes));
        // Makes the index on the next line valid; without a new read there would be no entry
        // there.
        ASSERT_LT(readsBefore, file->reads.size());
        EXPECT_EQ(consumed, file->reads[readsBefore].offset);
        // This range also holds the original's reads for its second strip, which have to meet the
        // same bound.
        for (size_t i = readsBefore; i < file->reads.size(); ++i)
            EXPECT_GE(file->reads[i].offset, consumed) << i;
    }
    {
        // Both decode at once on two threads.
        IgcFfJpegDecompressor d(IgcBufSpecFile(stream), {}, 0, IgcXY(0, 0));
        std::string const first = Bytes(d.readStripRas());
        IgcFfJpegDecompressor copy(d);
        std::string a, b;
        auto rest = [](IgcFfJpegDecompressor& r) {
            std::string s;
            // The first strip took 64 of the 200 rows, so three more reads of 64, 64 and 8 finish
            // the image.
            for (int i = 0; i < 3; ++i)
                s += Bytes(r.readStripRas());
            return s;
        };
        // Each thread uses its own reader and its own string; the file is what they share. The
        // strings are compared after the join.
        std::thread t([&] { a = rest(copy); });
        b = rest(d);
        t.join();
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(first + a == want);
    }
    // A multi-scan reader cannot be copied, and stays usable.
    std::string const progressive = Cjpeg("-progressive", 40, 30);
    std::unique_ptr<IgcFfJpegDecompressor> p(Open(progressive));
    EXPECT_EQ("Jpeg Internal Error: Not implemented yet",
              Raised<IgcFfEx_JpegInternal>([&] { IgcFfJpegDecompressor c(*p); }));
    // The refused copy left the original at its start: its first strip is still the whole picture.
    EXPECT_TRUE(Bytes(p->readStripRas()) == Djpeg("-nosmooth", progressive));
}
