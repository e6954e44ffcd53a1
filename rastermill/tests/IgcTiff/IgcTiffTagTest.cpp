// Tag values: field types read into each kind in both byte orders, the
// writers' conversions, rationals made from doubles, array growth.

#include "Igc/IgcLogEvent.h"
#include "IgcTiffTestKit.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using namespace IgcTiffTestKit;

// One lenient directory holding the entries; the file object reads it.
IgcSmartPointer<IgcTiff> OpenWith(bool big, std::vector<TiffMaker::Entry> const& entries,
                                  IgcSmartPointer<IgcTiffMemFile>* out = nullptr)
{
    // This maker builds the real stream. Its byte order must match that of the maker that encoded
    // the entries, because their value bytes are copied in as they stand.
    TiffMaker t(big);
    // ifd() lays down the values and the directory and returns its position, which first() then
    // patches into the header word left as zero by the constructor.
    t.first(t.ifd(entries));
    auto f = IgcTiffMemFile::Make(t.bytes());
    // The caller gets the memory file too, so it can look at the raw bytes after a flush.
    if (out)
        *out = f;
    return IgcTiff::Create(f, 0, true);
}

// Each case is a directory with a single entry, opened in both byte orders and checked through the
// typed member that keeps the tag.
TEST(IgcTiffTag, FieldTypesReadIntoTheKinds)
{
    // A RATIONAL with a zero denominator, 1/0, is expected to read as positive infinity and not to
    // raise.
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        char const* name;
        // The entry is made by a function of the maker since its bytes depend on the byte order:
        // 0x1234 is stored as 34 12 in II and as 12 34 in MM.
        std::function<TiffMaker::Entry(TiffMaker const&)> entry;
        // Signed types widen with their sign into the unsigned kind: SSHORT 0xFFFE reads as
        // 0xFFFFFFFE and SBYTE 0xFF as 0xFFFFFFFF, while BYTE 0xFF stays 255. For text, the last
        // counted byte gives way to the terminator, so "abc" with count 3 reads as "ab" and with
        // count 4 as "abc".
        std::function<void(IgcTiffDir&)> check;
    } const cases[] = {
        {"SHORT inline", [](TiffMaker const& t) { return t.shorts(274, {0x1234}); },
         [](IgcTiffDir& d) { EXPECT_EQ(0x1234u, d.orientation_.get()); }},
        {"SHORTs inline into an array", [](TiffMaker const& t) { return t.shorts(297, {3, 0xFFFE}); },
         [](IgcTiffDir& d) {
             // Two SHORTs fill the four-byte field exactly, so no offset is involved. The count is
             // asserted first because indexing past the end yields 0 instead of failing.
             ASSERT_EQ(2u, d.pageNumber_.count());
             EXPECT_EQ(3u, d.pageNumber_[0]);
             EXPECT_EQ(0xFFFEu, d.pageNumber_[1]);
         }},
        {"LONG", [](TiffMaker const& t) { return t.longs(256, {0x12345678}); },
         [](IgcTiffDir& d) { EXPECT_EQ(0x12345678u, d.imageWidth_.get()); }},
        {"SSHORT -2", [](TiffMaker const& t) { return t.shorts(256, {0xFFFE}, 8); },
         [](IgcTiffDir& d) { EXPECT_EQ(0xFFFFFFFEu, d.imageWidth_.get()); }},
        {"SBYTE 0xFF", [](TiffMaker const& t) { return t.raw(256, 6, 1, "\xFF"); },
         [](IgcTiffDir& d) { EXPECT_EQ(0xFFFFFFFFu, d.imageWidth_.get()); }},
        {"BYTE 0xFF", [](TiffMaker const& t) { return t.raw(256, 1, 1, "\xFF"); },
         [](IgcTiffDir& d) { EXPECT_EQ(255u, d.imageWidth_.get()); }},
        {"IFD type", [](TiffMaker const& t) { return t.longs(34665, {77}, 13); },
         [](IgcTiffDir& d) { EXPECT_EQ(77u, d.exifIFD_.get()); }},
        {"LONGs out of line", [](TiffMaker const& t) { return t.longs(273, {8, 0x01020304, 9}); },
         [](IgcTiffDir& d) {
             // Three LONGs take 12 bytes, so the field holds an offset to them. The middle value
             // has four different bytes, which makes a wrong swap visible.
             ASSERT_EQ(3u, d.stripOffsets_.count());
             EXPECT_EQ(0x01020304u, d.stripOffsets_[1]);
         }},
        {"DOUBLE 1.0", [](TiffMaker const& t) { return t.raw(33550, 12, 1, t.u64(0x3FF0000000000000ull)); },
         [](IgcTiffDir& d) {
             // The eight bytes must be swapped as one unit. Swapping two four-byte halves would
             // leave them in the wrong order for one of the byte orders.
             ASSERT_EQ(1u, d.modelPixelScale_.count());
             EXPECT_EQ(1.0, d.modelPixelScale_.get()[0]);
         }},
        {"RATIONAL 1/3", [](TiffMaker const& t) { return t.rational(282, 1, 3); },
         [](IgcTiffDir& d) { EXPECT_EQ(1.0 / 3.0, d.xResolution_.get()); }},
        {"RATIONAL 1/0", [](TiffMaker const& t) { return t.rational(282, 1, 0); },
         [inf](IgcTiffDir& d) { EXPECT_EQ(inf, d.xResolution_.get()); }},
        {"SRATIONAL -1/2", [](TiffMaker const& t) { return t.rational(282, 0xFFFFFFFFu, 2, 10); },
         [](IgcTiffDir& d) { EXPECT_EQ(-0.5, d.xResolution_.get()); }},
        {"FLOAT 72", [](TiffMaker const& t) { return t.raw(282, 11, 1, t.u32(0x42900000)); },
         [](IgcTiffDir& d) { EXPECT_EQ(72.0, d.xResolution_.get()); }},
        {"ASCII abc, count 3", [](TiffMaker const& t) { return t.ascii(305, "abc", 3); },
         [](IgcTiffDir& d) { EXPECT_STREQ("ab", d.software_.get()); }},
        {"ASCII abc, count 4", [](TiffMaker const& t) { return t.ascii(305, std::string("abc\0", 4), 4); },
         [](IgcTiffDir& d) { EXPECT_STREQ("abc", d.software_.get()); }},
        {"ASCII out of line", [](TiffMaker const& t) { return t.ascii(305, std::string("0123456789\0", 11), 11); },
         [](IgcTiffDir& d) { EXPECT_STREQ("0123456789", d.software_.get()); }},
        {"BYTEs", [](TiffMaker const& t) { return t.raw(34377, 1, 5, "\x01\x02\x03\x04\x05"); },
         [](IgcTiffDir& d) {
             uint32_t n = 0;
             unsigned char const* b = d.photoshop_.get(&n);
             // get() reports the length through n. Five bytes do not fit the field, so this also
             // covers bytes stored out of line.
             ASSERT_EQ(5u, n);
             EXPECT_EQ(5, b[4]);
         }},
        {"UNDEFINED", [](TiffMaker const& t) { return t.raw(34675, 7, 3, "xyz"); },
         [](IgcTiffDir& d) {
             uint32_t n = 0;
             unsigned char const* b = d.iccProfile_.get(&n);
             ASSERT_EQ(3u, n);
             // Bytes have no byte order: the same three letters must come back in II and MM. They
             // carry no terminator, hence the string built with a length.
             EXPECT_EQ(std::string("xyz"), std::string(reinterpret_cast<char const*>(b), n));
         }},
        {"ignored", [](TiffMaker const& t) { return t.rational(264, 1, 1); },
         [](IgcTiffDir& d) {
             // An ignored tag that is present still counts as set, which tells it apart from one
             // that is absent.
             EXPECT_TRUE(d.cellWidth_.isSet());
             EXPECT_TRUE(d.cellWidth_.isIgnored());
         }},
    };
    for (bool big : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            TiffMaker maker(big);
            IgcSmartPointer<IgcTiffMemFile> f;
            // Here the maker serves only to encode the value; OpenWith builds the stream with its
            // own.
            TiffMaker::Entry const entry = c.entry(maker);
            IgcSmartPointer<IgcTiff> t = OpenWith(big, {entry}, &f);
            ASSERT_EQ(1u, t->numDirs());
            c.check(*t->dir(0));
            // Reading fills the tags without marking any of them dirty.
            EXPECT_EQ(0, t->dir(0)->dirtyTags());
            // Written back (the file's own byte order), a value that fits
            // four bytes stays inline exactly as it was.
            if (entry.tag == 274) {
                // The directory held only tag 274, so width and length are supplied before the
                // flush, as in the other directories these tests write.
                t->dir(0)->imageWidth_.set(1);
                t->dir(0)->imageLength_.set(1);
                t->flush();
                // The directory is looked up again from the header, so the check holds wherever
                // the flush put it.
                TiffReader const r(f->bytes);
                auto const back = r.find(r.first(), 274);
                EXPECT_EQ(3, back.type);
                // A SHORT sits at the start of the field in both orders with zeros after it: 34 12
                // 00 00 in II, 12 34 00 00 in MM.
                EXPECT_EQ(entry.value + std::string(2, '\0'), back.field);
            }
        }
    }
}

