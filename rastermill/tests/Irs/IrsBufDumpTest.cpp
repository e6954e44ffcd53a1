// Text dumps of the indexed and alias stores and of raster handles,
// compared byte for byte with text written out here.

#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsBuf_Indexed.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsRas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

using PT = Irs::PixelTypeId;

IgcRect R(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

IrsBufSolid Raw(IgcDataTypeId dt, int a, int b = 0, int c = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(dt, a, b, c, 0, 0);
    return v;
}

// The 2 x 2 RGB raster of red, green, blue and white.
IgcSmartPointer<IrsBuf> Rgb2x2()
{
    // Normal increments give each of the four pixels its own memory. With increments of (0,0), as
    // used for some maps below, the pixels share one place and the four colours would overwrite
    // each other.
    IgcSmartPointer<IrsBuf> s =
        IrsBuf_Standard::Create(IrsSpec(Irs::RGB, R(2, 2), 1.0), IrsBuf::NormalIncs(Irs::RGB, IgcXY(2, 2)), nullptr);
    s->set(IgcUnitSquare(0, 0), Raw(IgcDtBit8Id, 255, 0, 0));
    s->set(IgcUnitSquare(1, 0), Raw(IgcDtBit8Id, 0, 255, 0));
    s->set(IgcUnitSquare(0, 1), Raw(IgcDtBit8Id, 0, 0, 255));
    s->set(IgcUnitSquare(1, 1), Raw(IgcDtBit8Id, 255, 255, 255));
    return s;
}

template <class T>
std::string Text(T const& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

// The library decides how a pointer prints, null included, so expected addresses come from a
// stream too and are not written out by hand.
std::string Addr(void const* p) { return Text(p); }

std::string Detailed(IrsBuf const& b, char const* title)
{
    std::ostringstream os;
    b.test_asciiDump(os, title);
    return os.str();
}

// Each byte, a blank, two more blanks after every fourth, a newline.
std::string ByteLine(void const* p, int n)
{
    // The bytes 1 to 8 give "1 2 3 4   5 6 7 8   " and the newline. The blanks after the last
    // group stay, since the expected text has to match to the byte.
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += std::to_string(static_cast<unsigned char const*>(p)[i]) + " ";
        if (i % 4 == 3)
            s += "  ";
    }
    return s + "\n";
}

// Fills the store row by row from the list. A list shorter than w * h leaves the other pixels
// unset, but with w of 0 it must be empty, as the position is worked out modulo w.
IgcSmartPointer<IrsBuf_Indexed> Indexed(PT pt, int w, int h, IgcSmartPointer<IrsBuf> const& map,
                                        std::initializer_list<int> indexes)
{
    IgcSmartPointer<IrsBuf_Indexed> b = IrsBuf_Indexed::Create(IrsSpec(pt, R(w, h), 1.0), map.get(), nullptr);
    IgcDataTypeId const dt = IrsPixelType(pt).datatype();
    int i = 0;
    for (int v : indexes) {
        // With w = 3, number 4 of the list goes to (4 % 3, 4 / 3) = (1,1).
        b->set(IgcUnitSquare(i % w, i / w), Raw(dt, v));
        ++i;
    }
    return b;
}

TEST(IrsBufDump, RasterHandleAndItsStoresListing)
{
    IgcSmartPointer<IrsBuf> const s = Rgb2x2();
    std::string const listing = "### IrsBuf_Standard dump:\nAll pixels:\n"
                                "|255   0   0|  0 255   0|\n"
                                "|  0   0 255|255 255 255|\n";
    EXPECT_EQ(Text(s), listing);
    // The detailed dump writes the same pixels another way, with colons inside a pixel and a label
    // before each row. Just this part is searched for; the text ahead of it is not compared here.
    EXPECT_NE(Detailed(*s, "t").find("Pixel values:\ny0: 255:0:0 0:255:0 \ny1: 0:0:255 255:255:255 \n"),
              std::string::npos);

    IrsRas const r(s);
    std::string const handle = "### IrsRas dump:\nrect: [(0,0)(2,2)]  offset:(0,0)\n" + listing;
    EXPECT_EQ(Text(r), handle);

    IrsRas moved(s);
    // Moving the handle shifts its rectangle and makes the offset minus the new corner: (5,7) plus
    // (-5,-7) is store pixel (0,0). The store is untouched, so its listing stays the same.
    moved.pos(IgcXY(5, 7));
    EXPECT_EQ(Text(moved), "### IrsRas dump:\nrect: [(5,7)(7,9)]  offset:(-5,-7)\n" + listing);

    IgcDumpPrefix const prefix("ras", 2);
    std::ostringstream os;
    IgcDump(r, os, 1, prefix);
    // The expected prefix comes from its own stream operator, so what this pins down is the order:
    // prefix, handle dump, one closing newline.
    EXPECT_EQ(os.str(), Text(prefix) + handle + "\n");
}

TEST(IrsBufDump, IndexedListing)
{
    IgcSmartPointer<IrsBuf> const map =
        IrsBuf_Standard::Create(IrsSpec(Irs::RGB, R(2, 1), 1.0), IgcXY(0, 0), nullptr);
    IgcSmartPointer<IrsBuf> const wide =
        IrsBuf_Standard::Create(IrsSpec(Irs::RGB, R(2000, 1), 1.0), IgcXY(0, 0), nullptr);
    // Fields are three wide: 7 gets two blanks in front, while 1999 takes four columns and is not
    // cut. A store 0 wide and 3 high lists no rows at all, not three empty ones.
    struct Case {
        char const* name;
        IgcSmartPointer<IrsBuf_Indexed> b;
        std::string rows;
    } const cases[] = {
        {"8 bits", Indexed(Irs::Index, 3, 2, map, {0, 1, 1, 1, 0, 1}), "|  0|  1|  1|\n|  1|  0|  1|\n"},
        {"1 bit", Indexed(Irs::Index1, 3, 2, map, {1, 0, 1, 0, 0, 1}), "|  1|  0|  1|\n|  0|  0|  1|\n"},
        {"16 bits overflow the field", Indexed(Irs::Index16, 2, 1, wide, {7, 1999}), "|  7|1999|\n"},
        {"no pixels", Indexed(Irs::Index, 0, 3, map, {}), ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(IgcSmartPointer<IrsBuf>(c.b)), "### IrsBuf_Indexed dump:\nAll pixels:\n" + c.rows);
    }
}

TEST(IrsBufDump, IndexedDetailedDumpEndsWithItsColourMap)
{
    IgcSmartPointer<IrsBuf> const map = Rgb2x2();
    // A one-row map: the 2x2 raster is too tall, so take its first row.
    IgcSmartPointer<IrsBuf> const row = IrsBuf_Alias::CreateOptimum(
        map.get(), IrsPixelType(Irs::RGB), nullptr, R(2, 1), false, nullptr, IgcSymmetry(), 0);
    IgcSmartPointer<IrsBuf_Indexed> const b = Indexed(Irs::Index2, 3, 2, row, {0, 1, 1, 1, 0, 1});
    IgcUChar const* origin = b->igcBuf()->bufConst();
    // The origin field: the byte address, its bit position 0 and the zero
    // word of a bit pointer.
    IgcBitPtr<2> const bp(const_cast<IgcUChar*>(origin), 0);
    // Copying the bytes out of an equal bit pointer gives the machine's own byte order and pointer
    // size, so the expected line is not tied to one platform.
    unsigned char raw[sizeof bp];
    std::memcpy(raw, static_cast<void const*>(&bp), sizeof raw);
    // Increments count samples: 1 to the next pixel and 3, the width, to the next row. The
    // contents flag is 1 because Indexed has set pixels.
    std::string const own = std::string("\n\nASCII DUMP OF IrsBuf_Indexed: T\n") +
                            "pixelTypeD:  Index2\n"
                            "dimD:  (3,2)\n"
                            "incsD:  (1,3)\n"
                            "allocatorD (ptr):  " + Addr(nullptr) + "\n" +
                            "physicalBufD (ptr):  " + Addr(b->igcBuf().get()) + "\n" +
                            "bufpD (as bytes): " + ByteLine(raw, int(sizeof raw)) +
                            "cmapD (ptr):  " + Addr(row.get()) + "\n" +
                            "hasContentsFlag():  1\n"
                            "Pixel values:\ny0: 0 1 1 \ny1: 1 0 1 \n";
    // The map's part is taken from the map itself, under the same title, so this holds whatever
    // kind of store CreateOptimum returned for it.
    std::string const want = own + "\nCmap follows as complete separate dump\n" + Detailed(*row, "T") + "\n";
    EXPECT_EQ(Detailed(*b, "T"), want);
}

TEST(IrsBufDump, AliasDetailedDumpNamesTheViewNotTheStore)
{
    IgcSmartPointer<IrsBuf> const s = IrsBuf_Standard::Create(IrsSpec(Irs::RGB, R(5, 4), 1.0), IgcXY(0, 0), nullptr);
    IgcSmartPointer<IrsBuf> const v = IrsBuf_Alias::CreateOptimum(
        s.get(), IrsPixelType(Irs::Matte), nullptr, IgcRect(IgcXY(1, 1), IgcXY(4, 3)), false, nullptr,
        IgcSymmetry(IgcSymmetry::SymR), 1);
    // The quarter turn of (1,1)-(4,3) about its centre, moved to (0,0), is
    // (x, y) -> (3 - y, x - 1); its inverse (X, Y) -> (Y + 1, 3 - X).
    std::string const head = "\n\nASCII DUMP OF IrsBuf_Alias: view\n"
                             "pixelTypeD:  Matte\n"
                             "symmetryD:  dabc (r)\n"
                             "rectD:  [(1,1)(4,3)]\n"
                             "planeOffsetD:  1\n"
                             "useAlphaD:  0\n"
                             "invTransformD:  [0,-1,1,0,1,3]\n"
                             "dimD:  (2,3)\n"
                             "alphaD (ptr):  " + Addr(nullptr) + "\n";
    EXPECT_EQ(Detailed(*v, "view"), head + "\n\n");
    EXPECT_EQ(Detailed(*v, "view").find(Addr(s.get())), std::string::npos);

    IgcSmartPointer<IrsBuf> const a = IrsBuf_Standard::Create(IrsSpec(Irs::Matte, R(5, 4), 1.0), IgcXY(0, 0), nullptr);
    IgcSmartPointer<IrsBuf> const o = IrsBuf_Alias::CreateOptimum(s.get(), IrsPixelType(Irs::RGB), nullptr, R(5, 4),
                                                                  true, a.get(), IgcSymmetry(), 0);
    // The alpha store's address stands in the view's own part, and its whole dump follows under
    // the same title.
    std::string const withAlpha = "\n\nASCII DUMP OF IrsBuf_Alias: T\n"
                                  "pixelTypeD:  RGB\n"
                                  "symmetryD:  abcd (Id)\n"
                                  "rectD:  [(0,0)(5,4)]\n"
                                  "planeOffsetD:  0\n"
                                  "useAlphaD:  1\n"
                                  "invTransformD:  [1,0,0,1,0,0]\n"
                                  "dimD:  (5,4)\n"
                                  "alphaD (ptr):  " + Addr(a.get()) + "\n\n" +
                                  "\nAlpha follows as complete separate dump\n" + Detailed(*a, "T") + "\n";
    EXPECT_EQ(Detailed(*o, "T"), withAlpha);

    // The override without an alpha store has nothing to follow.
    IgcSmartPointer<IrsBuf> const bare = IrsBuf_Alias::CreateOptimum(s.get(), IrsPixelType(Irs::RGB), nullptr,
                                                                     R(5, 4), true, nullptr, IgcSymmetry(), 0);
    std::string const d = Detailed(*bare, "T");
    // Just the tail is compared, cut to the length of the expected text. Of its three newlines one
    // ends the alphaD line and two close the dump, so no alpha section can come after. substr
    // would throw if the dump were shorter than this tail.
    EXPECT_EQ(d.substr(d.size() - std::string("alphaD (ptr):  " + Addr(nullptr) + "\n\n\n").size()),
              "alphaD (ptr):  " + Addr(nullptr) + "\n\n\n");
}

TEST(IrsBufDump, AliasListingIsTheShownStoresOwn)
{
    IgcSmartPointer<IrsBuf> const s = Rgb2x2();
    IgcSmartPointer<IrsBuf> const v = IrsBuf_Alias::CreateOptimum(s.get(), IrsPixelType(Irs::Matte), nullptr,
                                                                  R(1, 2), false, nullptr,
                                                                  IgcSymmetry(IgcSymmetry::SymFR), 2);
    // The view's rectangle, plane and symmetry have no effect on the listing: a 1 x 2 Matte view
    // still lists all four RGB pixels of the store.
    EXPECT_EQ(Text(v), "### IrsBuf_Alias dump (recursive):\n" + Text(s));

    IgcSmartPointer<IrsBuf> const map = IrsBuf_Standard::Create(IrsSpec(Irs::RGB, R(2, 1), 1.0), IgcXY(0, 0), nullptr);
    IgcSmartPointer<IrsBuf_Indexed> const ix = Indexed(Irs::Index, 2, 1, map, {1, 0});
    IgcSmartPointer<IrsBuf> const iv = IrsBuf_Alias::CreateOptimum(ix.get(), IrsPixelType(Irs::Index), nullptr,
                                                                   R(2, 1), false, nullptr,
                                                                   IgcSymmetry(IgcSymmetry::SymFR3), 0);
    // Seen through the mirror the row would read 0, 1; the listing gives 1, 0, the order in the
    // store. Each store adds its own heading, the view's first.
    EXPECT_EQ(Text(iv), "### IrsBuf_Alias dump (recursive):\n### IrsBuf_Indexed dump:\nAll pixels:\n|  1|  0|\n");
}

}  // namespace
