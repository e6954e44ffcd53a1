// The EXIF directory over blocks made in the test in both byte orders, and
// over files whose EXIF block exiftool and exiv2 wrote.

#include "JpegWriteKit.h"

#include "../IgcFf/IgcFfFormatKit.h"
#include "Igc/IgcLogEvent.h"
#include "JpegFile/IgcExifDir.h"

#include <cmath>
#include <sstream>

using IgcFfTestKit::ReadAll;
using IgcFfTestKit::Tool;
using IrsJpegTestKit::Raised;

namespace {

// A TIFF header and one EXIF IFD at offset 8, values after it; positions
// relative to the header. `big` writes "MM".
class Block {
public:
    // The count is kept apart from the value, so an entry can claim more than it holds, such as
    // count 1000 beside eight bytes. Nothing converts the value: it must come from the helpers of
    // the same block.
    struct Entry {
        unsigned tag, type;
        uint32_t count;
        std::string value;  // the value bytes in the block's order
    };
    explicit Block(bool big) : big_(big) {}

    std::string u16(unsigned v) const
    {
        return big_ ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
    }
    std::string u32(uint32_t v) const
    {
        return big_ ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16);
    }
    std::string rational(uint32_t n, uint32_t d) const { return u32(n) + u32(d); }

    Block& add(unsigned tag, unsigned type, uint32_t count, std::string value)
    {
        entries.push_back({tag, type, count, std::move(value)});
        return *this;
    }
    // The count is the text's size and no NUL is added, so a caller that wants one must put it
    // inside the string.
    Block& ascii(unsigned tag, std::string const& text) { return add(tag, 2, uint32_t(text.size()), text); }

    // The block; entries whose value exceeds four bytes point behind the IFD.
    std::string bytes(uint32_t next = 0, int declared = -1) const
    {
        std::string head = (big_ ? "MM" : "II") + u16(42) + u32(8);
        uint32_t const n = uint32_t(entries.size());
        // Where the values start, behind the header (8), count word (2), entries and next-IFD word
        // (4): 26 for one entry. It follows the real number of entries, so a false `declared`
        // changes the count word and moves nothing.
        uint32_t data = 8 + 2 + 12 * n + 4;
        std::string ifd = u16(declared < 0 ? n : unsigned(declared)), values;
        for (Entry const& e : entries) {
            ifd += u16(e.tag) + u16(e.type) + u32(e.count);
            // A short value stands in the entry itself, left-justified in either byte order: the
            // SHORT 400 in an "MM" block is 01 90 00 00.
            if (e.value.size() <= 4) {
                ifd += e.value + std::string(4 - e.value.size(), '\0');
            } else {
                ifd += u32(data + uint32_t(values.size()));
                values += e.value;
                // Keeps the next value at an even offset, as TIFF asks: five bytes take six.
                if (values.size() % 2)
                    values += '\0';
            }
        }
        return head + ifd + u32(next) + values;
    }

    std::vector<Entry> entries;

private:
    bool big_;
};

bool HostIsBig()
{
    uint16_t const one = 1;
    return *reinterpret_cast<unsigned char const*>(&one) == 0;
}

// An EXIF directory over the block placed at file byte 12 (as in a file
// whose APP1 follows its SOI).
struct Opened {
    IgcSmartPointer<JpegFakeFile> file;
    std::unique_ptr<IgcExifDir> dir;
};
Opened Open(Block const& b, std::string const& bytes)
{
    Opened o;
    o.file = JpegFakeFile::Make(std::string(12, 'x') + bytes);
    // The order is taken from the bytes, since a test may pass altered ones. The directory's
    // fourth argument asks for swapping, needed when block and host differ.
    bool const big = bytes.substr(0, 2) == "MM";
    o.dir.reset(new IgcExifDir(IgcSmartPointer<IgcFileRaw>(o.file.get()), 12, 8, big != HostIsBig()));
    (void)b;
    return o;
}

}  // namespace

TEST(IgcExifDir, DatesCutAtTheirNul)
{
    // The first date has 19 characters, a NUL and two stray letters, 22 bytes together. The second
    // has its NUL after the day, so the time behind it must vanish although the count of 20 covers
    // it.
    for (bool big : {true, false}) {
        SCOPED_TRACE(big);
        Block b(big);
        b.add(36864, 7, 4, "0220");
        b.ascii(36867, std::string("2003:07:15 14:05:09\0zz", 22));
        b.ascii(36868, std::string("2004:01:02\0 03:04:05", 20));
        Opened o = Open(b, b.bytes());
        o.dir->readDir();
        EXPECT_STREQ("2003:07:15 14:05:09", o.dir->dateTimeOriginal_.get());
        EXPECT_STREQ("2004:01:02", o.dir->dateTimeDigitized_.get());
        uint32_t n = 0;
        unsigned char const* v = o.dir->exifVersion_.get(&n);
        ASSERT_EQ(4u, n);
        EXPECT_EQ("0220", std::string(reinterpret_cast<char const*>(v), 4));
    }
}

