// IrsBuf's default one-pixel reads and writes, on a store kind that supplies
// nothing but direct access to plain arrays (so every read and write below
// runs the defaults), and the expanded reads through a colour map.

#include "IrsRasTestStore.h"

#include "Irs/IrsBuf.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsRas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using IrsRasTest::Plane;
using IrsRasTest::Refusal;
using IrsRasTest::TestStore;
using PT = Irs::PixelTypeId;

// Direct access and the description, nothing else: the one-pixel
// operations are IrsBuf's own.
class AccessOnlyStore : public IrsBuf {
public:
    // Both planes get the same dimensions, increments and fill byte; the alpha plane differs only
    // in its pixel type, which is derived from the colour type.
    AccessOnlyStore(PT pt, IgcXY dim, IgcXY incs, unsigned char fillByte = 0) : pt_(pt), dimV(dim)
    {
        colour = TestStore::MakePlane(pt_, dim, incs, fillByte);
        alpha = TestStore::MakePlane(pt_.assocAlphaPixelType(), dim, incs, fillByte);
    }

    IrsPixelType pt_;
    IgcXY dimV;
    Plane colour, alpha;
    // Tests set these directly to pose as a solid or constant store; the planes' bytes do not
    // change with them.
    ValueCase vc = Raster, avc = Raster;
    bool alphaOn = true;
    bool canRasterize = true;
    // open rises with each access and falls with each unaccess, colour and alpha together, so it
    // must be 0 after an operation. accesses only rises, which lets a test show that no plane was
    // touched at all.
    int rasterizes = 0, open = 0, accesses = 0;
    IgcSmartPointer<IrsBuf> cmapStore;

private:
    IrsPixelType const& pixelType_() const override { return pt_; }
    IgcXY dim_() const override { return dimV; }
    ValueCase valueCase_() const override { return vc; }
    ValueCase alphaValueCase_() const override { return avc; }
    bool alphaEnabled_() const override { return alphaOn; }
    IgcSmartPointer<IrsBuf> cmap_() const override { return cmapStore; }
    bool canMutateRasterize_() const override { return canRasterize; }
    bool canMutateRasterizePlusAlpha_() const override { return canRasterize; }
    // Rasterizing here only counts the call and switches the value case. No pixels are filled in,
    // so a test can check that it happened but not what the raster then holds.
    void mutateRasterize_() override { ++rasterizes, vc = Raster; }
    void mutateRasterizePlusAlpha_() override { ++rasterizes, vc = Raster, avc = Raster; }
    // The access overrides are const but must count. Casting const away is valid because the
    // stores are created as non-const objects with new.
    AccessOnlyStore* self() const { return const_cast<AccessOnlyStore*>(this); }
    // The defaults must open exactly the one pixel they work on; a larger rectangle fails here.
    // The caller gets the address of that pixel in the form its data type needs, plus the plane's
    // own increments.
    void access_(IrsAccessBase_*, IgcRect const& r, IgcXY pos, void* out, IgcXY& incs) const override
    {
        EXPECT_EQ(r, IgcRect(pos, pos + IgcXY(1, 1)));
        colour.address(pt_.datatype(), pos, out);
        incs = colour.incs;
        ++self()->open, ++self()->accesses;
    }
    void accessAlpha_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* out, IgcXY& incs) const override
    {
        alpha.address(pt_.datatype(), pos, out);
        incs = alpha.incs;
        ++self()->open, ++self()->accesses;
    }
    void unaccess_(IrsAccessBase_*) const override { --self()->open; }
    void unaccessAlpha_(IrsAccessBase_*) const override { --self()->open; }
};

// A nonzero fill byte gives both planes a background against which changes to neighbouring samples
// can show.
IgcSmartPointer<AccessOnlyStore> Store(PT pt, IgcXY dim, unsigned char fillByte = 0)
{
    IrsPixelType const t(pt);
    return IgcSmartPointer<AccessOnlyStore>(new AccessOnlyStore(pt, dim, IrsBuf::NormalIncs(t, dim), fillByte));
}

