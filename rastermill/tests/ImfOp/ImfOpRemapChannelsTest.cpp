// Channel remapping: each byte position through its own table, checked
// against that rule over the 8-bit fixtures, against libvips maplut, its
// refusals, the count rule of init, and the node-chain text.

#include "ImfOpTestKit.h"
#include "IrsTestThrown.h"

#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_RemapChannels.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ImfOpTest;
using Table = std::array<unsigned char, 256>;

IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

Table Identity()
{
    Table t;
    for (int v = 0; v < 256; ++v)
        t[v] = (unsigned char)v;
    return t;
}
Table Inverting()
{
    Table t;
    for (int v = 0; v < 256; ++v)
        t[v] = (unsigned char)(255 - v);
    return t;
}
// A table of its own for each position: no two positions agree much.
Table Scramble(int position)
{
    // The multiplier 2 * position + 3 is odd, so each table is a permutation of 0 to 255 and a
    // lookup with a wrong index cannot give the right value by chance. Position 0 takes 100 to 307
    // & 255 = 51, position 1 takes it to 548 & 255 = 36.
    Table t;
    for (int v = 0; v < 256; ++v)
        t[v] = (unsigned char)((v * (2 * position + 3) + 41 * position + 7) & 255);
    return t;
}

// Spreads a vector over the four table arguments of Create. Positions past the end of t become
// null, which is how a shorter set is expressed; entries past the fourth are not passed on.
ImfOp_RemapChannels::Ptr Remap(std::vector<Table> const& t, IgcRectArea const& area = IgcRectArea())
{
    auto at = [&](std::size_t i) { return i < t.size() ? t[i].data() : nullptr; };
    return ImfOp_RemapChannels::Create(area, at(0), at(1), at(2), at(3));
}

// Runs filter directly on a raster, with no image or graph around it, so only the table rule
// itself is at work.
TEST(ImfOpRemapChannels, EachBytePositionGoesThroughItsOwnTable)
{
    struct Case {
        char const* type;
        std::vector<Table> tables;
        // Also the bound of the component index below: a sample with k at or above it fails the
        // check before tables[k] is read.
        int used;  // the tables the type's positions reach
    };
    std::vector<Table> const scramble4 = {Scramble(0), Scramble(1), Scramble(2), Scramble(3)};
    std::vector<Table> const inverting4(4, Inverting());
    std::vector<Table> const identity4(4, Identity());
    Case const cases[] = {
        {"RGB", {Scramble(0), Scramble(1), Scramble(2)}, 3},
        // Positions, not roles: table 0 is blue in BGR and the pad in xRGB.
        {"BGR", scramble4, 3},
        {"xRGB", scramble4, 4},
        {"CMYK", scramble4, 4},
        {"CMYK228", scramble4, 4},
        // Four tables over grey: table 0 only.
        {"WB", scramble4, 1},
        {"BW", {Scramble(0)}, 1},
        {"Matte", scramble4, 1},
        {"RGBUAlpha", scramble4, 3},
        {"RGBAlpha", inverting4, 3},
        {"CMYK", inverting4, 4},
        {"RGB", identity4, 3},
        {"xRGB", identity4, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        IrsRas const in = MakeFixture(c.type, Box(9, 5));
        // filter works in place, so it gets a copy and the fixture stays as the record of the old
        // values.
        IrsRas const ras = Copy(in);
        Remap(c.tables)->filter(ras);
        // For RGB with the scrambled tables, a first component that was 100 has to read 51
        // afterwards.
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            return k < c.used && v == c.tables[k][std::size_t(Sample(in, x, y, k))];
        }));
        // Alpha has no table of its own: even with four tables given, the fourth must not reach
        // the alpha plane of RGBAlpha or RGBUAlpha.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(in, x, y));
    }
}

