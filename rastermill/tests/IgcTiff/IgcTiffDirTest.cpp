// Directories: reading (matching, limits, required tags, estimated byte
// counts), writing (layout, rewrite rules) and the derived values.

#include "Igc/IgcLogEvent.h"
#include "IgcTiffTestKit.h"

#include <algorithm>
#include <sstream>
#include <thread>

namespace {

using namespace IgcTiffTestKit;
using Entries = std::vector<TiffMaker::Entry>;

// Builds small TIFF files in memory with TiffMaker, opens them through IgcTiff::Create, and checks
// what the directory reader took in and what the writer put out. The helpers here make a file of
// one IFD, catch the text of a failed open and read the event log. Tests that write keep the
// memory file outside an inner scope: leaving the scope releases the IgcTiff, which writes changed
// directories, and TiffReader then parses the resulting bytes on its own. Most cases run for both
// byte orders, and the log is shared state that tests clear around their use of it.
std::string OneIfd(bool big, std::function<Entries(TiffMaker&)> entries, uint32_t* ifdAt = nullptr)
{
    TiffMaker t(big);
    Entries const e = entries(t);
    uint32_t const at = t.ifd(e);
    t.first(at);
    if (ifdAt)
        *ifdAt = at;
    return t.bytes();
}

// Gives the text of the exception that opening raises, or an empty string if the file opens. The
// memory file is made read-only, so the attempt can't change the bytes under test.
std::string OpenError(std::string const& bytes, bool lenient)
{
    return Thrown([&] { IgcTiff::Create(IgcTiffMemFile::Make(bytes, false), 0, lenient); });
}

std::string LogText()
{
    std::ostringstream s;
    IgcLogEvent::Dump(s);
    return s.str();
}

// The search resumes one character after the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa".
size_t Count(std::string const& s, std::string const& what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// An IFD of zero entries heads a chain whose second IFD is a normal 2 x 2 image. Strict opening
// fails on the missing size, while lenient opening keeps the empty directory and still follows its
// link, giving two directories.
TEST(IgcTiffDir, EmptyDirectoryNeedsLeniency)
{
    for (bool big : {false, true}) {
        TiffMaker t(big);
        uint32_t const strip = t.here();
        t.pad(8);
        uint32_t const second = t.ifd(t.greyImage(2, 2, strip));
        uint32_t const empty = t.ifd({}, second);
        t.first(empty);
        EXPECT_EQ("Missing required TIFF tag: Image Length", OpenError(t.bytes(), false));
        IgcSmartPointer<IgcTiff> f = IgcTiff::Create(IgcTiffMemFile::Make(t.bytes(), false), 0, true);
        ASSERT_EQ(2u, f->numDirs());
        IgcTiffDir* d = f->dir(0);
        // With no image length there are no strips, so no byte counts are estimated either.
        EXPECT_EQ(0, d->numberOfStrips());
        EXPECT_FALSE(d->stripByteCounts_.isSet());
        IgcTiffDir again(f.get(), nullptr);
        // readDir returns the offset of the following IFD, which must come out right even when the
        // next-IFD word directly follows a zero entry count.
        EXPECT_EQ(second, again.readDir(empty, true));
        EXPECT_EQ(empty, again.offset());
    }
}

// The first IFD has 120 entries, of which 99 are taken in. The next-IFD word lies after all 120,
// so the reader must step over the surplus by the stored count; stopping after entry 99 would take
// entry data for the link.
TEST(IgcTiffDir, MoreThan99EntriesWarnOnceAndFindTheNextWord)
{
    IgcLogEvent::Clear();
    IgcLogEvent::Level(1);
    for (bool big : {false, true}) {
        TiffMaker t(big);
        uint32_t const strip = t.here();
        t.pad(8);
        uint32_t const second = t.ifd(t.greyImage(3, 3, strip));
        Entries e = t.greyImage(2, 2, strip);
        // Filler tags 40009 and up are unknown to the reader but still use up the limit, which is
        // what pushes Software out of reach.
        while (e.size() < 110)
            e.push_back(t.shorts(uint16_t(40000 + e.size()), {1}));
        e.push_back(t.ascii(305, "late", 4));  // entry 111: past the limit
        while (e.size() < 120)
            e.push_back(t.shorts(uint16_t(50000 + e.size()), {1}));
        t.first(t.ifd(e, second));
        // Cleared for each byte order, so that the count of one warning below belongs to a single
        // open.
        IgcLogEvent::Clear();
        IgcSmartPointer<IgcTiff> f = IgcTiff::Create(IgcTiffMemFile::Make(t.bytes(), false), 0, false);
        ASSERT_EQ(2u, f->numDirs());
        EXPECT_EQ(2u, f->dir(0)->imageWidth_.get());
        EXPECT_FALSE(f->dir(0)->software_.isSet());
        // Width 3 belongs to the second IFD, which proves that the link was read from the right
        // place.
        EXPECT_EQ(3u, f->dir(1)->imageWidth_.get());
        std::string const log = LogText();
        EXPECT_EQ(1u, Count(log, "IgcTiff (readEntries): TIFF Internal Error: MAX_TAGS limit (99) exceeded")) << log;
    }
    IgcLogEvent::Clear();
}

// The entries are reversed before they are written, so tags descend in the file and the reader
// can't rely on sorted order. Writing the directory back must give strictly ascending tags without
// the unknown tag 700 and without the duplicate 305.
TEST(IgcTiffDir, UnsortedEntriesAreAllReadAndUnknownTagsDropped)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        uint32_t ifd = 0;
        std::string const bytes = OneIfd(big, [](TiffMaker& t) {
            Entries e = t.greyImage(4, 2, 8);
            e.push_back(t.shorts(700, {5}));
            e.push_back(t.ascii(305, std::string("sw\0", 3), 3));
            e.push_back(t.ascii(305, std::string("sw2\0", 4), 4));  // twice: the later one holds
            // Reversing also swaps the two Software entries: "sw2" now comes first in the file and
            // "sw" second, which is why "sw" is the value expected below.
            std::reverse(e.begin(), e.end());
            return e;
        }, &ifd);
        auto f = IgcTiffMemFile::Make(bytes);
        {
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
            IgcTiffDir* d = t->dir(0);
            EXPECT_EQ(4u, d->imageWidth_.get());
            EXPECT_EQ(2u, d->imageLength_.get());
            EXPECT_EQ(8u, d->bitsPerSample_[0]);
            EXPECT_EQ(8u, d->stripByteCounts_[0]);
            EXPECT_STREQ("sw", d->software_.get());
            // Setting a tag marks the directory as changed, so it is written when t is released at
            // the end of this scope.
            d->artist_.set("me");
        }
        TiffReader const r(f->bytes);
        uint32_t const now = r.first();
        // The directory was written at a new place and the header now points there, so the checks
        // must start from r.first() and not from the old offset.
        EXPECT_NE(ifd, now);
        // The reader's find answers with tag 0 when the IFD has no such entry.
        EXPECT_EQ(0, r.find(now, 700).tag);
        EXPECT_EQ(305, r.find(now, 305).tag);
        auto const entries = r.entries(now);
        // Strictly less, not less or equal: this also rules out a tag written twice.
        for (size_t i = 1; i < entries.size(); ++i)
            EXPECT_LT(entries[i - 1].tag, entries[i].tag);
    }
}