// Sample k of a value of data type dt, written independently of the engine.
void PutSample(IrsBufSolid& v, IgcDataTypeId dt, int k, double s)
{
    Plane p;
    p.bits = 1 << int(dt);
    p.bytes.assign(sizeof(IrsBufSolid), 0);
    std::memcpy(p.bytes.data(), &v, sizeof v);
    p.incs = IgcXY(0, 0);
    p.set(0, 0, k, s);
    std::memcpy(static_cast<void*>(&v), p.bytes.data(), sizeof v);
}

// Mirrors PutSample for reading and works on a copy, so the value is left alone.
double GetSample(IrsBufSolid const& v, IgcDataTypeId dt, int k)
{
    Plane p;
    p.bits = 1 << int(dt);
    p.bytes.assign(sizeof(IrsBufSolid), 0);
    std::memcpy(p.bytes.data(), &v, sizeof v);
    p.incs = IgcXY(0, 0);
    return p.get(0, 0, k);
}

// Samples are passed as doubles whatever the data type; a double holds every 16-bit integer
// exactly, so nothing is lost on the way.
IrsBufSolid Value(IgcDataTypeId dt, std::vector<double> const& s)
{
    IrsBufSolid v = IrsBufSolid();
    for (size_t k = 0; k < s.size(); ++k)
        PutSample(v, dt, int(k), s[k]);
    return v;
}

// ---- Writes.

TEST(IrsBufPixelWrite, WholePixelChangesOnlyItsSamples)
{
    struct Case {
        PT pt;
        IgcXY dim, at;
        std::vector<double> plain;  // as given
        std::vector<double> stored;
    };
    Case const cases[] = {
        // Pixel 2 of a 1-bit RGB row: bits 6, 7 and 8 straddle a byte.
        {Irs::RGB1, IgcXY(5, 2), IgcXY(2, 0), {0, 1, 0}, {0, 1, 0}},
        {Irs::RGB1, IgcXY(5, 2), IgcXY(0, 1), {1, 0, 1}, {1, 0, 1}},
        {Irs::RGB4, IgcXY(3, 2), IgcXY(1, 1), {3, 9, 12}, {3, 9, 12}},
        {Irs::RGB, IgcXY(3, 2), IgcXY(2, 1), {10, 20, 30}, {10, 20, 30}},
        {Irs::CMYK16, IgcXY(2, 2), IgcXY(1, 0), {1, 40000, 65535, 7}, {1, 40000, 65535, 7}},
        {Irs::RGBD, IgcXY(2, 2), IgcXY(1, 1), {0.25, -1.5, 2.0}, {0.25, -1.5, 2.0}},
        // Inverted mattes store the inverse: the map's zero becomes its one.
        {Irs::MatteInv, IgcXY(3, 1), IgcXY(1, 0), {0}, {255}},
        {Irs::Matte1Inv, IgcXY(9, 1), IgcXY(8, 0), {0}, {1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " at " << c.at);
        auto const s = Store(c.pt, c.dim, 0xA5);
        // The expectation is the plane before the write with just the target samples changed.
        // Comparing all bytes then covers neighbouring pixels and shared bytes too.
        Plane expected = s->colour;
        for (size_t k = 0; k < c.stored.size(); ++k)
            expected.set(c.at.x, c.at.y, int(k), c.stored[k]);
        // The value goes in with the plain sense, while the plane is compared in the stored sense:
        // for MatteInv a plain 0 must appear as 255, and the read below must turn it back into 0.
        s->set(IgcUnitSquare(c.at), Value(IrsPixelType(c.pt).datatype(), c.plain));
        EXPECT_EQ(s->colour.bytes, expected.bytes);
        EXPECT_EQ(s->open, 0);
        // The generic read gives the plain value back.
        IrsBufSolid back = IrsBufSolid();
        s->get(IgcUnitSquare(c.at), back);
        for (size_t k = 0; k < c.plain.size(); ++k)
            EXPECT_EQ(GetSample(back, IrsPixelType(c.pt).datatype(), int(k)), c.plain[k]) << "component " << k;
    }
}

// The component number picks the target in the pixel, but the value itself always sits in sample 0
// of the one-sample value. With the background 0x5A, writing 6 to sample 1 of the 4-bit row must
// turn the first byte into 0x56, and writing 4 to sample 4 must turn the third byte into 0x4A.
TEST(IrsBufPixelWrite, OneComponent)
{
    struct Case {
        PT pt;
        IgcXY at;
        int comp;
        double value;
    };
    Case const cases[] = {
        {Irs::RGB, IgcXY(1, 1), 2, 77},      // the third byte only
        {Irs::RGB4, IgcXY(0, 0), 1, 6},      // sample 1: a low nibble
        {Irs::RGB4, IgcXY(1, 0), 0, 9},      // sample 3: a low nibble
        {Irs::RGB4, IgcXY(1, 0), 1, 4},      // sample 4: a high nibble
        {Irs::RGB16, IgcXY(0, 1), 1, 54321},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " at " << c.at << " comp " << c.comp);
        auto const s = Store(c.pt, IgcXY(2, 2), 0x5A);
        Plane expected = s->colour;
        expected.set(c.at.x, c.at.y, c.comp, c.value);
        IrsBufSolid1 v = IrsBufSolid1();
        // PutSample works on a full value, so the sample is placed there first and then assigned
        // to the one-sample form. The read-back below goes the other way for GetSample.
        IrsBufSolid w = Value(IrsPixelType(c.pt).datatype(), {c.value});
        v = w;
        s->set(IgcUnitSquare(c.at), v, c.comp);
        EXPECT_EQ(s->colour.bytes, expected.bytes);
        IrsBufSolid1 back = IrsBufSolid1();
        s->get(IgcUnitSquare(c.at), back, c.comp);
        IrsBufSolid b = IrsBufSolid();
        b = back;
        EXPECT_EQ(GetSample(b, IrsPixelType(c.pt).datatype(), 0), c.value);
    }
}

