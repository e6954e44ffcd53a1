// What the JPEG reader takes from Photoshop resources and EXIF blocks, and
// the thumbnails it offers, over files of cjpeg and exiftool with resource
// segments laid out by the test.

#include "JpegWriteKit.h"

#include "../IgcFf/IgcFfFormatKit.h"
#include "../IgcFf/IgcFfPhotoshopKit.h"
#include "JpegFile/IgcFfJpegDecompressor.h"

#include <functional>
#include <mutex>
#include <thread>

using namespace IgcFfPsKit;
using IgcFfTestKit::ReadAll;
using IgcFfTestKit::Tool;
using IgcFfTestKit::WriteAll;
using IrsJpegTestKit::Bytes;

namespace {

// A closed four-knot path around the image's middle. Coordinates are fixed-point fractions of the
// image, so the default of One / 4 runs from a quarter to three quarters on both axes; the square
// is symmetric, so the order of the axes does not affect its bounds.
std::string SquareBlock(int id, std::string const& name, int32_t at = One / 4)
{
    Fixed const a{at, at}, b{One - at, at}, c{One - at, One - at}, d{at, One - at};
    // The length record announces four knots and has to agree with the number of knot records the
    // loop appends.
    std::string data = FillRecord() + LengthRecord(0, 4);
    // The same point goes in for the anchor and both control points, which makes the edges
    // straight and the bounds exact.
    for (Fixed const& p : {a, b, c, d})
        data += KnotRecord(2, p, p, p);
    return Block(id, name, data);
}

std::string App13(std::string const& resources)
{
    // The explicit length of 14 keeps the terminating zero, which belongs to the identifier.
    // Marker, length and identifier take 2 + 2 + 14 bytes, so the resources start 18 bytes into
    // the segment; SignatureFoundAtAnyOffset counts on that.
    std::string const body = std::string("Photoshop 3.0\0", 14) + resources;
    // A JPEG segment length counts its own two bytes but not the marker. It is 16 bits wide, so
    // the body must stay below 65534 bytes.
    return "\xFF\xED" + Be16(unsigned(body.size() + 2)) + body;
}

// COM segments of exactly `bytes` bytes (at least 4).
std::string Padding(size_t bytes)
{
    std::string out;
    while (bytes > 0) {
        size_t n = std::min<size_t>(bytes, 60000);
        // A rest of one to three bytes could not hold a marker and a length, so this segment gives
        // four bytes back. For 60002 bytes the first segment shrinks to 59996 and the second takes
        // 6.
        if (bytes - n > 0 && bytes - n < 4)
            n -= 4;
        // Of the n bytes, four are marker and length; the length field covers all but the marker,
        // hence n - 2.
        out += "\xFF\xFE" + Be16(unsigned(n - 2)) + std::string(n - 4, 'c');
        bytes -= n;
    }
    return out;
}

// The stream with `insert` placed right after its SOI and APP0.
std::string After0(std::string const& jpeg, std::string const& insert)
{
    // The length field of APP0 sits at offset 4, behind SOI and the marker, and counts from there,
    // so their sum is the segment's end: 20 for a length of 16. The stream must start with SOI and
    // APP0, as cjpeg writes it.
    size_t const app0 = 4 + JpegWriteKit::Be16(jpeg, 4);
    return jpeg.substr(0, app0) + insert + jpeg.substr(app0);
}

// A 28-byte thumbnail header and the JPEG data.
std::string ThumbnailData(int w, int h, std::string const& jpeg)
{
    // Rows of 24-bit pixels are padded to a multiple of four bytes: a width of 5 gives 15 bytes,
    // rounded up to 16.
    int const row = (3 * w + 3) / 4 * 4;
    return Be32(1) + Be32(uint32_t(w)) + Be32(uint32_t(h)) + Be32(uint32_t(row)) + Be32(uint32_t(row * h)) +
           Be32(uint32_t(jpeg.size())) + Be16(24) + Be16(1) + jpeg;
}

// A read-only file over bytes whose reads may come from several threads;
// the 256-byte reads (the format test's) at one offset are counted.
class CountingFile : public IgcFfBytesFile {
public:
    explicit CountingFile(std::string b) : IgcFfBytesFile(std::move(b), "count.jpg", "no asynchronous transfers") {}
    bool isWriteable_() const override { return false; }
    using IgcFfBytesFile::read_;
    void read_(void* buffer, int size, unsigned offset) override
    {
        // Held across the base class's read as well, so concurrent readers take turns on both the
        // counter and the bytes.
        std::lock_guard<std::mutex> const l(lock_);
        if (offset == watched && size == 256)
            ++hits;
        IgcFfBytesFile::read_(buffer, size, offset);
    }
    using IgcFfBytesFile::write_;
    void write_(void const*, int, unsigned) override {}
    void extend_(unsigned) override {}
    using IgcFfBytesFile::append_;
    unsigned append_(void const*, int, int, int) override { return 0; }