// A tag may arrive in another type that its kind accepts, but it is written back in the kind's own
// type: a SHORT width becomes LONG (type 4) and a FLOAT resolution becomes RATIONAL (type 5).
TEST(IgcTiffDir, AcceptedTypesAreWrittenInTheKindsType)
{
    for (bool big : {false, true}) {
        std::string const bytes = OneIfd(big, [](TiffMaker& t) {
            Entries e = t.greyImage(4, 2, 8);
            e[0] = t.shorts(256, {4});                         // ImageWidth as SHORT
            e.push_back(t.raw(282, 11, 1, t.u32(0x42900000)));  // XResolution as FLOAT 72
            return e;
        });
        auto f = IgcTiffMemFile::Make(bytes);
        {
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
            // No value has changed, so the directory is marked by hand to make closing write it.
            t->dir(0)->dirtyTags(true);
        }
        TiffReader const r(f->bytes);
        auto const w = r.find(r.first(), 256);
        EXPECT_EQ(4, w.type);
        // In a big-endian file a SHORT sits in the upper half of the 4-byte field, so copying the
        // old field unchanged would read here as 4 x 65536 instead of 4.
        EXPECT_EQ(4u, w.fieldWord);
        auto const x = r.find(r.first(), 282);
        EXPECT_EQ(5, x.type);
        // The rational is 1207959552 / 16777216, which is exactly 72: the denominator is 2 to the
        // 24th and the numerator is 72 times that.
        EXPECT_EQ(1207959552u, r.u32(x.fieldWord));
        EXPECT_EQ(16777216u, r.u32(x.fieldWord + 4));
    }
}