TEST(IrsBufPixelWrite, AlphaWrites)
{
    // RGB3AU's alpha has three components: alphaSet_ writes the first only.
    auto const s = Store(Irs::RGB3AU, IgcXY(2, 1), 0x11);
    Plane expected = s->alpha;
    expected.set(1, 0, 0, 200);
    IrsBufSolid1 one = IrsBufSolid1();
    one.c() = 200;
    s->alphaSet(IgcUnitSquare(1, 0), one);
    EXPECT_EQ(s->alpha.bytes, expected.bytes);
    // Compares with a fresh store of the same fill: alpha writes must not reach the colour plane.
    EXPECT_EQ(s->colour.bytes, Store(Irs::RGB3AU, IgcXY(2, 1), 0x11)->colour.bytes);
    for (int k = 0; k < 3; ++k)
        expected.set(0, 0, k, 10 + k);
    // The full value writes all three alpha components. expected still holds the 200 from the
    // first write, so the comparison also shows that pixel 1 survives.
    s->alphaSet(IgcUnitSquare(0, 0), Value(IgcDtBit8Id, {10, 11, 12}));
    EXPECT_EQ(s->alpha.bytes, expected.bytes);
    IrsBufSolid back = IrsBufSolid();
    s->alphaGet(IgcUnitSquare(0, 0), back);
    EXPECT_EQ(back.c(0), 10);
    EXPECT_EQ(back.c(1), 11);
    EXPECT_EQ(back.c(2), 12);
    EXPECT_EQ(s->open, 0);
}