TEST(IgcExifDir, UnknownTagStopsTheMatching)
{
    // The tags ascend. The two before the unknown 37396 are read, and the five behind it stay
    // unset although their entries are sound.
    Block b(true);
    b.add(33434, 5, 1, b.rational(1, 100));
    b.add(37386, 5, 1, b.rational(50, 1));
    b.add(37396, 3, 4, b.u16(1) + b.u16(2) + b.u16(3) + b.u16(4));  // SubjectArea
    b.add(37500, 7, 6, "maker!");
    b.add(37510, 7, 8, std::string(8, 'u'));
    b.add(40961, 3, 1, b.u16(1));
    b.add(40962, 4, 1, b.u32(640));
    b.add(40965, 4, 1, b.u32(300));
    Opened o = Open(b, b.bytes());
    o.dir->readDir();
    EXPECT_TRUE(o.dir->exposureTime_.isSet());
    EXPECT_DOUBLE_EQ(50.0, o.dir->focalLength_.get());
    for (IgcExifTag const* t : std::initializer_list<IgcExifTag const*>{
             &o.dir->makerNote_, &o.dir->userComment_, &o.dir->colorSpace_, &o.dir->pixelXDimension_,
             &o.dir->interoperabilityIFD_})
        EXPECT_FALSE(t->isSet()) << t->tag();
}

TEST(IgcExifDir, OnlyTheFirst46EntriesAreRead)
{
    Block b(true);
    for (int i = 0; i < 50; ++i)
        b.add(33434, 5, 1, b.rational(1, 2));
    Opened o = Open(b, b.bytes());
    o.file->reads.clear();
    o.dir->readDir();
    // The count, 46 entries, then the next-IFD word behind all 50.
    std::vector<JpegFakeFile::Io> const want = {{20, 2}, {22, 46 * 12}, {22 + 50 * 12, 4}};
    // The block starts at file byte 12, so the count lies at 12 + 8 = 20 and the entries at 22. 46
    // of them take 552 bytes, yet the last read is at 22 + 600 = 622: the next-IFD word is found
    // from the declared count, not from the number read.
    std::vector<JpegFakeFile::Io> reads;
    for (JpegFakeFile::Io const& r : o.file->reads)
        if (r.size != 8)  // the rational's own read
            reads.push_back(r);
    EXPECT_EQ(want, reads);
    EXPECT_DOUBLE_EQ(0.5, o.dir->exposureTime_.get());
}

TEST(IgcExifDir, WrongTypeSetsTheTagEmpty)
{
    // A known tag of the wrong type still counts as present, but holds an empty string or 0. So
    // isSet() is no proof of a usable value.
    Block b(true);
    b.add(36867, 7, 20, std::string("2003:07:15 14:05:09", 20));
    b.add(40962, 2, 4, "abc");  // PixelXDimension as text
    Opened o = Open(b, b.bytes());
    o.dir->readDir();
    EXPECT_TRUE(o.dir->dateTimeOriginal_.isSet());
    EXPECT_STREQ("", o.dir->dateTimeOriginal_.get());
    EXPECT_TRUE(o.dir->pixelXDimension_.isSet());
    EXPECT_EQ(0u, o.dir->pixelXDimension_.get());
}

TEST(IgcExifDir, RationalsInEitherByteOrder)
{
    for (bool big : {true, false}) {
        SCOPED_TRACE(big);
        Block b(big);
        b.add(33434, 5, 1, b.rational(1, 60));
        // Both parts are negative. Taken as unsigned they would be 4294967268 and 4294967286, and
        // the quotient almost 1 instead of 2.8.
        b.add(33437, 10, 1, b.rational(uint32_t(-28), uint32_t(-10)));
        Opened o = Open(b, b.bytes());
        o.dir->readDir();
        EXPECT_DOUBLE_EQ(1.0 / 60, o.dir->exposureTime_.get());
        EXPECT_DOUBLE_EQ(2.8, o.dir->fNumber_.get());
    }
}

