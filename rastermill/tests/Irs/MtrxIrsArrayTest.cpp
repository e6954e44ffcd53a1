// Raster-backed arrays: component order and increments per pixel type, handle
// coordinates and offsets, writing through, the lifetime of the access and
// of the store, and the refusals.

#include "Irs/MtrxIrsArray.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBufP.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsRas.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using U8 = unsigned char;
using U16 = unsigned short;

// A standard store over caller memory, so the test sees the bytes itself.
template <class T>
IgcSmartPointer<IrsBuf> OverMemory(Irs::PixelTypeId pt, IgcXY dim, IgcXY incs, std::vector<T>& mem)
{
    // The pointer is set through the accessor that fits the sample width, c() for bytes and s()
    // for shorts. The store works directly on mem, so the vector must outlive it and not be
    // resized meanwhile.
    IrsBufP p;
    if constexpr (sizeof(T) == 1)
        p.c() = mem.data();
    else
        p.s() = mem.data();
    return IrsBuf_Standard::Create(IrsSpec(pt, IgcRect(IgcXY(0, 0), dim), 1.0), incs, &p);
}

// What a CountingStore saw; kept outside it so it can be read once the
// store is gone.
struct Tally {
    int accesses = 0, unaccesses = 0;
    bool gone = false;
    IgcRect rect;
    // Starts at a position no test asks for, so an access that was never recorded cannot pass for
    // one at (0, 0).
    IgcXY pos = IgcXY(-1, -1);
};

// Counts accesses and releases, records what was asked and may refuse.
class CountingStore : public IrsRasTest::TestStore {
public:
    // The increments are the packed ones: RGB 10 pixels wide gives 3 and 30. Without a Tally from
    // the caller the store counts in its own. One that is passed in must outlive the store,
    // because the destructor still writes to it.
    CountingStore(Irs::PixelTypeId pt, IgcXY dim, Tally* t = nullptr)
        : TestStore(pt, dim, IgcXY(IrsPixelType(pt).numComps(), IrsPixelType(pt).numComps() * dim.x)),
          t_(t ? t : &own_)
    {
    }
    ~CountingStore() override { t_->gone = true; }

    Tally const& tally() const noexcept { return *t_; }
    bool refuse = false;

private:
    void access_(IrsAccessBase_*, IgcRect const& r, IgcXY p, void* out, IgcXY& incs) const override
    {
        // Counted before a possible refusal, so refused accesses show in the tally too.
        // FailedAccessPassesThroughAndHoldsNothing relies on that.
        ++t_->accesses;
        t_->rect = r;
        t_->pos = p;
        if (refuse)
            Irs::ThrowUnsupported("test refusal", IGC_WHERE);
        colour.address(pt_.datatype(), p, out);
        incs = colour.incs;
    }
    void unaccess_(IrsAccessBase_*) const override { ++t_->unaccesses; }

    Tally own_;
    Tally* t_;
};

// The exception f throws: its kind and message.
template <class F>
std::string Thrown(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        // Keeps the exception alive until its message has been copied into the returned string.
        IgcSmartPointerConst<IgcException> const hold(e);
        std::string const kind = dynamic_cast<IgcEx_Unsupported const*>(e)  ? "unsupported"
                                 : dynamic_cast<IgcEx_LogicError const*>(e) ? "logic"
                                                                            : "other";
        // what() brings its own prefix, so a refusal reads "unsupported: Unsupported: ..." in the
        // expected texts. The empty string below means nothing was thrown.
        return kind + ": " + e->what();
    }
    return "";
}

// One pixel type and the array layout expected of it. xBGR stores pad, B, G, R, so comps is 4,
// used is 3 and stored is {3, 2, 1}: component 0, red, is sample 3, and inc2 is -1 because green
// lies one sample before it.
struct LayoutCase {
    Irs::PixelTypeId pt;
    int comps;      // samples in a stored pixel
    int used;       // components the array shows
    int inc2;       // axis-2 increment
    int stored[4];  // the stored sample that component k shows
};