// The position is tested before anything else. This store can't become a raster, yet writes
// outside it return without a refusal, which Refusal reports as an empty string. For the size (3,
// 2), x = 3 and y = 2 are the first positions outside.
TEST(IrsBufPixelWrite, OutsideIsIgnoredAndRefusalsNameTheCause)
{
    auto const solid = Store(Irs::RGB, IgcXY(3, 2));
    solid->vc = Irs::Solid;
    solid->canRasterize = false;
    std::vector<unsigned char> const before = solid->colour.bytes;
    IrsBufSolid const v = Value(IgcDtBit8Id, {1, 2, 3});
    IrsBufSolid1 v1 = IrsBufSolid1();
    for (IgcUnitSquare p : {IgcUnitSquare(-1, 0), IgcUnitSquare(3, 0), IgcUnitSquare(0, 2), IgcUnitSquare(0, -1)}) {
        SCOPED_TRACE(testing::Message() << p);
        EXPECT_EQ(Refusal([&] { solid->set(p, v); }), "");
        EXPECT_EQ(Refusal([&] { solid->set(p, v1, 0); }), "");
        EXPECT_EQ(Refusal([&] { solid->alphaSet(p, v1); }), "");
        EXPECT_EQ(Refusal([&] { solid->alphaSet(p, v); }), "");
    }
    EXPECT_EQ(solid->accesses, 0);
    // Inside, the solid store would have to become a raster.
    EXPECT_EQ(Refusal([&] { solid->set(IgcUnitSquare(1, 1), v); }), "IrsBuf can't mutate");
    // The alpha is already a raster here, but the solid colour still stands in the way of an alpha
    // write.
    EXPECT_EQ(Refusal([&] { solid->alphaSet(IgcUnitSquare(1, 1), v); }), "IrsBuf can't mutate");
    // A refused write must leave the pixels alone and no access open.
    EXPECT_EQ(solid->colour.bytes, before);
    EXPECT_EQ(solid->open, 0);

    // A solid store that can rasterize does so before the write.
    auto const rasterizable = Store(Irs::RGB, IgcXY(3, 2));
    rasterizable->vc = Irs::Solid;
    rasterizable->set(IgcUnitSquare(0, 0), v);
    // One write causes exactly one conversion.
    EXPECT_EQ(rasterizable->rasterizes, 1);

    // Indexed stores refuse alpha writes in both forms, but again only inside the bounds: (2, 1)
    // is ignored. Writing the index itself through component 0 is allowed.
    auto const index = Store(Irs::Index, IgcXY(2, 2));
    EXPECT_EQ(Refusal([&] { index->alphaSet(IgcUnitSquare(1, 1), v1); }), "Illegal operation on indexed buffer");
    EXPECT_EQ(Refusal([&] { index->alphaSet(IgcUnitSquare(1, 1), v); }), "Illegal operation on indexed buffer");
    EXPECT_EQ(Refusal([&] { index->alphaSet(IgcUnitSquare(2, 1), v); }), "");
    EXPECT_EQ(Refusal([&] { index->set(IgcUnitSquare(1, 1), v1, 0); }), "");

    // Float samples are refused by all four write forms, and before any access is opened, as the
    // count of 0 shows. Double samples, by contrast, are written in the whole-pixel test above.
    auto const floats = Store(Irs::RGBF, IgcXY(2, 2));
    for (auto const& f : std::vector<std::function<void()>>{
             [&] { floats->set(IgcUnitSquare(0, 0), v); }, [&] { floats->set(IgcUnitSquare(0, 0), v1, 0); },
             [&] { floats->alphaSet(IgcUnitSquare(0, 0), v1); }, [&] { floats->alphaSet(IgcUnitSquare(0, 0), v); }})
        EXPECT_EQ(Refusal(f), "Unexpected IgcDataTypeId");
    EXPECT_EQ(floats->accesses, 0);
}

// A store nobody owns yet stays alive and unowned through one-pixel work.
TEST(IrsBufPixelWrite, FloatingStoreIsNotTakenOver)
{
    IrsPixelType const t(Irs::RGB);
    // Held by a raw pointer on purpose. If an operation wrapped the store in a smart pointer for a
    // moment, that pointer would take over the floating store and free it on release, and the
    // later calls would use a dead object.
    auto* s = new AccessOnlyStore(Irs::RGB, IgcXY(2, 2), IrsBuf::NormalIncs(t, IgcXY(2, 2)));
    s->set(IgcUnitSquare(1, 1), Value(IgcDtBit8Id, {4, 5, 6}));
    IrsBufSolid v = IrsBufSolid();
    s->get(IgcUnitSquare(1, 1), v);
    s->alphaGet(IgcUnitSquare(1, 1), v);
    EXPECT_EQ(s->refCount(), IgcRefCount::Floating);
    IgcSmartPointer<IrsBuf> const owner(s);  // frees it
}

// ---- Reads.