TEST(ImfOpRemapChannels, RefusesOtherWidthsAndTooFewTablesLeavingTheRaster)
{
    // 255 - v never equals v for a whole number, so a single sample put through an inverting table
    // before the refusal would show. In the set of three only the middle table can reveal it.
    std::vector<Table> const three = {Identity(), Inverting(), Identity()};
    std::vector<Table> const four(4, Inverting());
    struct Case {
        char const* type;
        std::vector<Table> tables;
        // The whole message, compared exactly. GenericFive cannot be served at all, as an op holds
        // at most four tables. GenericFive16 breaks both the count and the width rule and must
        // report the width, so the width is decided first.
        char const* text;
    } const cases[] = {
        {"CMYK", three, "Incorrect channel count for specified image. Specified: 3 Expected: 4."},
        {"GenericFive", four, "Incorrect channel count for specified image. Specified: 4 Expected: 5."},
        {"RGB16", four, "Unsupported: 16 bit filter not supported."},
        {"GenericFive16", four, "Unsupported: 16 bit filter not supported."},
        {"BW1", four, "Unsupported: 16 bit filter not supported."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        IrsRas const in = MakeFixture(c.type, Box(6, 4));
        IrsRas const ras = Copy(in);
        EXPECT_EQ(IrsTest::Thrown([&] { Remap(c.tables)->filter(ras); }), c.text);
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) { return v == Sample(in, x, y, k); }));

        // Applied, the same refusal comes at freeze, before anything changes.
        ImfOpTest::Module const module(0);
        ImfImage::Ptr const image = ImageOver(in);
        // A counted reference, so the node stays alive and the address compared after the refusal
        // still means the same node.
        IgcSmartPointer<ImfNode> const before = image->node();
        ImfOp_RemapChannels::Ptr const op = Remap(c.tables, IgcRectArea(Box(6, 4)));
        // The refused apply has to leave three things as they were: the image's current node, its
        // empty history and the op, which stays unfrozen.
        EXPECT_EQ(IrsTest::Thrown([&] { image->apply(op.get(), nullptr); }), c.text);
        EXPECT_EQ(image->node().get(), before.get());
        EXPECT_EQ(image->collectLen(), 0);
        EXPECT_FALSE(op->isFrozen());
    }
    // The text was compared above; here it is the class. Exceptions are thrown as pointers, so the
    // catch takes a pointer and hands it to a smart pointer before looking at its type.
    try {
        Remap(three)->filter(MakeFixture("CMYK", Box(2, 2)));
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const hold(e);
        EXPECT_NE(dynamic_cast<ImfOpEx_IncorrectChannelCount*>(e), nullptr);
    }
    try {
        Remap(four)->filter(MakeFixture("RGB16", Box(2, 2)));
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const hold(e);
        EXPECT_NE(dynamic_cast<ImfOpEx_16BitUnsupported*>(e), nullptr);
    }
}

// The two entry points differ for index samples: applying the op throws, while calling filter
// directly changes nothing and only records a warning.
TEST(ImfOpRemapChannels, AnIndexedImageIsRefusedAtFreezeAndItsIndexRasterLeftAlone)
{
    ImfOpTest::Module const module(0);
    IrsRas const index = MakeFixture("Index", Box(8, 8));
    ImfImage::Ptr const image = ImageOver(index);
    ImfOp_RemapChannels::Ptr const op = Remap({Inverting()}, IgcRectArea(Box(8, 8)));
    EXPECT_EQ(ApplyRefusal(*image, op), "Unsupported: ImfOp_RemapChannels: indexed image not supported.");

    // A second raster with the same content goes through filter, so the first can serve as the
    // reference for it.
    IrsRas const other = MakeFixture("Index", Box(8, 8));
    op->filter(other);
    EXPECT_TRUE(EverySample(other, [&](int x, int y, int k, double v) { return v == Sample(index, x, y, k); }));
    EXPECT_TRUE(op->test_warned());
}

// A null ends the list even when later tables are given: with t1 null the count is 1, although t2
// and t3 are set. The area is readable straight after Create, without attaching or freezing.
TEST(ImfOpRemapChannels, TheCountIsTheTablesBeforeTheFirstNull)
{
    Table const t = Inverting();
    struct Case {
        unsigned char const *t1, *t2, *t3;
        int count;
    } const cases[] = {
        {nullptr, t.data(), t.data(), 1},
        {t.data(), nullptr, t.data(), 2},
        {t.data(), t.data(), nullptr, 3},
        {t.data(), t.data(), t.data(), 4},
    };
    for (Case const& c : cases) {
        ImfOp_RemapChannels::Ptr const op = ImfOp_RemapChannels::Create(IgcRectArea(Box(3, 3)), t.data(), c.t1, c.t2, c.t3);
        EXPECT_EQ(op->channelCount(), c.count);
        EXPECT_TRUE(op->deltaAreaIsSet());
        EXPECT_EQ(op->deltaArea(), IgcRectArea(Box(3, 3)));
    }
}

class ImfOpRemapChannelsGraph : public GraphTest {};