    // Set by the test between opening the reader and starting the threads, so it is not written
    // under the lock. The initial value keeps the reads made while opening out of the count.
    unsigned watched = ~0u;
    // The test reads this without the lock, which is sound once the reading threads are joined.
    int hits = 0;

private:
    std::mutex lock_;
};

class JpegResources : public IrsJpegScratch {
protected:
    // The caller owns the reader. The bytes go through the one scratch file r.jpg, which a later
    // call overwrites, so a test ends one reader before it opens the next.
    IgcFfJpegDecompressor* Open(std::string const& bytes)
    {
        WriteAll(path("r.jpg"), bytes);
        return new IgcFfJpegDecompressor(IgcFfFormatKit::OpenRead(path("r.jpg")), {}, 0, IgcXY(0, 0));
    }
    // cjpeg's stream of a solid colour.
    std::string Solid(int w, int h, unsigned char r, unsigned char g, unsigned char b, std::string const& opts = "")
    {
        // Binary PPM: a text header, then three bytes per pixel. The file names are fixed, but the
        // stream is returned as bytes, so a further call may reuse them.
        std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int i = 0; i < w * h; ++i)
            ppm += std::string{char(r), char(g), char(b)};
        WriteAll(path("s.ppm"), ppm);
        Tool("/usr/bin/cjpeg", opts + " -outfile " + path("s.jpg") + " " + path("s.ppm"));
        return ReadAll(path("s.jpg"));
    }
};

int const kClip = IGC_KEY_ID(IgcKey_ImageClipPath);
int const kFlat = IGC_KEY_ID(IgcKey_ImageClipPathFlatness);

}  // namespace

TEST_F(JpegResources, ClipPathAndFlatnessInRange)
{
    // Flatness is 16.16 fixed point: 0x199A / 65536 is about 0.1 and 0x20000 / 65536 is 2. The
    // smaller one must be dropped without losing the path itself.
    struct Case {
        std::string flatness;
        bool kept;
    } const cases[] = {{Be32(0x199A), false}, {Be32(0x20000), true}};  // 0.1, 2.0
    std::string const jpeg = Cjpeg("-quality 80", 80, 60);
    for (Case const& k : cases) {
        // Resource 2999 names the clipping path and resource 2000 carries the path of that name.
        // The name comes first here, so it refers to a path that follows it.
        std::unique_ptr<IgcFfJpegDecompressor> r(
            Open(After0(jpeg, App13(Block(2999, "", ClipInfo("clip", k.flatness)) + SquareBlock(2000, "clip")))));
        IgcBagItemT_<IgcPath> const* const clip = r->bag()->getAs<IgcPath>(kClip);
        ASSERT_NE(nullptr, clip);
        // A quarter in from every side of the 80 x 60 image.
        EXPECT_EQ(IgcFRect(IgcFXY(20, 15), IgcFXY(60, 45)), clip->value.boundRect());
        IgcBagItemT_<double> const* const f = r->bag()->getAs<double>(kFlat);
        ASSERT_EQ(k.kept, f != nullptr);
        if (f) {
            EXPECT_DOUBLE_EQ(2.0, f->value);
        }
        // The path count covers the one path resource; the record naming it as the clip does not
        // add to it.
        EXPECT_EQ(1, r->bag()->getValue(IGC_KEY_ID(IgcKey_ImagePathCount), 0));
    }
}

