// Raw debug raster files: names, sizes and byte order against bytes worked
// out here, dump/load round trips over every sample width, alpha
// companions, views, refusals, and raw samples written and read by netpbm.

#include "Irs/IrsRasRaw.h"
#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreateIndexed.h"
#include "IrsRasTestStore.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Checks that rasters written with dump and read with load agree with the raw format: a name
// carrying size and pixel type, and packed samples with the high byte first. Most tests put known
// bytes into a plane with SetPlane or into a file with WriteFile, run dump or load, and compare
// through ReadFile or PlaneMemory. Expected bytes are built here without the code under test, and
// the last test uses the netpbm tools as a second opinion. Each test works in its own directory,
// which matters because load also looks for alpha files lying beside the one it is given.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

using IrsTest::Thrown;

// A fresh directory per test.
std::string TempDir()
{
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    std::string t = testing::TempDir() + "rawXXXXXX";
    EXPECT_NE(mkdtemp(t.data()), nullptr);
    // The slash is part of the result, so callers append a file name directly.
    return t + "/";
}

// A file that cannot be opened reads as empty, so a dump under a wrong name shows up as a size
// mismatch.
Bytes ReadFile(std::string const& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

bool Exists(std::string const& path) { return std::ifstream(path).good(); }

// Replaces an existing file. The stream closes on return, so the file can be loaded or handed to a
// tool at once.
void WriteFile(std::string const& path, Bytes const& b)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<char const*>(b.data()), std::streamsize(b.size()));
}

// The file size of the format: W * H * S samples of B bits, rounded up.
std::size_t FileBytes(Irs::PixelTypeId t, int w, int h)
{
    IrsPixelType const p(t);
    // Rows are not padded, only the end of the file is: 10 x 3 one-bit samples are 30 bits and
    // take 4 bytes. Widening w first makes the whole product a size_t.
    return (std::size_t(w) * h * p.numComps() * p.depth() + 7) / 8;
}

// Bytes of a plane's packed memory from its first sample (the store's
// own layout, which a new normal raster has).
Bytes PlaneMemory(IrsRasConst const& r, bool alpha, std::size_t n)
{
    IrsBuf const* b = r.bufRawConst();
    IrsPixelType const t = alpha ? b->alphaPixelType() : b->pixelType();
    // Accessors take the store's coordinates, so the handle's rect is shifted by its offset.
    IgcRect const sr = IgcRect::FromCorners(r.rect().mn() + r.offset(), r.rect().mx() + r.offset());
    Bytes out(n);
    // Shared by all sample widths; bytesOf turns the accessor's pointer into a plain one, which
    // packed types keep in the member p. The copy starts at a whole byte, so the first sample must
    // lie on a byte boundary, and the plane must have at least n bytes.
    auto take = [&](auto& acc, auto bytesOf) {
        acc.access(b, sr, sr.mn());
        std::memcpy(out.data(), bytesOf(acc.ptr()), n);
        acc.unaccess();
    };
    // The accessor's sample width is a template argument, so a type known only at run time needs a
    // case for each width.
    switch (t.datatype()) {
    case IgcDtBit1Id: { IrsTAccessConst<IgcDtBit1Id> a(false, alpha); take(a, [](auto p) { return p.p; }); break; }
    case IgcDtBit2Id: { IrsTAccessConst<IgcDtBit2Id> a(false, alpha); take(a, [](auto p) { return p.p; }); break; }
    case IgcDtBit4Id: { IrsTAccessConst<IgcDtBit4Id> a(false, alpha); take(a, [](auto p) { return p.p; }); break; }
    case IgcDtBit8Id: { IrsTAccessConst<IgcDtBit8Id> a(false, alpha); take(a, [](auto p) { return p; }); break; }
    case IgcDtBit16Id: { IrsTAccessConst<IgcDtBit16Id> a(false, alpha); take(a, [](auto p) { return p; }); break; }
    case IgcDtDoubleId: { IrsTAccessConst<IgcDtDoubleId> a(false, alpha); take(a, [](auto p) { return p; }); break; }
    default: ADD_FAILURE() << "data type";
    }
    return out;
}

