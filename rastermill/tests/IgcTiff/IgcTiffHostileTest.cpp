// Hostile directories: every one ends in a defined engine exception (or a
// sound directory), never a crash, a hang or a buffer sized from a field.

#include "IgcTiffTestKit.h"

#include <random>

namespace {

using namespace IgcTiffTestKit;
using Entries = std::vector<TiffMaker::Entry>;

// What opening the stream raises: "" when it opens.
std::string Open(std::string const& bytes, bool lenient = false, bool writeable = false)
{
    return Thrown([&] {
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(bytes, writeable), 0, lenient);
    });
}

std::string Stream(bool big, std::function<Entries(TiffMaker&)> entries, int entryCount = -1)
{
    TiffMaker t(big);
    t.pad(8);
    Entries const e = entries(t);
    t.first(t.ifd(e, 0, entryCount));
    return t.bytes();
}

TEST(IgcTiffHostile, FieldsThatReachPastTheFile)
{
    char const* eof = "Unexpected end of file";
    struct Case {
        char const* name;
        std::function<std::string(bool)> make;
        char const* text;  // a prefix of the message
    } const cases[] = {
        {"entry count past the end",
         [](bool big) { return Stream(big, [](TiffMaker& t) { return t.greyImage(2, 2, 8); }, 65535); }, eof},
        {"huge value count",
         [](bool big) {
             return Stream(big, [](TiffMaker& t) {
                 Entries e = t.greyImage(2, 2, 8);
                 e[5] = TiffMaker::Entry{273, 4, 0x40000000u, t.u32(8) + t.u32(8)};
                 return e;
             });
         },
         "Bad TIFF tag"},
        {"count x width past 32 bits",
         [](bool big) {
             return Stream(big, [](TiffMaker& t) {
                 Entries e = t.greyImage(2, 2, 8);
                 e[5] = TiffMaker::Entry{273, 4, 0xFFFFFFFFu, t.u32(8) + t.u32(8)};
                 return e;
             });
         },
         "Bad TIFF tag"},
        {"value position past the end",
         [](bool big) {
             TiffMaker t(big);
             Entries e = t.greyImage(2, 2, 8);
             e.push_back(t.ascii(305, "0123456789", 11));
             t.first(t.ifd(e));
             std::string s = t.bytes();
             // The Software entry is the last: point its value far away.
             TiffReader const r(s);
             uint32_t const at = r.first() + 2 + 12 * 9 + 8;
             t.patch32(at, 0xFFFFFFF0u);
             return t.bytes();
         },
         "Bad TIFF tag"},
        {"first IFD past the end",
         [](bool big) {
             TiffMaker t(big);
             t.first(0x7FFFFFF0u);
             t.pad(8);
             return t.bytes();
         },
         eof},
        {"SubIFD past the end",
         [](bool big) {
             return Stream(big, [](TiffMaker& t) {
                 Entries e = t.greyImage(2, 2, 8);
                 e.push_back(t.longs(330, {0xFFFFFFF0u}));
                 return e;
             });
         },
         eof},
        {"SubIFDs naming their own directory",
         [](bool big) {
             TiffMaker t(big);
             t.pad(8);
             Entries e = t.greyImage(2, 2, 8);
             uint32_t const self = t.here() + (t.here() & 1);
             e.push_back(t.longs(330, {self}));
             uint32_t const at = t.ifd(e);
             EXPECT_EQ(self, at);
             t.first(at);
             return t.bytes();
         },
         "File is corrupt"},
    };
    for (bool big : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            std::string const bytes = c.make(big);
            for (bool lenient : {false, true}) {
                std::string const got = Open(bytes, lenient);
                EXPECT_EQ(0u, got.rfind(c.text, 0)) << got;
            }
        }
    }
}

TEST(IgcTiffHostile, HugeGeometryAllocatesNothingFromIt)
{
    for (bool big : {false, true}) {
        std::string const bytes = Stream(big, [](TiffMaker& t) {
            return Entries{t.longs(256, {0xFFFFFFFFu}), t.longs(257, {0xFFFFFFFFu}), t.shorts(258, {0xFFFF}),
                           t.shorts(259, {1}), t.shorts(262, {1}), t.longs(273, {8, 8}),
                           t.shorts(277, {0xFFFF}), t.longs(278, {1}), t.shorts(284, {2})};
        });
        auto f = IgcTiffMemFile::Make(bytes, true);
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
        IgcTiffDir* d = t->dir(0);
        // Estimated only for the strips that have an offset.
        EXPECT_EQ(2u, d->stripByteCounts_.count());
        EXPECT_EQ(0xFFFFFFFFu, d->stripByteCounts_[0]);
        EXPECT_GT(d->numberOfStrips(), int64_t(0xFFFFFFFFu));
        EXPECT_GT(d->scanlineSize(), 0);
        // Writing it back would need billions of offsets: refused, nothing grows.
        EXPECT_EQ(0u, Thrown([&] { d->writeDir(nullptr); }).rfind("Strip number range error", 0));
        EXPECT_EQ(2u, d->stripOffsets_.count());
        d->dirtyTags(false);
        d->offset(1);
    }
}

TEST(IgcTiffHostile, HugeTileGridsCountWithoutOverflow)
{
    std::string const bytes = Stream(false, [](TiffMaker& t) {
        return Entries{t.longs(256, {0xFFFFFFFFu}), t.longs(257, {0xFFFFFFFFu}), t.shorts(258, {8}),
                       t.shorts(262, {1}), t.longs(322, {1}), t.longs(323, {1}), t.longs(324, {8}),
                       t.longs(325, {1}), t.longs(32997, {0xFFFFFFFFu})};
    });
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(bytes, false), 0, false);
    EXPECT_TRUE(t->dir(0)->isTiled());
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), t->dir(0)->numberOfTiles());
}

// Random corruption of a valid stream with SubIFDs and three directories:
// each variant opens or fails with an engine exception, under the
// sanitizers, in bounded time.
TEST(IgcTiffHostile, CorruptedStreamsFailCleanly)
{
    for (bool big : {false, true}) {
        TiffMaker t(big);
        t.pad(16);
        uint32_t const sub = t.ifd(t.greyImage(2, 2, 8));
        Entries first = t.greyImage(4, 4, 8);
        first.push_back(t.longs(330, {sub}));
        first.push_back(t.ascii(305, "some software", 14));
        first.push_back(t.rational(282, 72, 1));
        uint32_t const a = t.ifd(first);
        uint32_t const aNext = t.lastNextWord();
        uint32_t const b = t.ifd(t.greyImage(3, 3, 8));
        t.first(a);
        t.patch32(aNext, b);
        std::string const good = t.bytes();
        ASSERT_EQ("", Open(good));
        std::mt19937 rng(big ? 7 : 11);
        int opened = 0;
        for (int round = 0; round < 3000; ++round) {
            std::string s = good;
            int const flips = 1 + int(rng() % 4);
            for (int i = 0; i < flips; ++i) {
                size_t const at = 4 + rng() % (s.size() - 4);
                s[at] = char(rng() % 3 == 0 ? 0xFF : rng());
            }
            if (rng() % 8 == 0)
                s.resize(rng() % s.size());
            opened += Open(s, rng() % 2 == 0, rng() % 2 == 0).empty();
        }
        EXPECT_GT(opened, 0);
    }
}

}  // namespace