TEST_P(ImfOpRemapChannelsGraph, TilesOverlappingTheAreaAreRemappedWhole)
{
    IrsRas const in = MakeFixture("RGB", Box(300, 200));
    ImfAnchor_SmallRas::Ptr const a = Anchor(in);
    // The op is attached by hand here instead of being applied to an image, so the predecessor is
    // frozen explicitly first.
    a->freeze();
    std::vector<Table> const t = {Scramble(0), Scramble(1), Scramble(2)};
    // Touches the tiles of the first 128 x 128 only.
    ImfOp_RemapChannels::Ptr const op = Remap(t, IgcRectArea(IgcRect(IgcXY(10, 10), IgcXY(20, 20))));
    op->attach(a.get());
    IrsRas const out = RenderAll(*op);
    // The 128 x 128 tile at the origin is remapped whole, the others are the
    // predecessor's.
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
        // The old sample is both the index into the table and the value expected outside the
        // remapped tile. Pixel (127, 127) must change although the area ends at 20, and pixel
        // (128, 0) must not.
        unsigned const was = unsigned(Sample(in, x, y, k));
        return v == (x < 128 && y < 128 ? t[k][was] : was);
    }));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpRemapChannelsGraph, WorkerCounts());

// ---- libvips maplut as the oracle ---------------------------------------------------

class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the final name over the X characters, so it needs a writable array and
        // not a literal. The array is local, hence the copy into path.
        char name[] = "/tmp/ImfOpRemapXXXXXX";
        path = mkdtemp(name);
    }
    // Runs on an early return from a failed ASSERT as well, and removes the directory together
    // with the images in it.
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
    std::string path;
};

TEST(ImfOpRemapChannels, EqualsVipsMaplut)
{
    TempDir dir;
    for (char const* type : {"WB", "RGB"}) {
        SCOPED_TRACE(type);
        IrsRas const in = MakeFixture(type, Box(41, 29));
        // One component is written as binary PGM (P5), three as binary PPM (P6); both store the
        // samples interleaved, one byte each.
        int const n = in.bufRawConst()->pixelType().numComps();
        std::string const src = dir.path + "/in.pnm", lut = dir.path + "/lut.pnm", dst = dir.path + "/out.pnm";
        {
            // The inner block closes the stream, which flushes the file before the vips command
            // reads it.
            std::ofstream f(src, std::ios::binary);
            f << (n == 1 ? "P5" : "P6") << "\n41 29\n255\n";
            for (int y = 0; y < 29; ++y)
                for (int x = 0; x < 41; ++x)
                    for (int k = 0; k < n; ++k)
                        f.put(char(Sample(in, x, y, k)));
        }
        std::vector<Table> const t = {Scramble(0), Scramble(1), Scramble(2)};
        {
            // The lookup table is itself an image of 256 x 1 pixels: pixel v holds entry v of each
            // table, one per band, so v is the outer loop.
            std::ofstream f(lut, std::ios::binary);
            f << (n == 1 ? "P5" : "P6") << "\n256 1\n255\n";
            for (int v = 0; v < 256; ++v)
                for (int k = 0; k < n; ++k)
                    f.put(char(t[k][v]));
        }
        std::string const cmd = "vips maplut " + src + " " + dst + " " + lut;
        // Needs the vips command on the path; a non-zero status ends the test here.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream f(dst, std::ios::binary);
        std::string const all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::size_t const bytes = std::size_t(41 * 29 * n);
        ASSERT_GE(all.size(), bytes);
        // The pixels are taken from the end of the file, so the length and layout of the header
        // vips writes do not matter. They are 1189 bytes for WB and 3567 for RGB.
        std::string const vips = all.substr(all.size() - bytes);

        IrsRas const ras = Copy(in);
        Remap(std::vector<Table>(t.begin(), t.begin() + n))->filter(ras);
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            // The cast is needed where char is signed: a byte of 200 would otherwise compare as
            // -56. Component 1 of pixel (2, 1) in RGB is at (41 + 2) * 3 + 1 = 130.
            return v == (unsigned char)vips[std::size_t((y * 41 + x) * n + k)];
        }));
    }
}

// ---- node-chain text --------------------------------------------------------------------

std::string TableText(Table const& t)
{
    std::string s;
    for (int v = 0; v < 256; ++v) {
        s += std::to_string(t[v]) + " ";
        // True for 15, 31 and so on up to 255, so the text ends with a line break and tables can
        // be joined directly.
        if (v % 16 == 15)
            s += "\n";
    }
    return s;
}