// Pixels 3 x 2 with two spare samples at the end of each row, so the y
// increment is not the packed one. Every stored sample differs.
template <class T>
void CheckLayout(LayoutCase const& c)
{
    SCOPED_TRACE(::testing::Message() << IrsPixelType(c.pt));
    int const w = 3, h = 2;
    int const row = c.comps * w + 2;
    std::vector<T> mem(size_t(row * h));
    // The largest case has 2 rows of 4 * 3 + 2 = 14 samples, so the values end at 28 and stay
    // distinct even in 8 bits.
    for (size_t i = 0; i < mem.size(); ++i)
        mem[i] = T(i + 1);
    std::vector<T> const before = mem;
    IgcSmartPointer<IrsBuf> const b = OverMemory<T>(c.pt, IgcXY(w, h), IgcXY(c.comps, row), mem);

    auto at = [&](int x, int y, int k) -> T& { return mem[size_t(y * row + x * c.comps + c.stored[k])]; };
    // Sizes and increments are given as x, y, component, but elements are addressed the other way
    // round, as (k, y, x).
    Mtrx::Size const size(Mtrx::Subscript(0, 0, 0), Mtrx::Subscript(w, h, c.used));

    Mtrx::Array<T> const rd = MtrxIrsArray::Wrap<T>(IrsRasConst(b));
    Mtrx::Array<T> const wr = MtrxIrsArray::Wrap<T>(IrsRas(b));
    EXPECT_NE(dynamic_cast<MtrxIrsArrayConstBuffer<T> const*>(rd.buffer()), nullptr);
    EXPECT_NE(dynamic_cast<MtrxIrsArrayBuffer<T> const*>(wr.buffer()), nullptr);
    // Addresses are compared, not only values, so an array that worked on a copy of the samples
    // would fail.
    for (Mtrx::Array<T> const* a : {&rd, &wr}) {
        EXPECT_EQ(a->size(), size);
        EXPECT_EQ(a->incs(), Mtrx::Subscript(c.comps, row, c.inc2));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c.used; ++k)
                    ASSERT_EQ(&(*a)(k, y, x), &at(x, y, k)) << x << "," << y << "," << k;
    }

    // Writing through reaches exactly the used samples; pads and row gaps
    // keep their values.
    std::vector<T> expect = before;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c.used; ++k) {
                // The values run from 100 to at most 100 + 30 + 3 + 2 = 135. As 3 * y + x stays
                // below 10, no two are equal, and none occurs in the initial fill.
                T const v = T(100 + 10 * k + 3 * y + x);
                wr(k, y, x) = v;
                expect[size_t(&at(x, y, k) - mem.data())] = v;
            }
    EXPECT_EQ(mem, expect);
}

}  // namespace

TEST(MtrxIrsArray, ComponentOrderAndIncrementsPerPixelType)
{
    // Red first for the 8-bit blue-first types, memory order otherwise.
    LayoutCase const eight[] = {
        {Irs::RGB, 3, 3, 1, {0, 1, 2}},     {Irs::xRGB, 4, 3, 1, {1, 2, 3}},  {Irs::BGR, 3, 3, -1, {2, 1, 0}},
        {Irs::xBGR, 4, 3, -1, {3, 2, 1}},   {Irs::BGRx, 4, 3, -1, {2, 1, 0}}, {Irs::CMYK, 4, 4, 1, {0, 1, 2, 3}},
        {Irs::Matte, 1, 1, 1, {0}},
    };
    for (LayoutCase const& c : eight)
        CheckLayout<U8>(c);
    // BGR16 keeps its memory order with increment +1, unlike the 8-bit BGR above, so its component
    // 0 is the first stored sample.
    LayoutCase const sixteen[] = {
        {Irs::BGR16, 3, 3, 1, {0, 1, 2}},
        {Irs::RGB16, 3, 3, 1, {0, 1, 2}},
        {Irs::Matte16, 1, 1, 1, {0}},
    };
    for (LayoutCase const& c : sixteen)
        CheckLayout<U16>(c);
}