// A directory written alone into a new file, and the file read back raw.
struct Written {
    std::string bytes;
    uint32_t ifd = 0;
    TiffReader reader() const { return TiffReader(bytes); }
    TiffReader::Entry entry(uint16_t tag) const { return reader().find(ifd, tag); }
};
Written WriteOne(bool big, std::function<void(IgcTiffDir&)> fill)
{
    // The guard sets the order for new files and puts it back to little-endian on leaving, so it
    // has to exist before the file object is created.
    ByteOrder order(big);
    auto f = IgcTiffMemFile::Make();
    Written w;
    {
        // The inner scope releases the library's object before the bytes are copied, so the copy
        // is taken when nothing more can be written through it.
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
        IgcTiffDir* d = t->append();
        d->imageWidth_.set(1);
        d->imageLength_.set(1);
        fill(*d);
        t->flush();
        // The position is taken after the flush, while the object that handed out d is still
        // alive.
        w.ifd = d->offset();
    }
    w.bytes = f->bytes;
    return w;
}

TEST(IgcTiffTag, WritersStoreTheKindsTypes)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Written const w = WriteOne(big, [](IgcTiffDir& d) {
            // 70000 does not fit a SHORT. The low 16 bits are kept: 70000 - 65536 = 4464, which is
            // what the checks below expect.
            d.orientation_.set(70000);
            d.software_.set("Ab");
            d.artist_.set("0123456789");
            d.xResolution_.set(72);
            d.modelPixelScale_.set(1, std::vector<double>{1.0}.data());
        });
        TiffReader const r = w.reader();
        EXPECT_EQ(big, r.big());
        auto const o = w.entry(274);
        EXPECT_EQ(3, o.type);
        EXPECT_EQ(1u, o.count);
        // The casts through uint8_t keep bytes above 0x7F from turning negative where char is
        // signed.
        uint32_t const f0 = uint8_t(o.field[0]), f1 = uint8_t(o.field[1]);
        EXPECT_EQ(4464u, big ? (f0 << 8 | f1) : (f1 << 8 | f0));
        EXPECT_EQ(std::string(2, '\0'), o.field.substr(2));
        auto const s = w.entry(305);
        EXPECT_EQ(2, s.type);
        // The stored count includes the terminator, so two letters give 3 and still fit inline.
        EXPECT_EQ(3u, s.count);
        EXPECT_EQ(std::string("Ab\0\0", 4), s.field);
        auto const a = w.entry(315);
        EXPECT_EQ(11u, a.count);
        // Eleven bytes go out of line, and the value must start at an even offset.
        EXPECT_EQ(0u, a.fieldWord % 2);
        EXPECT_EQ(std::string("0123456789\0", 11), r.bytesAt(a.fieldWord, 11));
        auto const x = w.entry(282);
        EXPECT_EQ(5, x.type);
        // 72 is stored as 72 * 2^24 over 2^24, that is 1207959552 / 16777216.
        EXPECT_EQ(1207959552u, r.u32(x.fieldWord));
        EXPECT_EQ(16777216u, r.u32(x.fieldWord + 4));
        auto const m = w.entry(33550);
        EXPECT_EQ(12, m.type);
        EXPECT_EQ(1.0, [&] {
            // The high half of the double comes first in MM and second in II. Reading each half in
            // file order and joining them gives the same bits for both.
            uint64_t bits = uint64_t(r.u32(m.fieldWord + (big ? 0 : 4))) << 32 | r.u32(m.fieldWord + (big ? 4 : 0));
            double v;
            std::memcpy(&v, &bits, 8);
            return v;
        }());
        // ImageWidth, a LONG, and the SHORT stay inline in file order.
        auto const wd = w.entry(256);
        EXPECT_EQ(4, wd.type);
        EXPECT_EQ(1u, wd.fieldWord);
        // Read back through the library: the same values.
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(w.bytes, false), 0, false);
        EXPECT_EQ(4464u, t->dir(0)->orientation_.get());
        EXPECT_STREQ("Ab", t->dir(0)->software_.get());
        EXPECT_EQ(72.0, t->dir(0)->xResolution_.get());
    }
}

