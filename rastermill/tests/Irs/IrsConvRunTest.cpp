// Plan execution over rows: results against per-pixel formulas written
// here, the pad components, the alpha row (read directly, from the
// destination, inverted or widened into the scratch row), and release of
// every access when a store or a step fails.

#include "Irs/IrsConvRun.h"

#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsConvDef.h"
#include "Irs/IrsRas.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

using namespace IrsRasTest;

namespace {

using I = Irs;
using PT = Irs::PixelTypeId;

IgcSmartPointer<IrsBuf> Standard(PT pt, IgcXY dim)
{
    IrsPixelType const t(pt);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), IrsBuf::NormalIncs(t, dim),
                                   nullptr);
}

// The samples of pixel p of b's colour plane, through a direct access.
template <class F>
void OnSample(IrsBuf const* b, IgcXY p, F&& f)
{
    IgcRect const r(p, p + IgcXY(1, 1));
    switch (b->pixelType().datatype()) {
    case IgcDtBit8Id: {
        IrsTAccessR<IgcDtBit8Id> a;
        a.access(b, r, p);
        f(a.ptr());
        a.unaccess();
        break;
    }
    case IgcDtBit16Id: {
        IrsTAccessR<IgcDtBit16Id> a;
        a.access(b, r, p);
        f(a.ptr());
        a.unaccess();
        break;
    }
    case IgcDtDoubleId: {
        IrsTAccessR<IgcDtDoubleId> a;
        a.access(b, r, p);
        f(a.ptr());
        a.unaccess();
        break;
    }
    default: FAIL() << "no test access for this data type";
    }
}

double Get(IrsBuf const* b, IgcXY p, int k)
{
    double v = 0;
    OnSample(b, p, [&](auto ptr) { v = double(ptr[k]); });
    return v;
}

void Set(IrsBuf const* b, IgcXY p, int k, double v)
{
    OnSample(b, p, [&](auto ptr) { ptr[k] = static_cast<std::remove_pointer_t<decltype(ptr)>>(v); });
}

double Sentinel(IgcDataTypeId dt)
{
    return dt == IgcDtBit8Id ? 0xAB : dt == IgcDtBit16Id ? 0xABCD : -3.5;
}

// Sample k of the source pixel.
using SrcAt = std::function<double(int k)>;

struct RunCase {
    char const* name;
    PT dst, src;
    std::function<double(int x, int y, int k)> source;
    // Sample k of the destination pixel; NaN: the sample keeps what it held.
    std::function<double(SrcAt const& s, int k)> want;
};

double Keep() { return std::nan(""); }

}  // namespace