TEST(IrsBufPixelRead, SubByteReadsKeepTheOtherBitsOfTheValue)
{
    auto const bw = Store(Irs::BW1, IgcXY(9, 1));
    bw->colour.set(8, 0, 0, 1);
    IrsBufSolid v;
    // 0x55 is 01010101 in binary. Pixel 8 is the first bit of the second byte and holds 1, so the
    // read must set only the top bit of the value: 11010101, or 0xD5. The loop then checks that
    // the bytes after it are untouched.
    std::memset(static_cast<void*>(&v), 0x55, sizeof v);
    bw->get(IgcUnitSquare(8, 0), v);
    EXPECT_EQ(v.c(0), 0xD5);
    for (int i = 1; i < 96; ++i)
        ASSERT_EQ(v.c(i), 0x55) << i;

    // Pixel 3 of a 2-bit row lies in bits 6 and 7 of the first byte.
    auto const m2 = Store(Irs::Matte2, IgcXY(4, 1));
    m2->colour.bytes.assign(m2->colour.bytes.size(), 0);
    m2->colour.set(3, 0, 0, 2);
    IrsBufSolid1 one = IrsBufSolid1();
    // The sample moves from the low end of its byte to the top of the value: 2 is binary 10, which
    // in the two top bits reads 0x80.
    m2->get(IgcUnitSquare(3, 0), one, 0);
    EXPECT_EQ(one.c(), 0x80);
}

// Reads return the plain sense whatever the store keeps: the inverted matte's 0x30 comes back as
// 255 - 48 = 207, which is 0xCF, the same as the plain matte that stores 0xCF.
TEST(IrsBufPixelRead, PlainSenseAndComponents)
{
    auto const inv = Store(Irs::MatteInv, IgcXY(2, 1));
    inv->colour.set(1, 0, 0, 0x30);
    auto const plain = Store(Irs::Matte, IgcXY(2, 1));
    plain->colour.set(1, 0, 0, 0xCF);
    for (auto const& s : {inv, plain}) {
        IrsBufSolid v = IrsBufSolid();
        s->get(IgcUnitSquare(1, 0), v);
        EXPECT_EQ(v.c(0), 0xCF) << Irs::Str(s->pixelTypeId());
    }
    auto const rgb = Store(Irs::RGB, IgcXY(2, 2));
    for (int k = 0; k < 3; ++k)
        rgb->colour.set(1, 1, k, 100 + k);
    IrsBufSolid1 c = IrsBufSolid1();
    // Component 2 arrives in sample 0 of the one-sample value.
    rgb->get(IgcUnitSquare(1, 1), c, 2);
    EXPECT_EQ(c.c(), 102);
    // Outside: the value keeps what it held.
    IrsBufSolid v = Value(IgcDtBit8Id, {9, 9, 9});
    for (IgcUnitSquare p : {IgcUnitSquare(2, 0), IgcUnitSquare(0, -1)}) {
        rgb->get(p, v);
        rgb->alphaGet(p, v);
        rgb->getX(p, v);
    }
    EXPECT_EQ(v.c(0), 9);
    // The single access is the component read above; reads outside, expanded ones included, open
    // nothing.
    EXPECT_EQ(rgb->accesses, 1);
}