// A known tag with a type its kind doesn't take, or with a count of 0, fails the open, and
// leniency doesn't help. The last case shows that tag 264 has its type checked too, although its
// value is ignored.
TEST(IgcTiffDir, RefusedTypesAreBadTags)
{
    struct Case {
        char const* name;
        std::function<TiffMaker::Entry(TiffMaker&)> entry;
    } const cases[] = {
        {"StripOffsets as RATIONAL", [](TiffMaker& t) { return t.rational(273, 8, 1); }},
        {"Software as BYTE", [](TiffMaker& t) { return t.raw(305, 1, 3, "ab"); }},
        {"ImageWidth as DOUBLE", [](TiffMaker& t) { return t.raw(256, 12, 1, t.u64(0)); }},
        {"XResolution as LONG", [](TiffMaker& t) { return t.longs(282, {72}); }},
        {"ICC profile as BYTE", [](TiffMaker& t) { return t.raw(34675, 1, 2, "ab"); }},
        {"count 0", [](TiffMaker& t) { return t.longs(256, {}); }},
        {"type 14", [](TiffMaker& t) { return t.raw(256, 14, 1, "\1"); }},
        {"ignored tag, type 99", [](TiffMaker& t) { return t.raw(264, 99, 1, "\1"); }},
    };
    for (bool big : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            std::string const bytes = OneIfd(big, [&](TiffMaker& t) {
                Entries e = t.greyImage(4, 2, 8);
                e.push_back(c.entry(t));
                // The bad entry joins the good ones and may repeat a tag, as with 256. Sorting
                // keeps the file in tag order, so that the bad entry is the one thing wrong with
                // it.
                std::sort(e.begin(), e.end(), [](auto const& a, auto const& b) { return a.tag < b.tag; });
                return e;
            });
            EXPECT_EQ("Bad TIFF tag", OpenError(bytes, false));
            EXPECT_EQ("Bad TIFF tag", OpenError(bytes, true));
        }
    }
}

// Unlike a known tag, an unknown one is skipped before its type or count is looked at. Type 99 has
// no element size and the count is the largest 32-bit value, so working out a data size here would
// go wrong.
TEST(IgcTiffDir, UnknownTagsOfAnyTypeArePassedOver)
{
    std::string const bytes = OneIfd(false, [](TiffMaker& t) {
        Entries e = t.greyImage(4, 2, 8);
        e.push_back(t.raw(700, 99, 0xFFFFFFFFu, "\1\2\3\4"));
        return e;
    });
    EXPECT_EQ("", OpenError(bytes, false));
}