TEST(MtrxIrsArray, HandleCoordinatesAndOffset)
{
    IgcSmartPointer<CountingStore> const s(new CountingStore(Irs::RGB, IgcXY(10, 3)));
    IrsRasConst r(s.get());
    // Moves the handle, not the store: the 10 x 3 pixels now answer to x 10 to 20 and y 5 to 8.
    // The offset of (-10, -5) leads back, so the store below is asked for (0, 0).
    r.pos(IgcXY(10, 5));
    ASSERT_EQ(r.rect(), IgcRect(IgcXY(10, 5), IgcXY(20, 8)));
    ASSERT_EQ(r.offset(), IgcXY(-10, -5));

    Mtrx::Array<U8> const a = MtrxIrsArray::Wrap<U8>(r);
    EXPECT_EQ(s->tally().rect, IgcRect(IgcXY(0, 0), IgcXY(10, 3)));
    EXPECT_EQ(s->tally().pos, IgcXY(0, 0));
    EXPECT_EQ(a.size(), Mtrx::Size(Mtrx::Subscript(10, 5, 0), Mtrx::Subscript(20, 8, 3)));
    auto const* b = dynamic_cast<MtrxIrsArrayConstBuffer<U8> const*>(a.buffer());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->incs(), IgcXY(3, 30));
    // Element (10, 5, 0) is the first sample of the store's pixel (0, 0).
    int64_t const origin = s->colour.origin;
    EXPECT_EQ(&a(0, 5, 10), &s->colour.bytes[size_t(origin)]);
    // Handle pixel (19, 7) is store pixel (9, 2), so the sample lies 2 * 30 + 9 * 3 + 2 = 89 after
    // the origin.
    EXPECT_EQ(&a(2, 7, 19), &s->colour.bytes[size_t(origin + 2 * 30 + 9 * 3 + 2)]);

    // A handle cut inside its store accesses from its own corner.
    IrsRasConst cut(s.get());
    cut.rect(IgcRect(IgcXY(2, 1), IgcXY(5, 3)));
    Mtrx::Array<U8> const c = MtrxIrsArray::Wrap<U8>(cut);
    EXPECT_EQ(s->tally().rect, cut.rect());
    EXPECT_EQ(s->tally().pos, IgcXY(2, 1));
    EXPECT_EQ(c.size(), Mtrx::Size(Mtrx::Subscript(2, 1, 0), Mtrx::Subscript(5, 3, 3)));
    // The cut array keeps the handle's coordinates and does not restart at 0: pixel (4, 2),
    // component 1, lies 60 + 12 + 1 = 73 samples after the store's origin, not after the corner of
    // the cut.
    EXPECT_EQ(&c(1, 2, 4), &s->colour.bytes[size_t(origin + 2 * 30 + 4 * 3 + 1)]);
    EXPECT_EQ(s->tally().accesses, 2);
}

TEST(MtrxIrsArray, ReadingOneKindAndWritingAnotherKeepsRedInRed)
{
    int const w = 2, h = 2;
    // dst starts as 0xEE, a value the copy never writes, so a touched pad sample would show at the
    // end.
    std::vector<U8> src(size_t(4 * w * h)), dst(size_t(4 * w * h), 0xEE);
    for (int i = 0; i < w * h; ++i) {  // pad, B, G, R
        src[size_t(4 * i + 1)] = U8(10 + i);
        src[size_t(4 * i + 2)] = U8(20 + i);
        src[size_t(4 * i + 3)] = U8(30 + i);
    }
    IgcSmartPointer<IrsBuf> const a = OverMemory<U8>(Irs::xBGR, IgcXY(w, h), IgcXY(4, 4 * w), src);
    IgcSmartPointer<IrsBuf> const b = OverMemory<U8>(Irs::BGRx, IgcXY(w, h), IgcXY(4, 4 * w), dst);
    Mtrx::Array<U8> const in = MtrxIrsArray::Wrap<U8>(IrsRasConst(a));
    Mtrx::Array<U8> const out = MtrxIrsArray::Wrap<U8>(IrsRas(b));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                out(k, y, x) = in(k, y, x);
    for (int i = 0; i < w * h; ++i) {  // B, G, R, pad
        EXPECT_EQ(dst[size_t(4 * i)], 10 + i);
        EXPECT_EQ(dst[size_t(4 * i + 1)], 20 + i);
        EXPECT_EQ(dst[size_t(4 * i + 2)], 30 + i);
        EXPECT_EQ(dst[size_t(4 * i + 3)], 0xEE);
    }
}