// Whole conversions over a sub-rectangle, the source handle moved so that
// its handle and store coordinates differ. The destination is preset with a
// sentinel that must survive outside the rows and in pads.
TEST(IrsConvRun, ConversionsMatchPerPixelFormulas)
{
    RunCase const cases[] = {
        {"one map step into the destination", I::RGB16, I::RGB,
         [](int x, int y, int k) { return (x * 37 + y * 11 + k * 50) % 256; },
         [](SrcAt const& s, int k) { return s(k) * 257; }},
        {"shuffle into scratch, then narrowing", I::RGB, I::BGR16,
         [](int x, int y, int k) { return (x * 9001 + y * 313 + k * 4099) % 65536; },
         [](SrcAt const& s, int k) { return std::floor((s(2 - k) + 128) / 257); }},
        {"grey widened in scratch, then narrowed", I::RGB, I::BW16,
         [](int x, int y, int) { return (x * 7919 + y * 104729) % 65536; },
         [](SrcAt const& s, int) { return std::floor((s(0) + 128) / 257); }},
        {"three steps in the destination row", I::BGR16, I::BW,
         [](int x, int y, int) { return (x * 31 + y * 17) % 256; },
         [](SrcAt const& s, int) { return s(0) * 257; }},
        {"doubles read directly", I::Matte, I::MatteD,
         [](int x, int y, int) { return ((x * 13 + y * 29) % 256) / 255.0; },
         [](SrcAt const& s, int) { return std::trunc(std::fma(s(0), 255.0, 0.5)); }},
        {"leading source pad skipped", I::RGB, I::xRGB,
         [](int x, int y, int k) { return (x * 5 + y * 3 + k * 60 + 1) % 256; },
         [](SrcAt const& s, int k) { return s(k + 1); }},
        {"trailing source pad not skipped", I::RGB, I::BGRx,
         [](int x, int y, int k) { return (x * 5 + y * 3 + k * 60 + 1) % 256; },
         [](SrcAt const& s, int k) { return s(2 - k); }},
        {"destination pad kept", I::xRGB, I::RGB,
         [](int x, int y, int k) { return (x * 11 + y * 7 + k * 80) % 256; },
         [](SrcAt const& s, int k) { return k == 0 ? Keep() : s(k - 1); }},
        {"wider generic: the first component, widened", I::GenericOne16, I::GenericTwo,
         [](int x, int y, int k) { return (x * 19 + y * 5 + k * 100) % 256; },
         [](SrcAt const& s, int) { return s(0) * 257; }},
        {"BGR16 into xBGR: pad kept, narrowed", I::xBGR, I::BGR16,
         [](int x, int y, int k) { return (x * 4099 + y * 257 + k * 9001) % 65536; },
         [](SrcAt const& s, int k) { return k == 0 ? Keep() : std::floor((s(k - 1) + 128) / 257); }},
    };
    IgcXY const dim(9, 6);
    IgcRect const rows(IgcXY(1, 2), IgcXY(8, 5));  // handle coordinates
    IgcXY const shift(2, 1);                        // source store point = handle point + shift
    for (RunCase const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<IrsBuf> const sb = Standard(c.src, dim + shift);
        IgcSmartPointer<IrsBuf> const db = Standard(c.dst, dim);
        int const sn = sb->numComps(), dn = db->numComps();
        double const sentinel = Sentinel(db->datatype());
        for (int y = 0; y < dim.y + shift.y; ++y)
            for (int x = 0; x < dim.x + shift.x; ++x)
                for (int k = 0; k < sn; ++k)
                    Set(sb.get(), IgcXY(x, y), k, c.source(x, y, k));
        for (int y = 0; y < dim.y; ++y)
            for (int x = 0; x < dim.x; ++x)
                for (int k = 0; k < dn; ++k)
                    Set(db.get(), IgcXY(x, y), k, sentinel);
        IrsRasConst src(sb);
        src.pos(IgcXY(0, 0) - shift);
        ASSERT_EQ(src.offset(), shift);
        IrsRas const dst(db);
        IrsConvRun(c.dst, c.src, src, dst, dst, rows);
        int bad = 0;
        for (int y = 0; y < dim.y; ++y)
            for (int x = 0; x < dim.x; ++x) {
                bool const inside = x >= rows.mn().x && x < rows.mx().x && y >= rows.mn().y && y < rows.mx().y;
                SrcAt const s = [&](int k) { return Get(sb.get(), IgcXY(x, y) + shift, k); };
                for (int k = 0; k < dn; ++k) {
                    double want = inside ? c.want(s, k) : Keep();
                    if (std::isnan(want))
                        want = sentinel;
                    double const got = Get(db.get(), IgcXY(x, y), k);
                    if (got != want && bad++ < 6)
                        ADD_FAILURE() << "(" << x << ", " << y << ") sample " << k << ": " << got << " not " << want;
                }
            }
    }
}

// The premultiplied grey inversion (alpha - grey) reads the source alpha
// plane of a standard store directly.
TEST(IrsConvRun, StandardSourceAlphaReadDirectly)
{
    IgcXY const dim(5, 4);
    IgcSmartPointer<IrsBuf> const sb = Standard(I::BW, dim);
    IgcSmartPointer<IrsBuf> const db = Standard(I::WB, dim);
    IrsRas const src(sb);
    IrsRas const alpha = src.alphaBuf();
    ASSERT_TRUE(alpha.hasBuf());
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            Set(sb.get(), IgcXY(x, y), 0, x * 10 + y);
            Set(alpha.bufRawConst(), IgcXY(x, y), 0, 200 + x * 9 + y);
        }
    ASSERT_EQ(IrsConvFindDef(I::WB, I::BW).usesAlpha, 1);
    IrsRas const dst(db);
    IrsConvRun(I::WB, I::BW, src, dst, dst, db->rdim());
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x)
            EXPECT_EQ(Get(db.get(), IgcXY(x, y), 0), (200 + x * 9 + y) - (x * 10 + y)) << x << ", " << y;
}