TEST_F(JpegResources, NoSignatureNoPathKeys)
{
    std::unique_ptr<IgcFfJpegDecompressor> r(Open(Cjpeg("-quality 80", 80, 60)));
    EXPECT_EQ(nullptr, r->bag()->get(kClip));
    // The key must be absent altogether; a stored count of 0 would fail here.
    EXPECT_EQ(nullptr, r->bag()->get(IGC_KEY_ID(IgcKey_ImagePathCount)));
    EXPECT_FALSE(r->hasPhotoshopThumbnail());
}

// The first signature is found wherever it lies: where a search by blocks
// would miss it (block ends, its own block size, the last partial block).
TEST_F(JpegResources, SignatureFoundAtAnyOffset)
{
    std::string const jpeg = Cjpeg("-quality 80", 80, 60);
    size_t const app0 = 4 + JpegWriteKit::Be16(jpeg, 4);
    std::string const resources = App13(SquareBlock(2000, "p"));
    // The signature is four bytes long, so starting 3, 1 or 2 bytes before a multiple of 1 MiB
    // splits it across that boundary. At 1 MiB - 3, three bytes lie before it and one after.
    for (size_t at : {size_t(198), size_t(297), size_t(1 << 20) - 3, size_t(1 << 20) - 1, size_t(1 << 20) + 17,
                      size_t(2 << 20) - 2}) {
        SCOPED_TRACE(at);
        // The signature lies 18 bytes into the segment.
        std::string const bytes = After0(jpeg, Padding(at - 18 - app0) + resources);
        // Checks the padding arithmetic, and that no earlier signature in the stream could satisfy
        // the test instead.
        ASSERT_EQ(at, bytes.find("8BIM"));
        std::unique_ptr<IgcFfJpegDecompressor> r(Open(bytes));
        EXPECT_NE(nullptr, r->bag()->get(IGC_KEY_ID(IgcKey_ImageEmbeddedPath1)));
    }
    // Behind the end of the image, in the file's last bytes.
    std::unique_ptr<IgcFfJpegDecompressor> r(Open(jpeg + SquareBlock(2000, "tail")));
    // This block stands bare after the image, with no APP13 segment around it, so walking the
    // segments would not reach it.
    EXPECT_NE(nullptr, r->bag()->get(IGC_KEY_ID(IgcKey_ImageEmbeddedPath1)));
}

TEST_F(JpegResources, CmykResolutionFromPhotoshopResources)
{
    using namespace JpegWriteKit;
    for (bool withDpi : {true, false}) {
        IgcSmartPointer<IgcBag> b = Bag(40, 24, Irs::CMYK);
        if (withDpi)
            Dpi(b, 300, 300);
        {
            // The inner scope destroys the compressor before the file is read back.
            IgcFfJpegCompressor c(IgcFfFormatKit::OpenWrite(path("c.jpg")), b);
            WriteImage(c, Image(Irs::CMYK, 40, 24));
        }
        std::string const s = ReadAll(path("c.jpg"));
        // With no JFIF segment there is no density in APP0, so the resolution below has to come
        // from the Photoshop resources.
        ASSERT_EQ(0, IrsJpegTestKit::Count(Markers(s), 0xE0));
        std::unique_ptr<IgcFfJpegDecompressor> r(Open(s));
        // Without a resolution in the bag the file reads back as 72 x 72.
        EXPECT_EQ(withDpi ? IgcFXY(300, 300) : IgcFXY(72, 72), r->dpi());
    }
}

TEST_F(JpegResources, ReducedDecodeSizes)
{
    std::unique_ptr<IgcFfJpegDecompressor> r(Open(Solid(3000, 2000, 10, 20, 30, "-quality 50")));
    // An eighth of 3000 x 2000, which still covers the box asked for.
    EXPECT_EQ(IgcXY(375, 250), r->thumbnailSize(IgcXY(100, 100)));
    // (0, 0) means there is no thumbnail to offer: even half size, 1500 x 1000, falls short of
    // this box.
    EXPECT_EQ(IgcXY(0, 0), r->thumbnailSize(IgcXY(2000, 2000)));
    IrsRas const t = r->thumbnailRas(IgcXY(100, 100), {});
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(375, 250)), t.rect());
    EXPECT_DOUBLE_EQ(0.125, t.scale());
}