TEST(IgcTiffTag, RationalsFromDoubles)
{
    struct Case {
        double v;
        bool isSigned;
        // Signed numerators are held as their two's complement bits, so one table serves both
        // kinds.
        uint32_t num, den;
    } const cases[] = {
        {0.5, false, 536870912u, 1073741824u},
        {1.0, false, 1073741824u, 1073741824u},
        {72, false, 1207959552u, 16777216u},
        {1.0 / 3.0, false, 357913941u, 1073741824u},
        {0, false, 0, 1},
        {double(1u << 28), false, 1u << 28, 1},
        {300000000.25, false, 300000000u, 1},
        {-1.5, true, uint32_t(-1610612736), 1073741824u},
        {-0.5, true, uint32_t(-536870912), 1073741824u},
        // Past 32 bits the numerator is clamped, never an undefined conversion.
        {1e12, false, 0xFFFFFFFFu, 1},
        {-1e12, true, uint32_t(INT32_MIN), 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.v);
        uint32_t r[2];
        // The expected pairs scale by a power of two and drop the rest: 1/3 becomes 357913941 over
        // 2^30. The large values in the table get denominator 1, so 300000000.25 loses its
        // quarter.
        IgcTiffTag::DenormalizeRational(c.v, c.isSigned, "p", r);
        EXPECT_EQ(c.num, r[0]);
        EXPECT_EQ(c.den, r[1]);
    }
}