// Without StripByteCounts, an uncompressed strip is estimated as bytes per row times rows per
// strip. For 10 pixels of 8 bits and 3 rows that is 30, or 90 with three interleaved samples.
// Compressed data has no size that follows from the geometry, so there the tag stays required.
TEST(IgcTiffDir, MissingByteCountsAreEstimatedForUncompressedStrips)
{
    struct Case {
        uint32_t width, length, rows, bits, spp, planar, compression;
        std::vector<uint32_t> counts;  // expected; empty: "Strip Byte Counts"
    } const cases[] = {
        {10, 7, 7, 8, 1, 1, 1, {70}},
        {10, 7, 3, 8, 1, 1, 1, {30, 30, 30}},         // the last strip gets the full amount too
        {10, 7, 3, 8, 3, 1, 1, {90, 90, 90}},
        {10, 7, 3, 8, 3, 2, 1, {30, 30, 30, 30, 30, 30, 30, 30, 30}},
        {10, 7, 100, 1, 1, 1, 1, {14}},               // one strip: 2-byte rows x the image length
        {10, 7, 3, 8, 1, 1, 32773, {}},
    };
    for (bool big : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.spp << " x " << c.bits << " bits, planar "
                                            << c.planar << ", compression " << c.compression);
            // The offsets array needs one value per strip. For uncompressed cases that is the
            // number of expected counts, such as 9 for three planes of three strips; the
            // compressed case has 7 rows in strips of 3, which makes 3.
            size_t const strips = c.compression == 1 ? std::max<size_t>(c.counts.size(), 1) : 3;
            std::string const bytes = OneIfd(big, [&](TiffMaker& t) {
                std::vector<uint32_t> offsets(strips, 8);
                return Entries{t.longs(256, {c.width}), t.longs(257, {c.length}), t.shorts(258, {c.bits}),
                               t.shorts(259, {c.compression}), t.shorts(262, {1}), t.longs(273, offsets),
                               t.shorts(277, {c.spp}), t.longs(278, {c.rows}), t.shorts(284, {c.planar})};
            });
            if (c.counts.empty()) {
                EXPECT_EQ("Missing required TIFF tag: Strip Byte Counts", OpenError(bytes, false));
                continue;
            }
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(bytes, false), 0, false);
            IgcTiffDir* d = t->dir(0);
            // ASSERT, because the comparison below builds a vector from the array's pointer and
            // count.
            ASSERT_TRUE(d->stripByteCounts_.isSet());
            EXPECT_EQ(c.counts, std::vector<uint32_t>(d->stripByteCounts_.get(),
                                                      d->stripByteCounts_.get() + d->stripByteCounts_.count()));
        }
    }
}

// Each case spoils a valid grey image in one way and names the message for strict and for lenient
// opening; an empty string means that the file opens. A palette image without its colour map is
// refused in both modes.
TEST(IgcTiffDir, RequiredTags)
{
    struct Case {
        char const* name;
        std::function<void(Entries&, TiffMaker&)> spoil;
        char const* strict;
        // Width and length are checked as a pair, so a missing width is reported under the name
        // Image Length too.
        char const* lenient;
    } const cases[] = {
        {"no width", [](Entries& e, TiffMaker&) { e.erase(e.begin()); }, "Missing required TIFF tag: Image Length", ""},
        {"no strip offsets", [](Entries& e, TiffMaker&) { e.erase(e.begin() + 5); },
         "Missing required TIFF tag: Strip Offsets", ""},
        {"tiled, no tile offsets", [](Entries& e, TiffMaker& t) {
             e.push_back(t.longs(322, {16}));
             e.push_back(t.longs(323, {16}));
         }, "Missing required TIFF tag: Tile Offsets", ""},
        {"tiled, no tile byte counts", [](Entries& e, TiffMaker& t) {
             e.push_back(t.longs(322, {16}));
             e.push_back(t.longs(323, {16}));
             e.push_back(t.longs(324, {8}));
         }, "Missing required TIFF tag: Tile Byte Counts", ""},
        {"palette without colormap", [](Entries& e, TiffMaker& t) { e[4] = t.shorts(262, {3}); },
         "Missing required TIFF tag: Colormap", "Missing required TIFF tag: Colormap"},
    };
    // The cases change entries by position in greyImage's tag order: 0 is ImageWidth, 4 is the
    // photometric tag 262 and 5 is StripOffsets. A change to that order would break them.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const bytes = OneIfd(false, [&](TiffMaker& t) {
            Entries e = t.greyImage(4, 2, 8);
            c.spoil(e, t);
            return e;
        });
        EXPECT_EQ(c.strict, OpenError(bytes, false));
        EXPECT_EQ(c.lenient, OpenError(bytes, true));
    }
}