TEST(MtrxIrsArray, ReadLeavesASharedPixelWriteRasterizesAndMarksContents)
{
    IrsPixelType const t(Irs::RGB);
    IgcSmartPointer<IrsBuf> const b =
        IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), IgcXY(4, 3)), 1.0), IgcXY(0, 0), nullptr);
    IrsBufSolid v = IrsBufSolid();
    v.setInt(IgcDtBit8Id, 1, 2, 3, 0, 0);
    // One value for the whole area leaves the store without a raster. The check below is fatal,
    // since the rest of the test depends on that state.
    b->fill(b->rdim(), v);
    ASSERT_FALSE(b->isRaster());
    bool const hadContents = b->hasContents();
    {
        Mtrx::Array<U8> const a = MtrxIrsArray::Wrap<U8>(IrsRasConst(b));
        // Zero increments in x and y make all positions share one stored pixel, so (3, 2) and (0,
        // 0) read the same three samples.
        EXPECT_EQ(a.incs(), Mtrx::Subscript(0, 0, 1));
        EXPECT_EQ(a(0, 2, 3), 1);
        EXPECT_EQ(a(2, 0, 0), 3);
        EXPECT_FALSE(b->isRaster());
        EXPECT_EQ(b->hasContents(), hadContents);
    }
    {
        // Wrapping for writing must give each pixel its own samples first. Otherwise the single
        // write below would change the whole area. The increments become 3 and 4 * 3 = 12.
        Mtrx::Array<U8> const a = MtrxIrsArray::Wrap<U8>(IrsRas(b));
        EXPECT_TRUE(b->isRaster());
        EXPECT_TRUE(b->hasContents());
        EXPECT_EQ(a.incs(), Mtrx::Subscript(3, 12, 1));
        EXPECT_EQ(a(1, 2, 3), 2);
        a(1, 2, 3) = 77;
    }
    IrsBufSolid got = IrsBufSolid();
    b->get(IgcUnitSquare(3, 2), got);
    EXPECT_EQ(got.c(0), 1);
    EXPECT_EQ(got.c(1), 77);
    // The left neighbour still has the filled value, so the write reached one pixel only.
    b->get(IgcUnitSquare(2, 2), got);
    EXPECT_EQ(got.c(1), 2);
}

TEST(MtrxIrsArray, AccessLastsAsLongAsAnyHolderAndKeepsTheStore)
{
    // Declared before the store, so it is still there when the store's destructor sets gone.
    Tally t;
    IgcSmartPointer<CountingStore> s(new CountingStore(Irs::RGB, IgcXY(4, 2), &t));
    s->colour.set(3, 1, 0, 42);
    U8 const* const first = &s->colour.bytes[size_t(s->colour.origin)];
    // Held in an optional, like the holders below, so that each can be dropped at a chosen point.
    std::optional<Mtrx::Array<U8>> a(MtrxIrsArray::Wrap<U8>(IrsRas(s.get())));
    s.reset();  // the array alone keeps the store
    ASSERT_FALSE(t.gone);
    EXPECT_EQ(t.accesses, 1);
    EXPECT_EQ((*a)(0, 1, 3), 42);

    Mtrx::Buffer const* const buf = a->buffer();
    EXPECT_TRUE(buf->isAliased_());  // even with one holder
    EXPECT_TRUE(buf->isValid_());
    EXPECT_EQ(buf->refCount(), 1);

    // A view, an iterator and a window each share the array's buffer. Dropping the array and two
    // of them must not end the access, as the window alone still holds it.
    std::optional<Mtrx::Array<U8>> view(a->permute(0, 1));
    std::optional<Mtrx::Iterator<U8>> it(*a);
    std::optional<Mtrx::IteratorWin<U8>> win(std::in_place, *a, Mtrx::Size());
    a.reset();
    view.reset();
    it.reset();
    EXPECT_EQ(t.unaccesses, 0);
    EXPECT_FALSE(t.gone);
    EXPECT_EQ(win->base(), first);
    // The last holder goes, so the access is released exactly once and the store, which nothing
    // else keeps, goes with it.
    win.reset();
    EXPECT_EQ(t.unaccesses, 1);
    EXPECT_TRUE(t.gone);
}