// Writes bytes into a plane's packed memory from its first sample.
void SetPlane(IrsRas const& r, bool alpha, Bytes const& bytes)
{
    IrsBuf const* b = r.bufRawConst();
    IrsPixelType const t = alpha ? b->alphaPixelType() : b->pixelType();
    IgcRect const sr = IgcRect::FromCorners(r.rect().mn() + r.offset(), r.rect().mx() + r.offset());
    // The counterpart of take. Whole bytes are copied, so bits after the last sample are
    // overwritten as well, and bytes must not be longer than the plane.
    auto put = [&](auto& acc, auto bytesOf) {
        acc.access(b, sr, sr.mn());
        std::memcpy(bytesOf(acc.ptr()), bytes.data(), bytes.size());
        acc.unaccess();
    };
    // Writes 1-bit, 8-bit, 16-bit and double samples; for any other type it records a failure and
    // leaves the plane alone.
    switch (t.datatype()) {
    case IgcDtBit1Id: { IrsTAccessR<IgcDtBit1Id> a(true, false, alpha); put(a, [](auto p) { return p.p; }); break; }
    case IgcDtBit8Id: { IrsTAccessR<IgcDtBit8Id> a(true, false, alpha); put(a, [](auto p) { return p; }); break; }
    case IgcDtBit16Id: { IrsTAccessR<IgcDtBit16Id> a(true, false, alpha); put(a, [](auto p) { return p; }); break; }
    case IgcDtDoubleId: { IrsTAccessR<IgcDtDoubleId> a(true, false, alpha); put(a, [](auto p) { return p; }); break; }
    default: ADD_FAILURE() << "data type";
    }
}

// The raster starts at (0, 0), so pixel coordinates in the tests are also positions in the store.
IrsRas Make(Irs::PixelTypeId t, int w, int h, bool alpha = false)
{
    return IrsCreateNormal(IrsSpec(IrsPixelType(t), R(0, 0, w, h), 1.0), alpha, false, nullptr);
}

// Big-endian bytes of doubles and 16-bit words, written out by hand.
Bytes BigEndian(std::vector<double> const& v)
{
    Bytes out;
    for (double d : v) {
        uint64_t u;
        // Copies the bit pattern. The shifts below then take the highest byte first whatever the
        // host's byte order: 0.5 gives 3F E0 and six zero bytes.
        std::memcpy(&u, &d, 8);
        for (int s = 56; s >= 0; s -= 8)
            out.push_back(static_cast<unsigned char>(u >> s));
    }
    return out;
}

// Repeatable bytes: the same n and seed give the same result, so a test can call it again instead
// of keeping a copy. Unsigned arithmetic wraps by definition, and the high byte is used because
// the low bits of such a generator repeat after a short period.
Bytes Pattern(std::size_t n, uint32_t seed)
{
    Bytes b(n);
    for (unsigned char& c : b) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<unsigned char>(seed >> 24);
    }
    return b;
}

// The bits a file defines: the last byte's low bits past the samples are
// left undefined by the format.
void ExpectSameSamples(Bytes a, Bytes b, std::size_t bits)
{
    // On a size mismatch this leaves only the helper, and the calling test goes on.
    ASSERT_EQ(a.size(), b.size());
    if (bits % 8 != 0 && !a.empty()) {
        // For 30 bits the last byte holds 6 samples, so the mask is 0xFF << 2 and clears its low
        // two bits. The arguments are taken by value because they are masked here.
        unsigned const keep = 0xFFu << (8 - bits % 8);
        a.back() &= keep;
        b.back() &= keep;
    }
    EXPECT_EQ(a, b);
}

// Returns what the command prints, zero bytes included, since the text is appended by length. A
// command that ends with a nonzero status, as when the tool is not installed, records a failure.
std::string Shell(std::string const& cmd)
{
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}

}  // namespace