// A new directory is written with its out-of-line values first and the IFD after them, on an even
// offset and with its tags ascending, although the tags are set here in another order.
TEST(IgcTiffDir, AFreshDirectoryIsLaidOutValuesFirst)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        ByteOrder order(big);
        auto f = IgcTiffMemFile::Make();
        uint32_t ifd = 0;
        {
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
            IgcTiffDir* d = t->append();
            d->software_.set("a much longer text");
            d->imageWidth_.set(3);
            d->imageLength_.set(5);
            d->rowsPerStrip_.set(2);
            d->extraSamples_.setArray(0, nullptr);
            d->artist_.set("odd");
            // writeDir returns 1 when it wrote the directory and 0 when nothing had changed. The
            // second call below must leave the file alone, hence the counters reset in between.
            EXPECT_EQ(1, d->writeDir(nullptr));
            ifd = d->offset();
            f->resetCounts();
            EXPECT_EQ(0, d->writeDir(nullptr));
            EXPECT_EQ(0, f->writes + f->appends);
        }
        TiffReader const r(f->bytes);
        EXPECT_EQ(ifd, r.first());
        EXPECT_EQ(0u, ifd % 2);
        EXPECT_EQ(0u, r.next(ifd));
        auto const e = r.entries(ifd);
        std::vector<uint16_t> tags;
        for (auto const& x : e) {
            tags.push_back(x.tag);
            // Element sizes are 2 for SHORT, 1 for ASCII and 4 for the LONGs. A value of up to 4
            // bytes sits in the entry itself, so "odd" with its NUL stays inline, while the 20
            // bytes of the long Software text go out of line and the field holds their offset.
            if (uint64_t(x.count) * (x.type == 3 ? 2 : x.type == 2 ? 1 : 4) > 4) {
                EXPECT_LT(x.fieldWord, ifd) << x.tag;  // out-of-line values come first
            }
        }
        // ResolutionUnit is always there; ExtraSamples without values is not.
        EXPECT_EQ((std::vector<uint16_t>{256, 257, 273, 278, 279, 296, 305, 315}), tags);
        // ResolutionUnit is at index 5 of the tags above. Its value follows the 2-byte entry
        // count, five 12-byte entries and 8 bytes of its own entry; it is read as 16 bits because
        // a SHORT sits at the start of the field.
        EXPECT_EQ(2u, r.u16(ifd + 2 + 12 * 5 + 8));
        // Three strips: the short arrays are written extended by zeros.
        auto const offsets = r.find(ifd, 273);
        // Five rows in strips of 2 make three strips, the last with one row.
        EXPECT_EQ(3u, offsets.count);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(0u, r.u32(offsets.fieldWord + 4 * uint32_t(i)));
        EXPECT_EQ(3u, r.find(ifd, 279).count);
    }
}

// A rewritten directory stays at its offset while its entries fit and moves when they don't. In
// both cases the second directory must remain reachable, which the reopening at the end checks.
TEST(IgcTiffDir, InPlaceRewritesKeepTheChain)
{
    for (bool big : {false, true}) {
        TiffMaker t(big);
        uint32_t const strip = t.here();
        t.pad(8);
        Entries first = t.greyImage(4, 2, strip);
        first.push_back(t.ascii(305, "sw", 3));
        first.push_back(t.ascii(315, "ar", 3));
        uint32_t const a = t.ifd(first);
        uint32_t const aNext = t.lastNextWord();
        uint32_t const b = t.ifd(t.greyImage(5, 2, strip));
        t.first(a);
        // The first IFD was made before the second one's offset was known, so its link is filled
        // in afterwards.
        t.patch32(aNext, b);
        auto f = IgcTiffMemFile::Make(t.bytes());
        {
            IgcSmartPointer<IgcTiff> tf = IgcTiff::Create(f, 0, false);
            IgcTiffDir* d = tf->dir(0);
            // Fewer entries in place: the next-IFD word follows the entries.
            d->artist_.markSet(false);
            // Clearing the set mark drops the tag from the next write. dirtyTags(true) then makes
            // writeDir do its work.
            d->software_.markSet(false);
            d->dirtyTags(true);
            d->writeDir(nullptr);
            EXPECT_EQ(a, d->offset());
            // More entries than the IFD has room for: moved, still linked on.
            for (IgcTiffTagAscii* tag : {&d->make_, &d->model_, &d->pageName_, &d->copyright_})
                tag->set("x");
            d->writeDir(nullptr);
            // The moved directory is the first of the chain, so the header has to point at its new
            // place as well.
            EXPECT_NE(a, d->offset());
            tf->dir(1)->dirtyTags(false);
        }
        IgcSmartPointer<IgcTiff> again = IgcTiff::Create(IgcTiffMemFile::Make(f->bytes, false), 0, false);
        ASSERT_EQ(2u, again->numDirs());
        EXPECT_STREQ("x", again->dir(0)->copyright_.get());
        EXPECT_EQ(5u, again->dir(1)->imageWidth_.get());
    }
}