TEST(IgcTiffTag, NegativeUnsignedRationalLogsTheLossAndWritesZero)
{
    // The log is shared, so it is emptied first and again at the end, keeping other tests' events
    // out of this check and this one out of theirs.
    IgcLogEvent::Clear();
    IgcLogEvent::Level(1);
    uint32_t r[2];
    IgcTiffTag::DenormalizeRational(-1.5, false, "/f.tif", r);
    // A negative value has no unsigned form and becomes 0/1, a valid fraction, instead of a
    // wrapped numerator.
    EXPECT_EQ(0u, r[0]);
    EXPECT_EQ(1u, r[1]);
    std::ostringstream log;
    IgcLogEvent::Dump(log);
    EXPECT_NE(std::string::npos,
              log.str().find("IgcTiff (/f.tif): Information lost writing value (-1.5) as (unsigned) RATIONAL"))
        << log.str();
    IgcLogEvent::Clear();
}

TEST(IgcTiffTag, ArraysGrowOnSetOnly)
{
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(), 0, false);
    IgcTiffDir* d = t->append();
    IgcTiffTagIntArray& a = d->stripOffsets_;
    EXPECT_EQ(nullptr, a.get());
    // Setting index 5 of an empty array makes six elements, the gap filled with zeros.
    a.set(5, 7);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 7}), std::vector<uint32_t>(a.get(), a.get() + a.count()));
    EXPECT_TRUE(a.isSet());
    EXPECT_TRUE(a.isDirty());
    // The flag is cleared so that the read below can be shown not to set it again.
    a.markDirty(false);
    // A read past the end is 0 and leaves the array and the flags alone:
    // readers on several threads use it at once.
    EXPECT_EQ(0u, a[9]);
    EXPECT_EQ(6u, a.count());
    EXPECT_FALSE(a.isDirty());
    // The argument is a number of elements, not an index: with six present, get(6) gives a pointer
    // and get(11) gives null.
    EXPECT_EQ(nullptr, a.get(11));
    EXPECT_NE(nullptr, a.get(6));
    a.setArray(0, nullptr);
    EXPECT_EQ(0u, a.count());
    // Emptying the array is a change like any other and marks it dirty.
    EXPECT_TRUE(a.isDirty());
    d->imageWidth_.set(1);
    d->imageLength_.set(1);
}

TEST(IgcTiffTag, TextAndRawSetters)
{
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(), 0, false);
    IgcTiffDir* d = t->append();
    // Text that was never set reads as an empty string, not as null.
    EXPECT_STREQ("", d->software_.get());
    d->software_.set("x");
    EXPECT_STREQ("x", d->software_.get());
    d->software_.set(nullptr);
    EXPECT_STREQ("", d->software_.get());
    // Setting null clears the text but not the tag, which still counts as set.
    EXPECT_TRUE(d->software_.isSet());
    unsigned char const bytes[] = {1, 2, 3};
    d->iccProfile_.set(3, bytes);
    // The smart pointer holds its own counted reference, taken before the tag lets go of the
    // buffer.
    IgcSmartPointer<IgcBufBase> kept = d->iccProfile_.get();
    // The cast picks the overload that takes a buffer.
    d->iccProfile_.set(static_cast<IgcBufBase const*>(nullptr));
    // The 9 is there to be overwritten: it shows that get() stores 0 for an empty tag and does not
    // leave n untouched.
    uint32_t n = 9;
    EXPECT_EQ(nullptr, d->iccProfile_.get(&n));
    EXPECT_EQ(0u, n);
    // A buffer taken out outlives the tag's reference.
    ASSERT_TRUE(kept);
    EXPECT_EQ(3, kept->bufConst()[2]);
    d->imageWidth_.set(1);
    d->imageLength_.set(1);
}

}  // namespace