TEST_F(JpegResources, PhotoshopThumbnailsInTheirChannelOrder)
{
    // Ten times the thumbnail on both sides, so the scale is exactly 0.1. The image is green, so a
    // raster reduced from it could not pass for the red thumbnail.
    std::string const image = Solid(1600, 1070, 0, 200, 0, "-quality 50");
    struct Case {
        int id;
        // Resource 1033 holds its channels in blue, green, red order, so red is stored there as
        // blue; 1036 holds plain RGB.
        unsigned char r, b;  // what the thumbnail's JPEG stores
    } const cases[] = {{1033, 0, 255}, {1036, 255, 0}};
    for (Case const& k : cases) {
        SCOPED_TRACE(k.id);
        std::string const thumb = Solid(160, 107, k.r, 0, k.b, "-quality 95");
        std::unique_ptr<IgcFfJpegDecompressor> r(
            Open(After0(image, App13(Block(k.id, "", ThumbnailData(160, 107, thumb))))));
        ASSERT_TRUE(r->hasPhotoshopThumbnail());
        EXPECT_EQ(IgcXY(160, 107), r->photoshopThumbnailSize());
        // The embedded thumbnail is preferred to a reduced decode, which at an eighth would be
        // about 200 x 134.
        EXPECT_EQ(IgcXY(160, 107), r->thumbnailSize(IgcXY(100, 100)));
        IrsRas const t = r->thumbnailRas(IgcXY(100, 100), {});
        EXPECT_DOUBLE_EQ(0.1, t.scale());
        std::string const px = Bytes(t);
        ASSERT_EQ(size_t(160 * 107 * 3), px.size());
        // Red whichever way it was stored.
        EXPECT_NEAR(255, static_cast<unsigned char>(px[0]), 3);
        EXPECT_NEAR(0, static_cast<unsigned char>(px[2]), 3);
    }
}

TEST_F(JpegResources, ThumbnailMeasuredOnceByTwoThreads)
{
    std::string const thumb = Solid(160, 107, 255, 0, 0);
    std::string const bytes =
        After0(Solid(1600, 1070, 0, 200, 0, "-quality 50"), App13(Block(1036, "", ThumbnailData(160, 107, thumb))));
    IgcSmartPointer<CountingFile> f(new CountingFile(bytes));
    IgcFfJpegDecompressor r(IgcSmartPointer<IgcFileRaw>(f.get()), {}, 0, IgcXY(0, 0));
    ASSERT_TRUE(r.hasPhotoshopThumbnail());
    // The offset of the embedded JPEG's first byte. It is set after opening, so what counts is the
    // reads caused by the two size queries.
    f->watched = unsigned(bytes.find(thumb));
    IgcXY a, b;
    std::thread one([&] { a = r.photoshopThumbnailSize(); });
    std::thread two([&] { b = r.photoshopThumbnailSize(); });
    one.join();
    two.join();
    EXPECT_EQ(IgcXY(160, 107), a);
    EXPECT_EQ(IgcXY(160, 107), b);
    // One temporary reader: its format test reads the thumbnail's first bytes.
    EXPECT_EQ(1, f->hits);
}