TEST(IrsRasRaw, Names)
{
    // A name ends in an underscore, the width, a lower-case x, the height, an underscore, the
    // exact type name and .raw. What precedes may be empty or hold underscores and slashes, so the
    // fields have to be found from the end. 2147483647 is the largest 32-bit int; one more must be
    // refused, not wrapped.
    struct {
        std::string name;
        bool ok;
        int w, h;
        Irs::PixelTypeId t;
    } const cases[] = {
        {"pic_640x480_RGB.raw", true, 640, 480, Irs::RGB},
        {"my_pic_x_2x3_BW.raw", true, 2, 3, Irs::BW},
        {"_1x1_BW.raw", true, 1, 1, Irs::BW},
        {"dir_a/b_c/x_7x9_MatteInv.raw", true, 7, 9, Irs::MatteInv},
        {"a_2147483647x1_Index.raw", true, 2147483647, 1, Irs::Index},
        {std::string(3000, 'q') + "_3x4_CMYK16U.raw", true, 3, 4, Irs::CMYK16U},
        {"_1x1_B.raw", false, 0, 0, Irs::NoPixelTypeId},  // 10 characters
        {"pic_640X480_RGB.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"pic_x480_RGB.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"pic_640x_RGB.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"640x480_RGB.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"pic_640x480_rgb.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"pic_640x480_RGB.RAW", false, 0, 0, Irs::NoPixelTypeId},
        {"pic_+640x480_RGB.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"pic_640x480_NoPixelTypeId.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"pic_640x480_MaxPixelTypeId.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"pic_640x480RGB.raw", false, 0, 0, Irs::NoPixelTypeId},
        {"a_2147483648x1_Index.raw", false, 0, 0, Irs::NoPixelTypeId},  // beyond a coordinate
        {"a_1x99999999999999999999_Index.raw", false, 0, 0, Irs::NoPixelTypeId},
    };
    for (auto const& c : cases) {
        // Keeps the last 40 characters, so the name of over 3000 does not flood the trace.
        SCOPED_TRACE(c.name.substr(c.name.size() > 40 ? c.name.size() - 40 : 0));
        // No accepted name gives a negative size, so these values reveal a write made on refusal.
        IgcXY size(-1, -1);
        IrsPixelType t;
        ASSERT_EQ(IrsIsRawFileName(c.name.c_str(), &size, &t), c.ok);
        if (c.ok) {
            EXPECT_EQ(size, IgcXY(c.w, c.h));
            EXPECT_EQ(t.id(), c.t);
            // Both results are optional: null pointers must not change the answer.
            EXPECT_TRUE(IrsIsRawFileName(c.name.c_str(), nullptr, nullptr));
        } else {
            EXPECT_EQ(size, IgcXY(-1, -1));  // untouched
        }
    }
    EXPECT_FALSE(IrsIsRawFileName(nullptr, nullptr, nullptr));
}

TEST(IrsRasRaw, DumpSizesAndByteOrder)
{
    std::string const dir = TempDir();
    // The 10 x 3 one-bit case has 30 samples, so its rows run on inside bytes and the last two
    // bits of 0xC0 are not compared. The RGB16 row has no bytes because they are made in the loop.
    struct {
        Irs::PixelTypeId t;
        int w, h;
        std::size_t bytes;
        Bytes memory;    // native sample memory written first (empty: zero raster)
        Bytes expected;  // the file, worked out by hand (empty: size only)
    } const cases[] = {
        {Irs::RGB, 3, 2, 18, Pattern(18, 1), Pattern(18, 1)},
        {Irs::BW1, 10, 3, 4, {0xA5, 0x5A, 0xFF, 0xC0}, {0xA5, 0x5A, 0xFF, 0xC0}},
        // 16-bit words 0x0102, 0x0304, ... in host memory, high byte first in the file.
        {Irs::RGB16, 2, 2, 24, {}, {}},
        {Irs::RGBD, 1, 1, 24, {}, BigEndian({0.5, 0.25, -1.0})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.t));
        IrsRas const r = Make(c.t, c.w, c.h);
        Bytes expected = c.expected;
        if (c.t == Irs::RGB16) {
            std::vector<uint16_t> words;
            for (int i = 0; i < 12; ++i) {
                // The first word is 0x0102 and the last 0x1718, so both bytes of a word differ and
                // a swap cannot pass unnoticed.
                words.push_back(uint16_t(((2 * i + 1) << 8) | (2 * i + 2)));
                expected.push_back(static_cast<unsigned char>(2 * i + 1));
                expected.push_back(static_cast<unsigned char>(2 * i + 2));
            }
            Bytes mem(24);
            // Copying the words puts them in memory in the host's order, while expected lists the
            // high byte first on any host.
            std::memcpy(mem.data(), words.data(), 24);
            SetPlane(r, false, mem);
        } else if (c.t == Irs::RGBD) {
            double const v[3] = {0.5, 0.25, -1.0};
            Bytes mem(24);
            std::memcpy(mem.data(), v, 24);
            SetPlane(r, false, mem);
        } else {
            SetPlane(r, false, c.memory);
        }
        std::string const base = dir + "pic";
        r.dump(base.c_str());
        std::string const file = base + "_" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_" + Irs::Str(c.t) + ".raw";
        Bytes const got = ReadFile(file);
        EXPECT_EQ(got.size(), c.bytes);
        // Checks the helper FileBytes against the hand-counted sizes, because later tests rely on
        // it.
        EXPECT_EQ(FileBytes(c.t, c.w, c.h), c.bytes);
        ExpectSameSamples(got, expected, std::size_t(c.w) * c.h * IrsPixelType(c.t).numComps() * IrsPixelType(c.t).depth());
    }
}

TEST(IrsRasRaw, LoadThenDumpKeepsTheFileForEverySampleWidth)
{
    std::string const dir = TempDir();
    struct {
        Irs::PixelTypeId t;
        int w, h;
    } const cases[] = {
        {Irs::BW1, 10, 3}, {Irs::BW2, 3, 3},  {Irs::WB4, 5, 1},   {Irs::RGB, 3, 2},     {Irs::RGB16U, 2, 2},
        {Irs::CMYK, 2, 2}, {Irs::xRGB, 2, 1}, {Irs::Matte, 3, 3},
        {Irs::MatteInv, 2, 2}, {Irs::CMYK16, 1, 3}, {Irs::BGR16, 2, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.t));
        // A stem of its own for each type keeps one case's Matte file from being taken for the
        // alpha of another case's colour file.
        std::string const stem = dir + Irs::Str(c.t);
        std::string const name = stem + "_" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_" + Irs::Str(c.t) + ".raw";
        std::size_t const n = FileBytes(c.t, c.w, c.h);
        // The type's number is the seed, so the files of different types hold different bytes.
        Bytes const file = Pattern(n, uint32_t(c.t));
        WriteFile(name, file);
        IrsRasConst r;
        ASSERT_TRUE(r.load(name.c_str(), nullptr));
        EXPECT_EQ(r.rect(), R(0, 0, c.w, c.h));
        EXPECT_EQ(r.bufRawConst()->pixelTypeId(), c.t);
        EXPECT_TRUE(r.hasNormalIncs());
        // 16-bit samples reach memory in the host's order.
        if (IrsPixelType(c.t).datatype() == IgcDtBit16Id) {
            Bytes const mem = PlaneMemory(r, false, n);
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                uint16_t w;
                std::memcpy(&w, mem.data() + i, 2);
                // The word is put together by value from two file bytes, so the check holds for
                // either host order.
                EXPECT_EQ(w, (file[i] << 8) | file[i + 1]) << i;
            }
        }
        // Dumps under another stem, so the file compared below is a new one and not the loaded
        // file itself.
        std::string const again = dir + "again";
        r.dump(again.c_str());
        // The rest of the first name, size and type included, is appended to the new stem. A dump
        // under any other size or type reads as empty and fails.
        ExpectSameSamples(ReadFile(again + name.substr(stem.size())), file,
                          std::size_t(c.w) * c.h * IrsPixelType(c.t).numComps() * IrsPixelType(c.t).depth());
    }
}