// A directory can't be written without both image width and length, and one from a read-only file
// can't be written at all.
TEST(IgcTiffDir, WritingNeedsTheSizeAndPermission)
{
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(), 0, false);
    IgcTiffDir* d = t->append();
    d->imageWidth_.set(1);
    EXPECT_EQ("Missing required TIFF tag: Image Length", Thrown([&] { d->writeDir(nullptr); }));
    // Completes the size before t is released: closing writes the changed directory, which would
    // fail without a length.
    d->imageLength_.set(1);

    TiffMaker m(false);
    m.first(m.ifd(m.greyImage(1, 1, 8)));
    IgcSmartPointer<IgcTiff> ro = IgcTiff::Create(IgcTiffMemFile::Make(m.bytes(), false), 0, false);
    EXPECT_EQ("Permission denied for file: /mem.tif", Thrown([&] { ro->dir(0)->writeDir(nullptr); }));
}

// A directory without tags takes 2 bytes. With a width of 4 bytes and "ab" of 3 with its NUL, the
// sum is 2 + 48 + 14 = 64.
TEST(IgcTiffDir, TotalTagSetSize)
{
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(), 0, false);
    IgcTiffDir* d = t->append();
    EXPECT_EQ(2, d->totalTagSetSize());
    d->imageWidth_.set(9);
    d->software_.set("ab");
    EXPECT_EQ(2 + 48 + 2 * (4 + 3), d->totalTagSetSize());
    d->imageLength_.set(1);
}

// The default curve has 2 to the power of the bit depth entries, 256 for 8 bits, repeated for each
// colour channel. Extra samples get no curve of their own.
TEST(IgcTiffDir, DefaultTransferFunction)
{
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(), 0, false);
    IgcTiffDir* d = t->append();
    uint32_t const eight[] = {8, 8, 8};
    d->bitsPerSample_.setArray(3, eight);
    d->samplesPerPixel_.set(3);
    uint32_t const* f = d->defaultTransferFunction();
    ASSERT_EQ(768u, d->transferTableSize());
    struct At {
        int i;
        // The values are 65535 x (i / 255) to the power 2.2, rounded to nearest: i = 1 gives 0.33
        // and so 0, i = 2 gives 1.53 and so 2, and i = 255 gives the full 65535.
        uint32_t v;
    } const at[] = {{0, 0}, {1, 0}, {2, 2}, {3, 4}, {128, 14386}, {254, 64971}, {255, 65535}};
    for (auto const& a : at)
        EXPECT_EQ(a.v, f[a.i]) << a.i;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(f[i], f[256 + i]);
        EXPECT_EQ(f[i], f[512 + i]);
    }
    // RGB with an alpha is still three curves; grey with an alpha one.
    d->samplesPerPixel_.set(1);
    d->defaultTransferFunction();
    EXPECT_EQ(256u, d->transferTableSize());
    uint32_t const extra[] = {1};
    d->samplesPerPixel_.set(2);
    d->extraSamples_.setArray(1, extra);
    // Two samples less one extra sample leave one colour channel, so one curve of 256. The table
    // is asked for again because its size follows from the last call.
    d->defaultTransferFunction();
    EXPECT_EQ(256u, d->transferTableSize());
    double const* rbw = d->defaultRefBlackWhite();
    EXPECT_EQ((std::vector<double>{0, 256, 0, 256, 0, 256}), std::vector<double>(rbw, rbw + 6));
    d->imageWidth_.set(1);
    d->imageLength_.set(1);
}

// Values that can't be used are replaced while reading instead of failing the open. RowsPerStrip 0
// counts as absent, which makes the image one strip, and a single subsampling factor of 0 becomes
// the pair 2, 2.
TEST(IgcTiffDir, OddValuesAreRepairedOnReading)
{
    IgcLogEvent::Clear();
    IgcLogEvent::Level(1);
    std::string const bytes = OneIfd(false, [](TiffMaker& t) {
        Entries e = t.greyImage(4, 6, 8);
        e[7] = t.longs(278, {0});
        e.push_back(t.shorts(530, {0}));
        return e;
    });
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(bytes, false), 0, false);
    IgcTiffDir* d = t->dir(0);
    EXPECT_FALSE(d->rowsPerStrip_.isSet());
    EXPECT_EQ(1, d->numberOfStrips());
    EXPECT_NE(std::string::npos, LogText().find("RowsPerStrip of 0 taken as absent"));
    ASSERT_EQ(2u, d->ycbcrSubsampling_.count());
    EXPECT_EQ(2u, d->ycbcrSubsampling_[0]);
    EXPECT_EQ(2u, d->ycbcrSubsampling_[1]);
    // The repairs don't mark the directory as changed, so merely opening a file gives no cause to
    // rewrite it.
    EXPECT_EQ(0, d->dirtyTags());
    IgcLogEvent::Clear();
}