TEST(ImfOpRemapChannels, NodeChainTextAndLoading)
{
    ImfOpTest::Module const module(0);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("WB", Box(1500, 20)));
    a->freeze();
    ImfOp_RemapChannels::Ptr const one = Remap({Scramble(1)}, IgcRectArea(Box(1500, 20)));
    std::string const area = "<IgcRectArea>\n1 rects\n[(0,0)(1500,20)]\n";
    // One table: 16 lines of 16 numbers, each followed by a blank, then an
    // empty line; a clone stores the same.
    std::string const oneText = "ImfOp_RemapChannels <id>\n" + area + "1\n" + TableText(Scramble(1)) + "\n";
    EXPECT_TRUE(GoldenText(*one, oneText));
    // Entry v of the table is 5 v + 48, modulo 256.
    EXPECT_NE(oneText.find("1\n48 53 58 63 68 73 78 83 88 93 98 103 108 113 118 123 \n128 133 "), std::string::npos);
    EXPECT_NE(oneText.find("\n240 245 250 255 4 9 14 19 24 29 34 39 44 49 54 59 \n64 "), std::string::npos);
    EXPECT_TRUE(GoldenText(*one->clone(), oneText));
    // Drops the first line, which carries the object's id and so differs between an op and its
    // reloaded copy.
    auto after = [](std::string const& s) { return s.substr(s.find('\n') + 1); };

    std::vector<Table> const three = {Scramble(0), Scramble(1), Scramble(2)};
    ImfOp_RemapChannels::Ptr const op = Remap(three, IgcRectArea(Box(1500, 20)));
    op->attach(a.get());
    std::string const text = OwnText(*op);
    EXPECT_EQ(after(text), area + "3\n" + TableText(three[0]) + TableText(three[1]) + TableText(three[2]) + "\n");

    IgcLoadRefList refs;
    // The loader finds the predecessor by its stored id in this list, so the anchor must be
    // entered under the id that Record writes.
    refs.insertSorted(IgcLoadRef(a->uniqueStorageId(), static_cast<ImfNode*>(a.get())));
    IgcSmartPointer<ImfNode> const back = LoadText(Record(*op, a->uniqueStorageId()), refs, ImfOp_RemapChannels::LoadSelf);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(after(OwnText(*back)), after(text));
    // The loaded op must point at the very node from the list, not at an equal one.
    EXPECT_EQ(back->predNodeRaw(), a.get());

    // Counts outside 1 to 4, a text that stops early and an unknown
    // predecessor give none, and nothing is left behind.
    std::string const head = "ImfOp_RemapChannels 1\n" + area;
    std::string const tail = "\nPredecessor " + std::to_string(a->uniqueStorageId()) + "\n!END_OF_OBJECT\n";
    // Each text has one defect. The count of 5 comes with five full tables, so only the count can
    // be the reason, and the id raised by 999 is not in refs.
    std::string const broken[] = {
        head + "0\n" + tail,
        head + "5\n" + TableText(three[0]) + TableText(three[1]) + TableText(three[2]) + TableText(three[0]) +
            TableText(three[1]) + tail,
        head + "2\n" + TableText(three[0]),
        head + "1\n" + TableText(three[0]) + "\nPredecessor " + std::to_string(a->uniqueStorageId() + 999) +
            "\n!END_OF_OBJECT\n",
        head,
    };
    for (std::string const& b : broken) {
        SCOPED_TRACE(b.substr(0, 60));
        EXPECT_TRUE(LoadText(b, refs, ImfOp_RemapChannels::LoadSelf).isNull());
    }
    // Entries keep their low 8 bits.
    IgcSmartPointer<ImfNode> const wide = LoadText(head + "1\n" + std::string(255 * 2, ' ') + "300 " + tail, refs,
                                                   ImfOp_RemapChannels::LoadSelf);
    // The 510 blanks count as no entries, so 300 is the only number before the word Predecessor.
    EXPECT_TRUE(wide.isNull());  // 256 numbers are needed
    std::string entries;
    // Runs from 256 to 511, whose low 8 bits are 0 to 255, so the table that comes back is the
    // identity.
    for (int v = 0; v < 256; ++v)
        entries += std::to_string(v + 256) + " ";
    IgcSmartPointer<ImfNode> const low = LoadText(head + "1\n" + entries + tail, refs, ImfOp_RemapChannels::LoadSelf);
    ASSERT_FALSE(low.isNull());
    EXPECT_EQ(after(OwnText(*low)), area + "1\n" + TableText(Identity()) + "\n");
}

}  // namespace