TEST(MtrxIrsArray, Refusals)
{
    std::vector<U8> mem(64);
    IgcSmartPointer<IrsBuf> const rgb = OverMemory<U8>(Irs::RGB, IgcXY(4, 3), IgcXY(3, 12), mem);
    std::vector<U16> mem16(64);
    IgcSmartPointer<IrsBuf> const rgb16 = OverMemory<U16>(Irs::BGR16, IgcXY(4, 3), IgcXY(3, 12), mem16);
    IgcSmartPointer<IrsBuf> const bits(new CountingStore(Irs::Matte1, IgcXY(8, 2)));
    auto cut = [&](IgcRect const& r) {
        IrsRas h(rgb);
        h.rect(r);
        return h;
    };
    std::string const noStore = "unsupported: Unsupported: IrsRas with no underlying buffer";
    std::string const type =
        "unsupported: Unsupported: MtrxIrsArray::Wrap of samples that are not of the array's element type";
    std::string const rect =
        "logic: Internal Logic Error: MtrxIrsArray::Wrap of a rectangle that is reversed or reaches outside its "
        "buffer";
    // Zero width does not excuse a bad place: the rectangle at x = 9 is empty but lies beyond the
    // 4-pixel store, so it is refused like one that reaches outside.
    struct Case {
        char const* name;
        std::function<void()> f;
        std::string expected;
    } const cases[] = {
        {"no store, read", [] { MtrxIrsArray::Wrap<U8>(IrsRasConst()); }, noStore},
        {"no store, write", [] { MtrxIrsArray::Wrap<U16>(IrsRas()); }, noStore},
        {"16-bit array of 8-bit samples", [&] { MtrxIrsArray::Wrap<U16>(IrsRasConst(rgb)); }, type},
        {"8-bit array of 16-bit samples", [&] { MtrxIrsArray::Wrap<U8>(IrsRas(rgb16)); }, type},
        {"8-bit array of 1-bit samples", [&] { MtrxIrsArray::Wrap<U8>(IrsRasConst(bits.get())); }, type},
        {"left of the store", [&] { MtrxIrsArray::Wrap<U8>(cut(IgcRect(IgcXY(-1, 0), IgcXY(2, 2)))); }, rect},
        {"past the store", [&] { MtrxIrsArray::Wrap<U8>(IrsRasConst(cut(IgcRect(IgcXY(0, 0), IgcXY(4, 4))))); },
         rect},
        {"empty, outside", [&] { MtrxIrsArray::Wrap<U8>(cut(IgcRect(IgcXY(9, 0), IgcXY(9, 3)))); }, rect},
        {"reversed", [&] { MtrxIrsArray::Wrap<U8>(cut(IgcRect::FromCorners(IgcXY(3, 0), IgcXY(1, 2)))); }, rect},
        {"buffer create", [&] { MtrxIrsArrayBuffer<U16>::Create(IrsRas(rgb)); }, type},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Thrown(c.f), c.expected);
    }
    // Only the test's own reference is left, so the refused calls kept none.
    EXPECT_EQ(rgb->refCount(), 1);

    // An empty handle inside the store is an empty array.
    Mtrx::Array<U8> const e = MtrxIrsArray::Wrap<U8>(cut(IgcRect(IgcXY(4, 1), IgcXY(4, 3))));
    EXPECT_TRUE(e.isEmpty());
    EXPECT_TRUE(Mtrx::Iterator<U8>(e).done());
    IgcSmartPointer<IrsBuf> const none =
        IrsBuf_Standard::Create(IrsSpec(Irs::xBGR, IgcRect(), 1.0), IgcXY(4, 0), nullptr);
    EXPECT_TRUE(MtrxIrsArray::Wrap<U8>(IrsRas(none)).isEmpty());
    EXPECT_TRUE(MtrxIrsArray::Wrap<U8>(IrsRasConst(none)).isEmpty());
}

TEST(MtrxIrsArray, FailedAccessPassesThroughAndHoldsNothing)
{
    Tally t;
    IgcSmartPointer<CountingStore> s(new CountingStore(Irs::RGB, IgcXY(4, 2), &t));
    s->refuse = true;
    for (bool write : {false, true}) {
        SCOPED_TRACE(write);
        std::string const got = Thrown([&] {
            if (write)
                MtrxIrsArray::Wrap<U8>(IrsRas(s.get()));
            else
                MtrxIrsArray::Wrap<U8>(IrsRasConst(s.get()));
        });
        EXPECT_EQ(got, "unsupported: Unsupported: test refusal");
        // An access that threw was never opened, so it must not be released. The count of 1 below
        // shows that the failed wrap dropped its hold on the store.
        EXPECT_EQ(t.unaccesses, 0);
        EXPECT_EQ(s->refCount(), 1);
    }
    EXPECT_EQ(t.accesses, 2);
    s.reset();
    EXPECT_TRUE(t.gone);
}