TEST(IrsRasRaw, DoublesLoadFromBigEndian)
{
    std::string const dir = TempDir();
    // Two RGBD pixels, six doubles or 48 bytes. The negative and the very large value have telling
    // sign and exponent bytes, so reversed bytes would not compare equal.
    std::vector<double> const v{0.125, -3.5, 1e300, 0.0, 1.0, 2.0};
    WriteFile(dir + "d_2x1_RGBD.raw", BigEndian(v));
    IrsRasConst r;
    ASSERT_TRUE(r.load((dir + "d_2x1_RGBD.raw").c_str(), nullptr));
    Bytes const mem = PlaneMemory(r, false, 48);
    std::vector<double> got(6);
    std::memcpy(got.data(), mem.data(), 48);
    EXPECT_EQ(got, v);
}

// A short file loads what it has; the samples it lacks are zero.
TEST(IrsRasRaw, ShortFileLoadsWhatItHas)
{
    std::string const dir = TempDir();
    // Seven of the 18 bytes, which ends the data inside the third pixel.
    WriteFile(dir + "s_3x2_RGB.raw", {1, 2, 3, 4, 5, 6, 7});
    IrsRasConst r;
    ASSERT_TRUE(r.load((dir + "s_3x2_RGB.raw").c_str(), nullptr));
    EXPECT_EQ(PlaneMemory(r, false, 18), (Bytes{1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(IrsRasRaw, AlphaCompanions)
{
    std::string const dir = TempDir();
    // An RGB raster with a Matte plane dumps two files; the first brings both back.
    IrsRas const r = Make(Irs::RGB, 2, 2, true);
    Bytes const colour = Pattern(12, 7), alpha = {0, 100, 200, 255};
    SetPlane(r, false, colour);
    SetPlane(r, true, alpha);
    // The companion file is expected only because the alpha is a raster, so this is settled before
    // the dump.
    ASSERT_EQ(r.bufRawConst()->alphaValueCase(), Irs::Raster);
    r.dump((dir + "a").c_str());
    EXPECT_EQ(ReadFile(dir + "a_2x2_RGB.raw"), colour);
    EXPECT_EQ(ReadFile(dir + "a_2x2_Matte.raw"), alpha);
    IrsRasConst back;
    // Only the colour file is named; the alpha is found by the same stem and size with Matte as
    // its type.
    ASSERT_TRUE(back.load((dir + "a_2x2_RGB.raw").c_str(), nullptr));
    EXPECT_EQ(back.bufRawConst()->alphaValueCase(), Irs::Raster);
    EXPECT_EQ(PlaneMemory(back, false, 12), colour);
    EXPECT_EQ(PlaneMemory(back, true, 4), alpha);

    // Only an inverted companion: its samples keep their meaning in the
    // plain plane.
    WriteFile(dir + "i_2x2_RGB.raw", colour);
    // The complements of the alpha bytes: 255 - 0, 255 - 100, 255 - 200 and 255 - 255. After
    // loading, the plane must be Matte and hold 0, 100, 200 and 255.
    WriteFile(dir + "i_2x2_MatteInv.raw", {255, 155, 55, 0});
    IrsRasConst inv;
    ASSERT_TRUE(inv.load((dir + "i_2x2_RGB.raw").c_str(), nullptr));
    EXPECT_EQ(inv.bufRawConst()->alphaPixelType().id(), Irs::Matte);
    EXPECT_EQ(PlaneMemory(inv, true, 4), alpha);

    // An inverted alpha plane dumps its stored samples under its own type's
    // name, and they come back plain.
    IrsPixelType const rgb(Irs::RGB);
    // Built without an alpha plane, so the inverted one attached below is what gets dumped.
    IrsRas const ri(IgcSmartPointer<IrsBuf>(
        IrsBuf_Standard::Create(IrsSpec(rgb, R(0, 0, 2, 2), 1.0), IrsBuf::NormalIncs(rgb, IgcXY(2, 2)), nullptr)));
    IrsRas const invPlane = Make(Irs::MatteInv, 2, 2);
    SetPlane(invPlane, false, {255, 155, 55, 0});
    ri.alphaBuf(invPlane);
    ASSERT_EQ(ri.bufRawConst()->alphaPixelType().id(), Irs::MatteInv);
    SetPlane(ri, false, colour);
    ri.dump((dir + "j").c_str());
    // The dump writes the stored bytes without inverting them; the inversion happens on load, as
    // the check on jb shows.
    EXPECT_EQ(ReadFile(dir + "j_2x2_MatteInv.raw"), (Bytes{255, 155, 55, 0}));
    EXPECT_FALSE(Exists(dir + "j_2x2_Matte.raw"));
    IrsRasConst jb;
    ASSERT_TRUE(jb.load((dir + "j_2x2_RGB.raw").c_str(), nullptr));
    EXPECT_EQ(PlaneMemory(jb, true, 4), alpha);

    // No companion, and types that never look for one.
    WriteFile(dir + "n_2x2_RGB.raw", colour);
    // The Matte file has a MatteInv file of the same stem and size beside it, which shows that
    // loading an alpha type ignores companions.
    WriteFile(dir + "m_2x2_Matte.raw", alpha);
    WriteFile(dir + "m_2x2_MatteInv.raw", alpha);
    for (char const* f : {"n_2x2_RGB.raw", "m_2x2_Matte.raw"}) {
        SCOPED_TRACE(f);
        IrsRasConst x;
        ASSERT_TRUE(x.load((dir + f).c_str(), nullptr));
        EXPECT_FALSE(IrsBuf::IsRaster(x.bufRawConst()->alphaValueCase()));
    }
}

TEST(IrsRasRaw, ThreeAlphaFilesHoldEverySample)
{
    std::string const dir = TempDir();
    // Matte3A has three alpha samples for a pixel, so the alpha file is as long as the colour
    // file, 2 * 3 = 6 bytes. Different seeds reveal a mix-up of the planes.
    WriteFile(dir + "t_2x1_RGB3A.raw", Pattern(6, 3));
    WriteFile(dir + "t_2x1_Matte3A.raw", Pattern(6, 4));
    IrsRasConst r;
    ASSERT_TRUE(r.load((dir + "t_2x1_RGB3A.raw").c_str(), nullptr));
    EXPECT_EQ(r.bufRawConst()->alphaPixelType().id(), Irs::Matte3A);
    EXPECT_EQ(PlaneMemory(r, true, 6), Pattern(6, 4));
    r.dump((dir + "u").c_str());
    EXPECT_EQ(ReadFile(dir + "u_2x1_RGB3A.raw"), Pattern(6, 3));
    EXPECT_EQ(ReadFile(dir + "u_2x1_Matte3A.raw"), Pattern(6, 4));
}

TEST(IrsRasRaw, ViewsDumpTheirPixelsPacked)
{
    std::string const dir = TempDir();
    // Rows 1 to 3 of a 10-wide 1-bit store start at bit 10; the file starts
    // at bit 0. Pixel (x, y) is set when (x * 3 + y) % 4 == 0.
    IrsRas const bw = Make(Irs::BW1, 10, 4);
    Bytes mem(5, 0);
    // Sets bits from the top of each byte, counting pixels through all rows. Pixel (1, 1)
    // satisfies the rule and is bit 11, which is 0x10 in byte 1.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            if ((x * 3 + y) % 4 == 0)
                mem[std::size_t(y * 10 + x) / 8] |= static_cast<unsigned char>(0x80 >> ((y * 10 + x) % 8));
    SetPlane(bw, false, mem);
    IrsRas rows = bw;
    rows.rect(R(0, 1, 10, 4));
    rows.dump((dir + "v").c_str());
    // The same pixels counted from row 1: pixel (1, 1) is now bit 1, 0x40 in byte 0. Every sample
    // has moved by ten bits, so copying whole bytes would not do.
    Bytes want(4, 0);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            if ((x * 3 + y) % 4 == 0)
                want[std::size_t((y - 1) * 10 + x) / 8] |= static_cast<unsigned char>(0x80 >> (((y - 1) * 10 + x) % 8));
    ExpectSameSamples(ReadFile(dir + "v_10x3_BW1.raw"), want, 30);

    // A 2x2 window of a 5x3 RGB store, moved: other increments, a copy.
    IrsRas const rgb = Make(Irs::RGB, 5, 3);
    Bytes const px = Pattern(45, 9);
    SetPlane(rgb, false, px);
    IrsRas win = rgb;
    win.rect(R(1, 1, 3, 3));
    // Moves the handle without changing which pixels it shows, so the expected bytes still come
    // from columns and rows 1 to 2 of the store.
    win.pos(IgcXY(-4, 7));
    win.dump((dir + "w").c_str());
    Bytes expect;
    // Gathers the window by hand, 12 bytes in all; the first is byte (1 * 5 + 1) * 3 = 18 of the
    // store.
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                expect.push_back(px[std::size_t((y * 5 + x) * 3 + k)]);
    EXPECT_EQ(ReadFile(dir + "w_2x2_RGB.raw"), expect);
}

TEST(IrsRasRaw, Refusals)
{
    std::string const dir = TempDir();
    IrsRas const r = Make(Irs::RGB, 1, 1);
    std::string const missing = dir + "no/such/dir/p";
    std::string const msg = Thrown([&] { r.dump(missing.c_str()); });
    EXPECT_NE(msg.find("Unsupported: "), std::string::npos) << msg;
    // The message must carry the full name that dump built, not only the stem passed in.
    EXPECT_NE(msg.find(missing + "_1x1_RGB.raw"), std::string::npos) << msg;

    EXPECT_EQ(Thrown([&] { IrsRasConst().dump((dir + "e").c_str()); }), "Unsupported: IrsRas with no underlying buffer");
    IgcSmartPointer<IrsRasTest::TestStore> const f(new IrsRasTest::TestStore(Irs::RGBF, IgcXY(1, 1), IgcXY(3, 3)));
    EXPECT_EQ(Thrown([&] { IrsRas(IgcSmartPointer<IrsBuf>(f)).dump((dir + "f").c_str()); }),
              "Unsupported: Unexpected IgcDataTypeId");
    // The type is refused before a file is created.
    EXPECT_FALSE(Exists(dir + "f_1x1_RGBF.raw"));

    // A rect past the store: the file would need pixels that do not exist.
    IrsRas tall = r;
    tall.rect(R(0, 0, 1, 2));
    EXPECT_EQ(Thrown([&] { tall.dump((dir + "t").c_str()); }), "Unsupported: IrsRas rect outside its buffer");

    // Not a raw name, or no such file: false and the handle unchanged.
    WriteFile(dir + "x_1x1_RGBF.raw", Bytes(12, 0));
    WriteFile(dir + "plain.raw", Bytes(12, 0));
    // Shares r's buffer, so comparing buffer pointers and rects shows whether a failed load
    // touched the handle.
    IrsRasConst h = r;
    // The first name lacks size and type though the file exists; the second is well formed but has
    // no file.
    for (std::string const& p : {dir + "plain.raw", dir + "gone_1x1_RGB.raw"}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(h.load(p.c_str(), nullptr));
        EXPECT_EQ(h.bufRawConst(), r.bufRawConst());
        EXPECT_EQ(h.rect(), r.rect());
    }
    // Float samples: the raster cannot be made.
    EXPECT_NE(Thrown([&] { h.load((dir + "x_1x1_RGBF.raw").c_str(), nullptr); }), "");
    // The handle keeps its old buffer after an exception too, not only after a false return.
    EXPECT_EQ(h.bufRawConst(), r.bufRawConst());

    // A short file fills what it has.
    WriteFile(dir + "s_2x1_RGB.raw", {1, 2, 3});
    ASSERT_TRUE(h.load((dir + "s_2x1_RGB.raw").c_str(), nullptr));
    // Reads just the three bytes the file had; the zeros that follow are covered by
    // ShortFileLoadsWhatItHas.
    Bytes const got = PlaneMemory(h, false, 3);
    EXPECT_EQ(got, (Bytes{1, 2, 3}));
}

// Indexed rasters dump their index samples; a raw file carries no colour
// map, so the factory refuses to make an indexed raster from one.
TEST(IrsRasRaw, IndexedRasters)
{
    std::string const dir = TempDir();
    // Four colours, one for each value of a 2-bit index.
    IrsRas const cmap = Make(Irs::RGB, 4, 1);
    IrsRas const r = IrsCreateIndexed(IrsSpec(IrsPixelType(Irs::Index2), R(0, 0, 7, 1), 1.0), cmap, nullptr);
    Bytes const idx{0x1B, 0xE4};  // 0 1 2 3 3 2 1 (and one undefined)
    {
        IrsTAccessR<IgcDtBit2Id> a;
        a.access(r.bufRawConst(), R(0, 0, 7, 1), IgcXY(0, 0));
        // Written through the accessor here because SetPlane has no case for 2-bit samples.
        std::memcpy(a.ptr().p, idx.data(), 2);
        a.unaccess();
    }
    r.dump((dir + "x").c_str());
    // Seven samples are 14 bits, so the last two bits of the second byte are left out of the
    // comparison.
    ExpectSameSamples(ReadFile(dir + "x_7x1_Index2.raw"), idx, 14);
    IrsRasConst h;
    EXPECT_EQ(Thrown([&] { h.load((dir + "x_7x1_Index2.raw").c_str(), nullptr); }),
              "Unsupported: Unexpected IrsPixeltype");
    EXPECT_FALSE(h.hasBuf());
}

// netpbm writes and reads the same samples: a binary PPM's body is the raw
// file of an RGB (maxval 255) or RGB16 (maxval 65535, high byte first) image.
TEST(IrsRasRaw, MatchesNetpbm)
{
    std::string const dir = TempDir();
    // In the 16-bit row, values such as 258 (0x0102) and 4660 (0x1234) have two different bytes,
    // so a wrong byte order changes them.
    struct {
        Irs::PixelTypeId t;
        int maxval;
        std::vector<int> samples;  // 3 x 2 pixels
    } const cases[] = {
        {Irs::RGB, 255, {1, 2, 3, 250, 0, 128, 255, 255, 255, 0, 0, 0, 17, 34, 51, 200, 100, 50}},
        {Irs::RGB16, 65535, {1, 2, 3, 258, 515, 772, 65535, 0, 4660, 0, 0, 0, 1000, 2000, 3000, 40000, 50000, 60000}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.t));
        // The plain text form of PPM, in which the samples are decimal numbers and no byte order
        // is involved.
        std::string text = "P3\n3 2\n" + std::to_string(c.maxval) + "\n";
        for (int s : c.samples)
            text += std::to_string(s) + " ";
        std::ofstream(dir + "in.ppm") << text << "\n";
        // The binary form, its three header fields stripped.
        std::string const bin = Shell("pnmtopnm " + dir + "in.ppm");
        std::size_t pos = 0;
        // Each round skips white space and then one word: P6, the width, the height and the
        // maximum value. That leaves pos on the single white space byte that ends the header.
        for (int field = 0; field < 4; ++field) {
            pos = bin.find_first_not_of(" \t\r\n", pos);
            pos = bin.find_first_of(" \t\r\n", pos);
        }
        std::string const raw = dir + "n_3x2_" + Irs::Str(c.t) + ".raw";
        // Steps over exactly one byte after the header. Skipping all white space would be wrong,
        // since a sample may have the value of a space or newline.
        WriteFile(raw, Bytes(bin.begin() + std::ptrdiff_t(pos) + 1, bin.end()));

        IrsRasConst r;
        ASSERT_TRUE(r.load(raw.c_str(), nullptr));
        for (int i = 0; i < 6; ++i) {
            // Reads through get and not from memory, so the values are compared as numbers, pixel
            // by pixel in row order.
            IrsBufSolid v;
            r.bufRawConst()->get(IgcUnitSquare(IgcXY(i % 3, i / 3)), v);
            for (int k = 0; k < 3; ++k) {
                int const got = c.t == Irs::RGB ? int(v.c(k)) : int(v.s(k));
                EXPECT_EQ(got, c.samples[std::size_t(i * 3 + k)]) << i << "," << k;
            }
        }

        // And back: our dump under a PPM header, read by netpbm.
        r.dump((dir + "out").c_str());
        Bytes const body = ReadFile(dir + "out_3x2_" + Irs::Str(c.t) + ".raw");
        std::string const head = "P6\n3 2\n" + std::to_string(c.maxval) + "\n";
        Bytes ppm(head.begin(), head.end());
        // The dumped file follows the header unchanged, so netpbm must accept its order and
        // packing as they are.
        ppm.insert(ppm.end(), body.begin(), body.end());
        WriteFile(dir + "out.ppm", ppm);
        std::istringstream plain(Shell("pnmtoplainpnm " + dir + "out.ppm"));
        std::string magic;
        int w, h, maxval;
        plain >> magic >> w >> h >> maxval;
        EXPECT_EQ(magic, "P3");
        std::vector<int> back;
        // Reads to the end of the output, so missing or surplus samples fail the comparison too.
        for (int s; plain >> s;)
            back.push_back(s);
        EXPECT_EQ(back, c.samples);
    }
}