TEST_F(JpegResources, ExifMetadataAndThumbnailOfACameraFile)
{
    std::string const t = path("t.jpg");
    WriteAll(t, Solid(160, 120, 255, 0, 0));
    // Blue image, red thumbnail: a red first pixel shows which of the two was decoded.
    WriteAll(path("x.jpg"), Solid(640, 480, 0, 0, 200));
    // Dropping the JFIF segment first lets the EXIF block follow SOI directly; the next test
    // covers the other layout.
    Tool("/usr/bin/exiftool", "-q -overwrite_original -JFIF:all= " + path("x.jpg"));
    // The # makes exiftool take the orientation as a raw number, and <= reads the thumbnail from a
    // file. The three dates differ, so a mix-up between the tags would show: ModifyDate is read
    // back as DateTime and CreateDate as the digitized date.
    Tool("/usr/bin/exiftool", "-q -overwrite_original -Make=Canon -Model='EOS 5' -Orientation#=1 "
                              "-ModifyDate='2005:06:07 08:09:10' -DateTimeOriginal='2003:07:15 14:05:09' "
                              "-CreateDate='2004:01:02 03:04:05' '-ThumbnailImage<=" + t + "' " + path("x.jpg"));
    std::unique_ptr<IgcFfJpegDecompressor> r(Open(ReadAll(path("x.jpg"))));
    IgcBag const* const bag = r->bag();
    EXPECT_EQ("Canon", bag->getText(IGC_KEY_ID(IgcKey_JpegExifMake)));
    EXPECT_EQ("EOS 5", bag->getText(IGC_KEY_ID(IgcKey_JpegExifModel)));
    EXPECT_EQ("2005:06:07 08:09:10", bag->getText(IGC_KEY_ID(IgcKey_JpegExifDateTime)));
    EXPECT_EQ("2003:07:15 14:05:09", bag->getText(IGC_KEY_ID(IgcKey_JpegExifOriginalDateTime)));
    EXPECT_EQ("2004:01:02 03:04:05", bag->getText(IGC_KEY_ID(IgcKey_JpegExifDigitizedDateTime)));
    EXPECT_EQ(1, bag->getValue(IGC_KEY_ID(IgcKey_JpegExifOrientation), 0));
    ASSERT_TRUE(r->hasExifThumbnail());
    EXPECT_EQ(IgcXY(160, 120), r->thumbnailSize(IgcXY(50, 50)));
    IrsRas const ras = r->thumbnailRas(IgcXY(50, 50), {});
    // 160 / 640, the thumbnail's width over the image's.
    EXPECT_DOUBLE_EQ(0.25, ras.scale());
    EXPECT_NEAR(255, static_cast<unsigned char>(Bytes(ras)[0]), 3);
}

// cjpeg's files keep their JFIF APP0 first; exiftool and exiv2 put the
// EXIF APP1 after it. The segments are walked for the block: make, model,
// dates, orientation and thumbnail are all read.
TEST_F(JpegResources, ExifAfterAJfifSegmentByExiftoolAndExiv2)
{
    std::string const x = path("x.jpg");
    struct Case {
        char const* tool;
        std::function<void()> write;
    } const cases[] = {
        {"exiftool",
         [&] {
             Tool("/usr/bin/exiftool", "-q -overwrite_original -Make=Canon -Model='EOS 5' -Orientation#=1 "
                                       "-ModifyDate='2005:06:07 08:09:10' -DateTimeOriginal='2003:07:15 14:05:09' "
                                       "-CreateDate='2004:01:02 03:04:05' '-ThumbnailImage<=" + path("x-thumb.jpg") +
                                           "' " + x);
         }},
        {"exiv2",
         [&] {
             Tool("/usr/bin/exiv2", "-M'set Exif.Image.Make Canon' -M'set Exif.Image.Model EOS 5' "
                                    "-M'set Exif.Image.Orientation 1' -M'set Exif.Image.DateTime 2005:06:07 08:09:10' "
                                    "-M'set Exif.Photo.DateTimeOriginal 2003:07:15 14:05:09' "
                                    "-M'set Exif.Photo.DateTimeDigitized 2004:01:02 03:04:05' " + x);
             // exiv2 takes the thumbnail from a file beside the image with -thumb added to its
             // name, so the name x-thumb.jpg is fixed by the tool.
             Tool("/usr/bin/exiv2", "-it " + x);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tool);
        // Both files are written anew before the tool runs, so nothing the previous tool left in
        // x.jpg can satisfy the checks.
        WriteAll(path("x-thumb.jpg"), Solid(160, 120, 255, 0, 0));
        WriteAll(x, Solid(640, 480, 0, 0, 200));
        c.write();
        std::string const bytes = ReadAll(x);
        ASSERT_EQ(bytes.substr(0, 4), "\xFF\xD8\xFF\xE0");  // APP0 first, as the tools leave it
        std::unique_ptr<IgcFfJpegDecompressor> r(Open(bytes));
        IgcBag const* const bag = r->bag();
        EXPECT_TRUE(IgcFfJpeg_IsExif(bag));
        EXPECT_EQ("Canon", bag->getText(IGC_KEY_ID(IgcKey_JpegExifMake)));
        EXPECT_EQ("EOS 5", bag->getText(IGC_KEY_ID(IgcKey_JpegExifModel)));
        EXPECT_EQ("2005:06:07 08:09:10", bag->getText(IGC_KEY_ID(IgcKey_JpegExifDateTime)));
        EXPECT_EQ("2003:07:15 14:05:09", bag->getText(IGC_KEY_ID(IgcKey_JpegExifOriginalDateTime)));
        EXPECT_EQ("2004:01:02 03:04:05", bag->getText(IGC_KEY_ID(IgcKey_JpegExifDigitizedDateTime)));
        EXPECT_EQ(1, bag->getValue(IGC_KEY_ID(IgcKey_JpegExifOrientation), 0));
        ASSERT_TRUE(r->hasExifThumbnail());
        EXPECT_EQ(IgcXY(160, 120), r->thumbnailSize(IgcXY(50, 50)));
        IrsRas const ras = r->thumbnailRas(IgcXY(50, 50), {});
        EXPECT_NEAR(255, static_cast<unsigned char>(Bytes(ras)[0]), 3);
    }
}

// The EXIF thumbnail's size and raster asked for by two threads at once
// on one reader: both get what one thread alone gets.
TEST_F(JpegResources, ExifThumbnailFromTwoThreads)
{
    std::string const t = path("t.jpg");
    WriteAll(t, Solid(160, 120, 255, 0, 0));
    WriteAll(path("x.jpg"), Solid(640, 480, 0, 0, 200));
    Tool("/usr/bin/exiftool", "-q -overwrite_original -JFIF:all= " + path("x.jpg"));
    Tool("/usr/bin/exiftool", "-q -overwrite_original -Orientation#=1 '-ThumbnailImage<=" + t + "' " + path("x.jpg"));
    std::string const bytes = ReadAll(path("x.jpg"));
    std::string alone;
    {
        // The reference raster comes from a reader of its own, so the shared reader below starts
        // without any thumbnail work done for it.
        std::unique_ptr<IgcFfJpegDecompressor> r(Open(bytes));
        ASSERT_TRUE(r->hasExifThumbnail());
        alone = Bytes(r->thumbnailRas(IgcXY(50, 50), {}));
    }
    std::unique_ptr<IgcFfJpegDecompressor> r(Open(bytes));
    IgcXY size[2];
    std::string ras[2];
    // A thread writes to its own array slots, so the reader is the one object the two share.
    auto ask = [&](int i) {
        size[i] = r->thumbnailSize(IgcXY(50, 50));
        ras[i] = Bytes(r->thumbnailRas(IgcXY(50, 50), {}));
    };
    std::thread one(ask, 0), two(ask, 1);
    one.join();
    two.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(IgcXY(160, 120), size[i]);
        EXPECT_TRUE(alone == ras[i]);
    }
}