TEST(IgcExifDir, NextDirectoryWordIsOnlyLogged)
{
    IgcLogEvent::Level(1);
    Block b(true);
    b.add(33434, 5, 1, b.rational(1, 4));
    Opened o = Open(b, b.bytes(1234));
    o.dir->readDir();
    EXPECT_DOUBLE_EQ(0.25, o.dir->exposureTime_.get());
    std::ostringstream log;
    IgcLogEvent::Dump(log);
    EXPECT_NE(std::string::npos, log.str().find("Bad value for nextDirOffset of 1234")) << log.str();
}

TEST(IgcExifDir, HostileEntriesLeaveTheirTagsUnset)
{
    // Four bad entries come before a good one, which is still read as 400. A bad count or type
    // costs an entry its own tag, whereas an unknown tag number ends the matching for those behind
    // it.
    Block b(true);
    b.add(33434, 5, 0x20000000, b.rational(1, 4));  // 2^32 bytes
    b.add(33437, 5, 1000, b.rational(1, 4));         // beyond the file
    b.add(34850, 13, 1, b.u16(2));                   // no such field type
    b.add(34852, 99, 0xFFFFFFFF, "abcd");
    b.add(34855, 3, 1, b.u16(400));
    Opened o = Open(b, b.bytes());
    o.dir->readDir();
    EXPECT_FALSE(o.dir->exposureTime_.isSet());
    EXPECT_FALSE(o.dir->fNumber_.isSet());
    EXPECT_FALSE(o.dir->exposureProgram_.isSet());
    EXPECT_FALSE(o.dir->spectralSensitivity_.isSet());
    EXPECT_EQ(400u, o.dir->isoSpeedRatings_.get());

    // A value inside the file but beyond the block is refused too.
    Block c(true);
    c.add(37500, 7, 40, std::string(40, 'm'));
    std::string const bytes = c.bytes();
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(std::string(12, 'x') + bytes + std::string(100, 'y'));
    // The value runs from 26 to 66, the size of the block. The last argument limits the block to
    // 65, so a single byte lies outside, while the file goes on for another 100.
    IgcExifDir d(IgcSmartPointer<IgcFileRaw>(f.get()), 12, 8, !HostIsBig(), int64_t(bytes.size()) - 1);
    d.readDir();
    EXPECT_FALSE(d.makerNote_.isSet());
}

TEST(IgcExifDir, HostileCountsAndTypesSurvive)
{
    // Every entry of a sound block with its count and type bytes garbled:
    // no read may fault (the sanitizers watch) and nothing may throw.
    Block b(true);
    b.add(33434, 5, 1, b.rational(1, 60));
    b.ascii(36867, std::string("2003:07:15 14:05:09", 20));
    b.add(37500, 7, 12, std::string(12, 'm'));
    b.add(40962, 4, 1, b.u32(640));
    // Bytes 10 to 57 are the four 12-byte entries, so the loop also reaches the tags and the
    // values or offsets. Each round starts from the sound block and sets one byte, 48 x 5 = 240
    // rounds.
    std::string const good = b.bytes();
    for (size_t at = 10; at < 10 + 12 * 4; ++at)
        for (int v : {0x00, 0x07, 0x0D, 0x7F, 0xFF}) {
            std::string bad = good;
            bad[at] = char(v);
            Opened o = Open(b, bad);
            EXPECT_NO_THROW(o.dir->readDir()) << at << " " << v;
        }
}

TEST(IgcExifDir, WriteDirAppendsValueThenDirectory)
{
    // writeDir() appends to the 20 bytes already there: first the 8-byte rational, since the entry
    // must name its position, then 2 + 12 + 4 = 18 bytes of directory. 0.5 goes out as 2^29 over
    // 2^30.
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(std::string(20, '\0'));
    IgcExifDir d(IgcSmartPointer<IgcFileRaw>(f.get()), 12, 8, !HostIsBig());
    d.exposureTime_.set(0.5);
    d.writeDir();
    ASSERT_EQ((std::vector<int>{8, 18}), f->appends);
    Block be(true);
    std::string const tail = f->bytes.substr(20);
    EXPECT_EQ(be.rational(536870912, 1073741824), tail.substr(0, 8));
    // Count 1, one RATIONAL entry of count 1 at the value's position (20,
    // relative to the base 12: 8), and the end of the chain.
    EXPECT_EQ(be.u16(1) + be.u16(33434) + be.u16(5) + be.u32(1) + be.u32(8) + be.u32(0), tail.substr(8));
}