namespace {

// Test stores sharing one count of accesses opened and released; the
// failAt-th access attempt (colour or alpha) throws.
struct AccessLog {
    int failAt = 0;
    int attempts = 0;
    int opened = 0;
    int released = 0;
};

class CountingStore : public TestStore {
public:
    CountingStore(PT pt, IgcXY dim, AccessLog& log) : TestStore(pt, dim, IgcXY(1, dim.x)), log_(log) {}

private:
    void attempt() const
    {
        if (++log_.attempts == log_.failAt)
            Irs::ThrowUnsupported("test store refuses", IGC_WHERE);
        ++log_.opened;
    }
    void access_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* out, IgcXY& incs) const override
    {
        attempt();
        colour.address(pt_.datatype(), pos, out);
        incs = colour.incs;
    }
    void accessAlpha_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* out, IgcXY& incs) const override
    {
        attempt();
        alpha.address(pt_.datatype(), pos, out);
        incs = alpha.incs;
    }
    void unaccess_(IrsAccessBase_*) const override { ++log_.released; }
    void unaccessAlpha_(IrsAccessBase_*) const override { ++log_.released; }

    AccessLog& log_;
};

struct AlphaStores {
    AccessLog log;
    IgcSmartPointer<CountingStore> src, dst;
};

// The plain alpha and the grey of a pixel; the grey never exceeds the alpha.
int Alpha(int x, int y) { return 200 + (x * 3 + y) % 50; }
int Grey(int x, int y) { return (x + 2 * y) % 40; }

// A BW source and a destination whose alpha planes hold Alpha in their
// own stored form (complemented for an inverted type).
void MakeAlphaStores(AlphaStores& s, PT dst, PT srcAlpha, PT dstAlpha, IgcXY dim)
{
    s.src = new CountingStore(I::BW, dim, s.log);
    s.dst = new CountingStore(dst, dim, s.log);
    s.src->alphaType = srcAlpha;
    s.dst->alphaType = dstAlpha;
    bool const sInv = IrsPixelType(srcAlpha).isInverted();
    bool const dInv = IrsPixelType(dstAlpha).isInverted();
    int const dMax = IrsPixelType(dstAlpha).map() == I::Normal16 ? 65535 : 255;
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            s.src->colour.set(x, y, 0, Grey(x, y));
            s.src->alpha.set(x, y, 0, sInv ? 255 - Alpha(x, y) : Alpha(x, y));
            int const d = dMax == 255 ? Alpha(x, y) : Alpha(x, y) * 257;
            s.dst->alpha.set(x, y, 0, dInv ? dMax - d : d);
        }
}

IrsRasConst ReadHandle(CountingStore* s)
{
    return IrsRasConst(IgcSmartPointerConst<IrsBuf>(s));
}

IrsRas WriteHandle(CountingStore* s)
{
    return IrsRas(IgcSmartPointer<IrsBuf>(s));
}

}  // namespace

// Where the alpha row comes from, by the inverted flags and maps of both
// alpha planes; every case gives alpha - grey in the destination's map.
TEST(IrsConvRun, AlphaRowSources)
{
    struct Case {
        char const* name;
        PT dst, srcAlpha, dstAlpha;
        bool poisonDst, poisonSrc;  // the plane the steps must not read
    } const cases[] = {
        {"source alpha read directly", I::WB, I::Matte, I::Matte, true, false},
        {"inverted source: the destination's converted alpha", I::WB, I::MatteInv, I::Matte, false, true},
        {"both inverted: source alpha inverted into scratch", I::WB, I::MatteInv, I::MatteInv, true, false},
        {"source alpha widened into scratch", I::WB16, I::Matte, I::Matte16Inv, true, false},
        {"widened, then inverted", I::WB16, I::MatteInv, I::Matte16Inv, true, false},
    };
    IgcXY const dim(6, 3);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        AlphaStores s;
        MakeAlphaStores(s, c.dst, c.srcAlpha, c.dstAlpha, dim);
        // Reading the wrong plane would show in the result.
        for (int y = 0; y < dim.y; ++y)
            for (int x = 0; x < dim.x; ++x) {
                if (c.poisonDst)
                    s.dst->alpha.set(x, y, 0, 1);
                if (c.poisonSrc)
                    s.src->alpha.set(x, y, 0, 1);
            }
        IrsRas const dst = WriteHandle(s.dst.get());
        IrsConvRun(c.dst, I::BW, ReadHandle(s.src.get()), dst, dst, IgcRect(IgcXY(0, 0), dim));
        int const scale = IrsPixelType(c.dst).map() == I::Normal16 ? 257 : 1;
        for (int y = 0; y < dim.y; ++y)
            for (int x = 0; x < dim.x; ++x)
                EXPECT_EQ(s.dst->colour.get(x, y, 0), scale * (Alpha(x, y) - Grey(x, y))) << x << ", " << y;
        EXPECT_EQ(s.log.opened, 3);
        EXPECT_EQ(s.log.released, 3);
    }
}