// Opened, then saved again by the engine's writer: make and dates stay.
TEST_F(JpegResources, ResavedCameraFileKeepsMakeAndDates)
{
    using namespace JpegWriteKit;
    WriteAll(path("x.jpg"), Solid(200, 150, 30, 60, 90));
    Tool("/usr/bin/exiftool", "-q -overwrite_original -JFIF:all= " + path("x.jpg"));
    Tool("/usr/bin/exiftool", "-q -overwrite_original -Make=Nikon -DateTimeOriginal='2003:07:15 14:05:09' "
                              "-CreateDate='2004:01:02 03:04:05' " + path("x.jpg"));
    std::unique_ptr<IgcFfJpegDecompressor> r(Open(ReadAll(path("x.jpg"))));
    // A strip as high as the image makes the single read below return all of it.
    r->stripSize(150);
    IrsRas const image = r->readStripRas();
    // The new bag starts from the reader's, which is how make and dates reach the writer.
    IgcSmartPointer<IgcBag> b = IgcBag::Create(r->bag());
    {
        IgcFfJpegCompressor c(IgcFfFormatKit::OpenWrite(path("y.jpg")), b);
        // The thumbnail is written as the first strip, ahead of the image; 100 x 75 is half of 200
        // x 150.
        IrsRas const thumb = Scaled(image, c.thumbnailScale(), 100, 75);
        c.writeStrip(thumb);
        WriteImage(c, image);
    }
    // With -s3 exiftool prints bare values, one per line, in the order the tags are asked for.
    std::string const out = Tool("/usr/bin/exiftool", "-s3 -Make -DateTimeOriginal -CreateDate " + path("y.jpg"));
    EXPECT_EQ("Nikon\n2003:07:15 14:05:09\n2004:01:02 03:04:05\n", out);
}