// ---- Files of other writers

class IgcExifDirFiles : public IrsJpegScratch {
protected:
    // The EXIF IFD of the file's APP1 block, located by the test's walker
    // and the TIFF header of the block.
    std::unique_ptr<IgcExifDir> Exif(std::string const& file)
    {
        std::string const s = ReadAll(file);
        for (JpegWriteKit::Seg const& g : JpegWriteKit::Walk(s)) {
            // Another APP1, such as an XMP packet, has the same marker, so the identifier decides.
            // It follows the marker and the length, two bytes each, and the TIFF header starts
            // behind its six bytes.
            if (g.marker != 0xE1 || s.compare(g.at + 4, 6, std::string("Exif\0\0", 6)) != 0)
                continue;
            size_t const base = g.at + 10;
            bool const big = s[base] == 'M';
            auto u16 = [&](size_t p) {
                unsigned char const a = s[base + p], b = s[base + p + 1];
                return big ? unsigned(a << 8 | b) : unsigned(b << 8 | a);
            };
            auto u32 = [&](size_t p) {
                return big ? (uint32_t(u16(p)) << 16 | u16(p + 2)) : (uint32_t(u16(p + 2)) << 16 | u16(p));
            };
            uint32_t const ifd0 = u32(4);
            unsigned const n = u16(ifd0);
            for (unsigned i = 0; i < n; ++i)
                if (u16(ifd0 + 2 + 12 * i) == 34665) {
                    // The last four bytes of entry 34665, 8 into it, hold the position of the EXIF
                    // IFD relative to the TIFF header, so base and position are passed separately.
                    auto d = std::make_unique<IgcExifDir>(IgcFfFormatKit::OpenRead(file), int32_t(base),
                                                          int32_t(u32(ifd0 + 2 + 12 * i + 8)), big != HostIsBig());
                    d->readDir();
                    return d;
                }
        }
        // Reached without an EXIF block or without the pointer in IFD0, so callers assert the
        // result first.
        return nullptr;
    }
};

TEST_F(IgcExifDirFiles, DatesOfExiftoolAndExiv2)
{
    Cjpeg("-quality 80", 64, 48);
    std::string const a = path("a.jpg"), e = path("e.jpg");
    // Each tool edits its own copy in place, so neither file holds the other tool's block.
    std::filesystem::copy_file(path("in.jpg"), a);
    std::filesystem::copy_file(path("in.jpg"), e);
    Tool("/usr/bin/exiftool",
         "-q -overwrite_original -DateTimeOriginal='2003:07:15 14:05:09' -CreateDate='2004:01:02 03:04:05' "
         "-ExposureTime=1/125 " + a);
    Tool("/usr/bin/exiv2", "-M'set Exif.Photo.DateTimeOriginal 2001:02:03 04:05:06' "
                           "-M'set Exif.Photo.DateTimeDigitized 2002:03:04 05:06:07' "
                           "-M'set Exif.Photo.FNumber 28/10' " + e);
    std::unique_ptr<IgcExifDir> const x = Exif(a);
    ASSERT_TRUE(x);
    EXPECT_STREQ("2003:07:15 14:05:09", x->dateTimeOriginal_.get());
    EXPECT_STREQ("2004:01:02 03:04:05", x->dateTimeDigitized_.get());
    EXPECT_DOUBLE_EQ(1.0 / 125, x->exposureTime_.get());
    std::unique_ptr<IgcExifDir> const v = Exif(e);
    ASSERT_TRUE(v);
    EXPECT_STREQ("2001:02:03 04:05:06", v->dateTimeOriginal_.get());
    EXPECT_STREQ("2002:03:04 05:06:07", v->dateTimeDigitized_.get());
    EXPECT_DOUBLE_EQ(2.8, v->fNumber_.get());
}

TEST_F(IgcExifDirFiles, WriteDirNeedsAWriteableFile)
{
    // The file opens for reading and the tag is set in memory; the refusal comes from writeDir().
    // The 40 zero bytes are not parsed, as readDir() is not called.
    IgcFfTestKit::WriteAll(path("ro.jpg"), std::string(40, '\0'));
    IgcExifDir d(IgcFfFormatKit::OpenRead(path("ro.jpg")), 12, 8, false);
    d.exposureTime_.set(0.5);
    EXPECT_EQ("File is not writeable: " + path("ro.jpg"), Raised<IgcExifEx_NoPermission>([&] { d.writeDir(); }));
}