// A store that refuses its first, second or third access (alpha, then
// destination, then source): the conversion fails with the store's error
// and every access already opened is released; the scratch rows are freed
// (the sanitizer's leak check).
TEST(IrsConvRun, FailingAccessReleasesEverything)
{
    for (int failAt : {1, 2, 3}) {
        SCOPED_TRACE(failAt);
        AlphaStores s;
        MakeAlphaStores(s, I::WB16, I::MatteInv, I::Matte16Inv, IgcXY(4, 2));
        s.log.failAt = failAt;
        IrsRas const dst = WriteHandle(s.dst.get());
        EXPECT_EQ(Refusal([&] {
                      IrsConvRun(I::WB16, I::BW, ReadHandle(s.src.get()), dst, dst, IgcRect(IgcXY(0, 0), IgcXY(4, 2)));
                  }),
                  "test store refuses");
        EXPECT_EQ(s.log.opened, failAt - 1);
        EXPECT_EQ(s.log.released, failAt - 1);
    }
}

namespace {

// A plan put into the table by hand: a first step that records the alpha
// row it is given and writes the scratch row, and a last step that fails on
// the third row.
struct Recorded {
    std::vector<std::vector<int>> alphaRows;
    int lastCalls = 0;
};
Recorded recorded;

void RecordAlpha(IrsConvPAndI const* out, IrsConvConstPAndI const*, IrsConvConstPAndI const* alpha, int count,
                 IrsConvArgU const*)
{
    std::vector<int> row;
    auto const* a = static_cast<uint8_t const*>(alpha->p);
    auto* o = static_cast<uint8_t*>(out->p);
    for (int i = 0; i < count; ++i) {
        row.push_back(a[i * alpha->inc]);
        o[i * out->inc] = 1;
    }
    recorded.alphaRows.push_back(row);
}

void FailOnThirdRow(IrsConvPAndI const*, IrsConvConstPAndI const*, IrsConvConstPAndI const*, int,
                    IrsConvArgU const*)
{
    if (++recorded.lastCalls == 3)
        Irs::ThrowUnsupported("step refuses", IGC_WHERE);
}

}  // namespace

TEST(IrsConvRun, FailingStepReleasesEverythingAndInvertedAlphaReachesTheScratchRow)
{
    static IrsConvDef plan;
    plan.nSteps = 2;
    plan.scratchComps = 2;
    plan.map = I::Normal8;
    plan.usesAlpha = 1;
    plan.steps[0].fp = RecordAlpha;
    plan.steps[0].flags = 0;
    plan.steps[1].fp = FailOnThirdRow;
    plan.steps[1].flags = IrsConvStep::ToDest;
    ASSERT_EQ(IrsConvDefEntry(I::GenericTwo, I::GenericOne).load(), nullptr);
    IrsConvDefEntry(I::GenericTwo, I::GenericOne).store(&plan, std::memory_order_release);

    IgcXY const dim(5, 4);
    AlphaStores s;
    MakeAlphaStores(s, I::WB, I::MatteInv, I::MatteInv, dim);
    IrsRas const dst = WriteHandle(s.dst.get());
    EXPECT_EQ(Refusal([&] {
                  IrsConvRun(I::GenericTwo, I::GenericOne, ReadHandle(s.src.get()), dst, dst,
                             IgcRect(IgcXY(0, 0), dim));
              }),
              "step refuses");
    EXPECT_EQ(s.log.opened, 3);
    EXPECT_EQ(s.log.released, 3);
    ASSERT_EQ(recorded.alphaRows.size(), 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < dim.x; ++x)
            EXPECT_EQ(recorded.alphaRows[size_t(y)][size_t(x)], Alpha(x, y)) << x << ", " << y;
}

TEST(IrsConvRun, FloatDataIsRefusedBeforeAnyRow)
{
    AccessLog log;
    IgcSmartPointer<CountingStore> const sb = new CountingStore(I::BWF, IgcXY(2, 2), log);
    IgcSmartPointer<IrsBuf> const db = Standard(I::BW, IgcXY(2, 2));
    IrsRas const dst(db);
    EXPECT_EQ(Refusal([&] { IrsConvRun(I::BW, I::BW16, ReadHandle(sb.get()), dst, dst, db->rdim()); }),
              "Unexpected IgcDataTypeId");
    EXPECT_EQ(log.opened, log.released);
}