// Two states count as having no alpha to read: alpha disabled, and alpha enabled with the constant
// case One. Either way the result is the full value of the data type, 65535 for 16-bit samples and
// 1.0 for double.
TEST(IrsBufPixelRead, AlphaWithoutAlphaIsTheMapsOne)
{
    struct Case {
        PT pt;
        double one;
    };
    Case const cases[] = {{Irs::RGBU, 255}, {Irs::RGB16U, 65535}, {Irs::RGB1U, 1}, {Irs::RGBDU, 1.0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        auto const s = Store(c.pt, IgcXY(2, 2), 0x33);
        IgcDataTypeId const dt = IrsPixelType(c.pt).datatype();
        for (int variant = 0; variant < 2; ++variant) {
            if (variant == 0)
                s->alphaOn = false;
            else
                s->alphaOn = true, s->avc = Irs::One;
            IrsBufSolid v = IrsBufSolid();
            s->alphaGet(IgcUnitSquare(1, 1), v);
            EXPECT_EQ(GetSample(v, dt, 0), c.one);
            IrsBufSolid1 v1 = IrsBufSolid1();
            s->alphaGet(IgcUnitSquare(1, 1), v1);
            IrsBufSolid w = IrsBufSolid();
            w = v1;
            EXPECT_EQ(GetSample(w, dt, 0), c.one);
        }
        // The planes are filled with 0x33, but the answer must come without opening them.
        EXPECT_EQ(s->accesses, 0);
    }
}

// The full-value read returns every component of a three-component alpha, not just the first.
TEST(IrsBufPixelRead, AlphaPlane)
{
    auto const s = Store(Irs::RGB3A, IgcXY(2, 1));
    for (int k = 0; k < 3; ++k)
        s->alpha.set(1, 0, k, 50 + k);
    IrsBufSolid v = IrsBufSolid();
    s->alphaGet(IgcUnitSquare(1, 0), v);
    EXPECT_EQ(v.c(0), 50);
    EXPECT_EQ(v.c(1), 51);
    EXPECT_EQ(v.c(2), 52);
    EXPECT_EQ(s->open, 0);
}

// Colour reads of float and complex data fail in the data type switch. The alpha read with alpha
// turned off returns before that switch, so the same data types pass there. The access count
// covers the refused reads as well: they open nothing.
TEST(IrsBufPixelRead, FloatAndComplexAreRefused)
{
    for (PT pt : {Irs::MatteF, Irs::MatteC}) {
        SCOPED_TRACE(Irs::Str(pt));
        auto const s = Store(pt, IgcXY(2, 2));
        IrsBufSolid v = IrsBufSolid();
        IrsBufSolid1 v1 = IrsBufSolid1();
        EXPECT_EQ(Refusal([&] { s->get(IgcUnitSquare(0, 0), v); }), "Unexpected IgcDataTypeId");
        EXPECT_EQ(Refusal([&] { s->get(IgcUnitSquare(0, 0), v1, 0); }), "Unexpected IgcDataTypeId");
        // Only a store with alpha reaches the switch.
        s->alphaOn = false;
        EXPECT_EQ(Refusal([&] { s->alphaGet(IgcUnitSquare(0, 0), v1); }), "");
        EXPECT_EQ(s->accesses, 0);
    }
    auto const rgbf = Store(Irs::RGBF, IgcXY(2, 2));
    IrsBufSolid1 v1 = IrsBufSolid1();
    // Makes sure the alpha read really gets as far as the switch; without alpha it would return
    // early and prove nothing.
    ASSERT_TRUE(rgbf->hasAlpha());
    EXPECT_EQ(Refusal([&] { rgbf->alphaGet(IgcUnitSquare(0, 0), v1); }), "Unexpected IgcDataTypeId");
}

// A colour map of n entries, entry i = (10 i, 10 i + 1, 10 i + 2) with alpha
// 200 + i.
IgcSmartPointer<AccessOnlyStore> Palette(int n)
{
    // Index i is looked up as pixel (i, 0), so the map is one row. Entries fit in 8 bits up to i =
    // 25, whose last component is 252.
    auto const m = Store(Irs::RGB, IgcXY(n, 1));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k)
            m->colour.set(i, 0, k, 10 * i + k);
        m->alpha.set(i, 0, 0, 200 + i);
    }
    return m;
}