TEST(IgcTiffDir, StripAndTileCounts)
{
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(), 0, false);
    IgcTiffDir* d = t->append();
    d->imageWidth_.set(300);
    d->imageLength_.set(100);
    EXPECT_EQ(1, d->numberOfStrips());
    d->rowsPerStrip_.set(30);
    // 100 rows in strips of 30 make 3 full strips and one of 10 rows.
    EXPECT_EQ(4, d->numberOfStrips());
    d->planarConfig_.set(2);
    d->samplesPerPixel_.set(3);
    EXPECT_EQ(12, d->numberOfStrips());
    // stripsPerImage counts one plane, so it stays at 4 while numberOfStrips is 4 x 3 for separate
    // planes.
    EXPECT_EQ(4, d->stripsPerImage());
    d->planarConfig_.set(1);
    d->imageLength_.set(200);
    d->tileWidth_.set(128);
    d->tileLength_.set(128);
    // 300 x 200 pixels in tiles of 128 need 3 across and 2 down. A tile width of 0, set next, must
    // give 0 tiles and not a division by zero.
    EXPECT_EQ(6, d->numberOfTiles());
    d->tileWidth_.set(0);
    EXPECT_EQ(0, d->numberOfTiles());
    d->imageLength_.set(0);
    EXPECT_EQ(0, d->numberOfStrips());
    uint32_t const one[] = {1};
    d->bitsPerSample_.setArray(1, one);
    d->samplesPerPixel_.set(1);
    d->imageWidth_.set(10);
    // 10 pixels of 1 bit are rounded up to 2 whole bytes.
    EXPECT_EQ(2, d->scanlineSize());
    // The length was set to 0 above and the tiling is incomplete, so both are put right before
    // closing writes the directory.
    d->imageLength_.set(1);
    d->tileWidth_.markSet(false);
    d->tileLength_.markSet(false);
}

// Strip and tile readers on several threads use one directory's counts and
// arrays at once; run under ThreadSanitizer this stays clean.
TEST(IgcTiffDir, ConcurrentReadersShareADirectory)
{
    std::string const bytes = OneIfd(true, [](TiffMaker& t) {
        // 100 rows in strips of 4 give the 25 strips that these arrays describe.
        std::vector<uint32_t> const offsets(25, 8), counts(25, 40);
        return Entries{t.longs(256, {40}), t.longs(257, {100}), t.shorts(258, {16}), t.shorts(262, {1}),
                       t.longs(273, offsets), t.longs(278, {4}), t.longs(279, counts)};
    });
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(bytes, false), 0, false);
    IgcTiffDir* d = t->dir(0);
    std::vector<std::thread> readers;
    // Sized before the threads start and with one element for each, so the readers share no
    // element and the vector doesn't move under them.
    std::vector<int64_t> sums(8, 0);
    for (int r = 0; r < 8; ++r)
        readers.emplace_back([d, &sums, r] {
            for (int i = 0; i < 2000; ++i) {
                int64_t const n = d->numberOfStrips();
                sums[size_t(r)] += n + d->stripsPerImage() + d->scanlineSize() + d->isTiled();
                // Indexes 25 to 29 lie past the 25 stored values on purpose. Such a read must not
                // extend the array, which the count check after the joins confirms.
                sums[size_t(r)] += d->stripOffsets_[uint32_t(i % 30)] + d->stripByteCounts_[uint32_t(i % 30)];
            }
        });
    for (auto& th : readers)
        th.join();
    // All threads did the same reads, so a sum that differs from the first shows that one of them
    // saw other values.
    for (int64_t s : sums)
        EXPECT_EQ(sums[0], s);
    EXPECT_EQ(25u, d->stripOffsets_.count());
}

}  // namespace