TEST(IrsBufPixelRead, ExpandedThroughTheColourMap)
{
    struct Case {
        PT pt;
        IgcXY at;
        int index;
    };
    Case const cases[] = {
        {Irs::Index, IgcXY(1, 1), 5},
        {Irs::Index4, IgcXY(0, 0), 5},  // high nibble
        {Irs::Index4, IgcXY(1, 0), 6},  // low nibble
        {Irs::Index1, IgcXY(7, 1), 1},
        {Irs::Index16, IgcXY(1, 0), 7},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " at " << c.at);
        // Filling with 0xFF makes a mixed-up nibble visible: the neighbour would read as 15, past
        // the map's 8 entries, and the value would not become the expected colour.
        auto const s = Store(c.pt, IgcXY(8, 2), 0xFF);
        s->colour.set(c.at.x, c.at.y, 0, c.index);
        s->cmapStore = Palette(8);
        IgcUnitSquare const p(c.at);
        IrsBufSolid v = IrsBufSolid();
        s->getX(p, v);
        // For index 5 the map gives 50 and 52 here, 51 for component 1 and an alpha of 205.
        EXPECT_EQ(v.c(0), 10 * c.index);
        EXPECT_EQ(v.c(2), 10 * c.index + 2);
        IrsBufSolid1 v1 = IrsBufSolid1();
        s->getX(p, v1, 1);
        EXPECT_EQ(v1.c(), 10 * c.index + 1);
        s->alphaGetX(p, v1);
        EXPECT_EQ(v1.c(), 200 + c.index);
        IrsBufSolid a = IrsBufSolid();
        s->alphaGetX(p, a);
        EXPECT_EQ(a.c(0), 200 + c.index);
        // The plain read gives the index itself.
        s->get(p, v1, 0);
        IrsBufSolid w = IrsBufSolid();
        w = v1;
        EXPECT_EQ(GetSample(w, IrsPixelType(c.pt).datatype(), 0), c.index);
    }

    // An index past the map's end leaves the value as it was.
    auto const s = Store(Irs::Index, IgcXY(2, 2));
    // Index 5 against a map with entries 0 to 3.
    s->colour.set(1, 0, 0, 5);
    s->cmapStore = Palette(4);
    IrsBufSolid v = Value(IgcDtBit8Id, {1, 2, 3});
    s->getX(IgcUnitSquare(1, 0), v);
    EXPECT_EQ(v.c(0), 1);
    EXPECT_EQ(v.c(2), 3);

    // Without a colour map the pixel is read plainly.
    s->cmapStore = nullptr;
    s->getX(IgcUnitSquare(1, 0), v);
    EXPECT_EQ(v.c(0), 5);
    IrsBufSolid1 a = IrsBufSolid1();
    // With neither map nor alpha, the expanded alpha read falls back to the constant one, as the
    // plain read does.
    s->alphaOn = false;
    s->alphaGetX(IgcUnitSquare(1, 0), a);
    EXPECT_EQ(a.c(), 255);
}

// The standard buffer keeps the default expanded reads, so an indexed
// standard raster's pixel value is its colour-map entry.
TEST(IrsBufPixelRead, StandardIndexedRasterReadsThroughItsMap)
{
    IrsPixelType const index(Irs::Index4), rgb(Irs::RGB);
    IgcXY const dim(3, 2), mapDim(16, 1);
    IgcSmartPointer<IrsBuf> const b =
        IrsBuf_Standard::Create(IrsSpec(index, IgcRect(IgcXY(0, 0), dim), 1.0), IrsBuf::NormalIncs(index, dim), nullptr);
    // Sixteen entries cover every value a 4-bit index can take.
    IgcSmartPointer<IrsBuf> const map = IrsBuf_Standard::Create(IrsSpec(rgb, IgcRect(IgcXY(0, 0), mapDim), 1.0),
                                                                IrsBuf::NormalIncs(rgb, mapDim), nullptr);
    for (int i = 0; i < 16; ++i)
        map->set(IgcUnitSquare(i, 0), Value(IgcDtBit8Id, {double(i), double(2 * i), double(3 * i)}));
    IrsRas const r(b);
    r.cmap(IrsRas(map));
    IrsBufSolid1 idx = IrsBufSolid1();
    idx.c() = 0x90;  // 9 in the top nibble
    b->set(IgcUnitSquare(2, 1), idx, 0);
    IrsPixelValue const v = r.pixelValue(IgcUnitSquare(2, 1));
    // The pixel value carries the map's type, not the index type, and index 9 yields the entry (9,
    // 18, 27).
    EXPECT_EQ(v.pixelType(), rgb);
    EXPECT_EQ(v.color().c(0), 9);
    EXPECT_EQ(v.color().c(1), 18);
    EXPECT_EQ(v.color().c(2), 27);
}

}  // namespace
