/*
 * Checks the public front ends of IrsBuf through two small derived kinds: which calls reach a
 * virtual, which are refused by an exception and which are answered without asking the kind. A
 * test puts a TestBuf into some state, calls a front end and then reads the counters and flags
 * that the overrides left behind; BareBuf shows what the base class does by default. Refusals
 * arrive as thrown IgcException pointers, which Thrown and ThrowsOverflow turn into a string or a
 * bool to compare. Where a table drives buffers, each row gets a fresh one, so counts start at
 * zero. The static size calculations and the IrsSpec value type are tested directly.
 */
#include "Irs/IrsBuf.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using VC = Irs::ValueCase;

// A configurable kind that overrides only what the front ends consult, and
// counts the virtual mutations it is asked for.
class TestBuf : public IrsBuf {
public:
    // The default of 4 by 3 RGB pixels fits the fixed steps that access_ reports: 4 pixels of 3
    // bytes make a row of 12, and 3 rows take 36 of the 64 bytes in mem.
    explicit TestBuf(PT pt = Irs::RGB, IgcXY dim = IgcXY(4, 3)) : pt_(pt), dim_v(dim) {}
    ~TestBuf() override = default;

    // Held as an IrsPixelType rather than an id because pixelType_ returns a reference, which has
    // to outlive the call.
    IrsPixelType pt_;
    IgcXY dim_v;
    VC vc = Irs::Raster;
    VC alphaVc = Irs::Raster;
    bool alphaOn = false;
    // One answer for all the canMutate overrides below. It starts false, so a test must opt in
    // before a needed change can go through.
    bool can = false;
    bool accessThrows = false;
    IgcXY incsV = IgcXY(0, 0);
    IgcSmartPointer<VccColorSpace> cs;
    // Counts calls that got past a front end to a mutate override or to cmap_. Zero after a call
    // without an exception means that the front end found nothing to do.
    int mutations = 0;
    // Set by the overrides and not cleared by them, so a false value shows that the mark was never
    // asked for on this object.
    bool contents = false;
    bool alphaContents = false;
    // Colour and alpha releases share this count; it tells how many there were, not which kind.
    int unaccessed = 0;
    int gets = 0, getXs = 0;
    IgcRect fillRect;
    IrsBufSolid fillValue;
    // Parentheses matter here: braces would make a vector holding the single value 64 instead of
    // 64 zeroed bytes. The size must not change while an access is open, since access_ hands out
    // pointers into it.
    std::vector<IgcUChar> mem = std::vector<IgcUChar>(64);

private:
    IrsPixelType const& pixelType_() const override { return pt_; }
    IgcXY dim_() const override { return dim_v; }
    VC valueCase_() const override { return vc; }
    VC alphaValueCase_() const override { return alphaVc; }
    bool alphaEnabled_() const override { return alphaOn; }
    IgcXY incs_() const override { return incsV; }
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return cs; }
    bool canMutateRasterize_() const override { return can; }
    bool canMutateRasterizePlusAlpha_() const override { return can; }
    bool canMutateIncs_() const override { return can; }
    bool canMutatePremul_() const override { return can; }
    bool canMutateAlphaEnabled_() const override { return can; }
    bool canMutateColorSpace_() const override { return can; }
    bool canMutateInvertMatte_() const override { return can; }
    bool canMutatePun_() const override { return can; }
    bool canMutateSymmetry_() const override { return can; }
    bool canMutateDecode_() const override { return can; }
    // Unlike the other mutations, the two rasterizing ones also change the state, so a test can
    // see afterwards that the buffer became raster. Both colour and alpha change, whichever was
    // asked for.
    void mutateRasterize_() override { ++mutations, vc = Irs::Raster, alphaVc = Irs::Raster; }
    void mutateRasterizePlusAlpha_() override { ++mutations, vc = Irs::Raster, alphaVc = Irs::Raster; }
    // Only counts; incsV stays as it was, so repeating the same call would count again.
    void mutateIncs_(IgcXY) override { ++mutations; }
    void mutateIncs_(IgcXY, IgcXY) override { ++mutations; }
    void mutatePremul_(bool) override { ++mutations; }
    void mutateAlphaEnabled_(bool) override { ++mutations; }
    void mutateColorSpace_(IgcSmartPointer<VccColorSpace>) override { ++mutations; }
    void mutateInvertMatte_() override { ++mutations; }
    void mutatePun_(IrsPixelType const&) override { ++mutations; }
    void mutateSymmetry_(IgcSymmetry const&) override { ++mutations; }
    void mutateDecode_() override { ++mutations; }
    void setHasContents_() override { contents = true; }
    void setAlphaHasContents_() override { alphaContents = true; }
    void cmap_(IrsBuf*) override { ++mutations; }
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override { fillRect = r, fillValue = v; }
    // The reads are const in the base class but have to be counted. Casting the const away is well
    // defined only while no test declares a const TestBuf.
    void get_(IgcUnitSquare, IrsBufSolid&) const override { ++const_cast<TestBuf*>(this)->gets; }
    void getX_(IgcUnitSquare, IrsBufSolid&) const override { ++const_cast<TestBuf*>(this)->getXs; }
    // Ignores the rectangle, the pixel type and the size, and always describes rows of 12 bytes
    // with 3 bytes to a pixel. ptrOut is the address of the caller's pointer, hence the cast to a
    // pointer to a pointer.
    void access_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override
    {
        // Comes before either output is written, so a failing access hands nothing back to the
        // caller.
        if (accessThrows)
            Refuse_(IGC_WHERE);
        incsOut = IgcXY(3, 12);
        *static_cast<IgcUChar**>(ptrOut) = const_cast<IgcUChar*>(mem.data()) + pos.x * 3 + pos.y * 12;
    }
    void accessAlpha_(IrsAccessBase_* r, IgcRect const& rect, IgcXY pos, void* p, IgcXY& i) const override
    {
        // Alpha shares the colour memory and steps, so a test can expect the same pointer for
        // both.
        access_(r, rect, pos, p, i);
    }
    void unaccess_(IrsAccessBase_*) const override { ++const_cast<TestBuf*>(this)->unaccessed; }
    void unaccessAlpha_(IrsAccessBase_*) const override { ++const_cast<TestBuf*>(this)->unaccessed; }
};

// A kind with nothing but the two pure operations.
class BareBuf : public IrsBuf {
public:
    ~BareBuf() override = default;

private:
    IrsPixelType const& pixelType_() const override { return pt_; }
    // The 2 by 2 size is what the spec check in the BareKind test expects.
    IgcXY dim_() const override { return IgcXY(2, 2); }
    IrsPixelType pt_ = Irs::RGB;
};

// The text of the IgcEx_Unsupported that f throws, "" when it throws none.
template <class F>
std::string Thrown(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        // The exception is thrown by pointer, so the handler has to hold the object itself. The
        // text is copied into strings, and the returned value does not depend on the object
        // afterwards.
        IgcSmartPointerConst<IgcException> hold(e);
        std::string const what = e->what();
        std::string const prefix = "Unsupported: ";
        // An exception of another class, or a text without the prefix, gives a string that matches
        // no expected message and not the empty one either. The comparison then fails and shows
        // what was really thrown.
        if (!dynamic_cast<IgcEx_Unsupported const*>(e) || what.compare(0, prefix.size(), prefix) != 0)
            return "unexpected exception: " + what;
        // The prefix is cut off so that the tables can hold the bare message.
        return what.substr(prefix.size());
    }
    return "";
}

// True only for IgcEx_Overflow. Another IgcException gives false just as no exception does, so a
// failed check does not tell the two apart.
template <class F>
bool ThrowsOverflow(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        return dynamic_cast<IgcEx_Overflow const*>(e) != nullptr;
    }
    return false;
}

// Compared in full, so rewording either message in the library means changing it here.
constexpr char const* Cant = "IrsBuf can't mutate";
constexpr char const* Undefined = "IrsBuf: Illegal call or undefined virtual";

TEST(IrsBufSize, CalcBufSize)
{
    struct Case {
        PT pt;
        IgcRect r;
        IgcXY incs;
        int bytes;
    };
    IgcRect const r10x3(IgcXY(0, 0), IgcXY(10, 3));
    // With non-zero steps the expected size is the row step times the number of rows, last row's
    // padding included and the sign ignored: Matte16 at 3 by 2 with a row step of 4 is 2 * 4
    // samples of 2 bytes, 16 in all. Bits round up to whole bytes, so 9 one-bit samples take 2.
    // Steps of (0, 0) mean one shared pixel whatever the rectangle, and an empty rectangle with a
    // step takes 0.
    Case const cases[] = {
        {Irs::Matte1, r10x3, IgcXY(0, 0), 1},
        {Irs::RGB, r10x3, IgcXY(0, 0), 3},
        {Irs::RGBD, r10x3, IgcXY(0, 0), 24},
        {Irs::RGB, r10x3, IgcXY(3, 30), 90},
        {Irs::RGB, r10x3, IgcXY(3, -30), 90},
        {Irs::Matte1, IgcRect(IgcXY(0, 0), IgcXY(9, 1)), IgcXY(1, 9), 2},
        {Irs::Matte4, IgcRect(IgcXY(0, 0), IgcXY(3, 2)), IgcXY(1, 4), 4},  // 8 samples padded rows
        {Irs::Matte, IgcRect(IgcXY(0, 0), IgcXY(0, 5)), IgcXY(1, 0), 0},
        {Irs::Matte, IgcRect(IgcXY(0, 0), IgcXY(INT32_MAX, 1)), IgcXY(1, 0), INT32_MAX},
        // Samples wider than a byte count whole: two bytes per 16-bit sample.
        {Irs::BW16, IgcRect(IgcXY(0, 0), IgcXY(2, 1)), IgcXY(1, 2), 4},
        {Irs::BW16, IgcRect(IgcXY(0, 0), IgcXY(2, 1)), IgcXY(0, 0), 2},
        {Irs::RGB16, IgcRect(IgcXY(0, 0), IgcXY(2, 3)), IgcXY(3, -6), 36},
        {Irs::Matte16, IgcRect(IgcXY(0, 0), IgcXY(3, 2)), IgcXY(1, 4), 16},  // padded rows
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " " << c.r);
        EXPECT_EQ(IrsBuf::CalcBufSize(c.pt, c.r, c.incs), c.bytes);
    }
    // 2^31 bytes, and products far past 32 bits, overflow rather than wrap.
    IgcRect const wide(IgcXY(-1, 0), IgcXY(INT32_MAX, 1));
    // Starting at -1 makes this one pixel wider than the INT32_MAX row accepted in the table, so
    // the pair pins the exact limit.
    EXPECT_TRUE(ThrowsOverflow([&] { IrsBuf::CalcBufSize(Irs::Matte, wide, IgcXY(1, 0)); }));
    // Each side spans 2^32 - 1, too much for a signed 32-bit width even before multiplying, and
    // the steps of INT32_MIN have no positive counterpart in 32 bits.
    IgcRect const huge(IgcXY(INT32_MIN, INT32_MIN), IgcXY(INT32_MAX, INT32_MAX));
    EXPECT_TRUE(ThrowsOverflow([&] { IrsBuf::CalcBufSize(Irs::Matte1, huge, IgcXY(INT32_MIN, INT32_MIN)); }));
    // 65536 rows of 196608 bytes are 3 * 2^32, whose low 32 bits are all zero. A wrapped product
    // would pass for an empty buffer, which makes this a sharper case than a merely large one.
    EXPECT_TRUE(ThrowsOverflow([&] { IrsBuf::CalcBufSize(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(65536, 65536)),
                                                         IgcXY(3, 3 * 65536)); }));
}

// The pixel step is the number of components and the row step is that times the width; the height
// plays no part. In the last check 4 * 2^30 is 2^32, which would wrap to a row step of 0.
TEST(IrsBufSize, NormalIncs)
{
    EXPECT_EQ(IrsBuf::NormalIncs(Irs::RGB, IgcXY(10, 3)), IgcXY(3, 30));
    EXPECT_EQ(IrsBuf::NormalIncs(Irs::CMYK, IgcXY(0, 7)), IgcXY(4, 0));
    // Only the width of the rectangle counts, not its origin: from -5 to 5 is 10 pixels, so 4 * 10
    // gives 40.
    EXPECT_EQ(IrsBuf::NormalIncs(Irs::xRGB, IgcRect(IgcXY(-5, 0), IgcXY(5, 2))), IgcXY(4, 40));
    TestBuf b(Irs::RGB, IgcXY(4, 3));
    // The default steps of (0, 0) are those of a shared value, not of a 4 pixel wide raster, which
    // needs (3, 12).
    EXPECT_FALSE(b.hasNormalIncs());
    b.incsV = IgcXY(3, 12);
    EXPECT_TRUE(b.hasNormalIncs());
    // A row increment past 32 bits is refused rather than wrapped.
    EXPECT_TRUE(ThrowsOverflow([] { IrsBuf::NormalIncs(Irs::CMYK, IgcXY(1 << 30, 1)); }));
}

TEST(IrsBufMutate, FrontEnds)
{
    // Two spaces with equal contents in separate objects, to show that the front end compares
    // identity and not value.
    auto cs1 = IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    auto cs2 = IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    struct Case {
        char const* name;
        // Plain function pointers, so the lambdas in the table cannot capture anything. That is
        // why the colour space is handed to call as an argument.
        void (*setup)(TestBuf&);
        void (*call)(TestBuf&, IgcSmartPointer<VccColorSpace> const&);
        bool needed;  // false: already so, so nothing is asked even of a kind that cannot
    };
    Case const cases[] = {
        {"rasterize raster", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateRasterize(); }, false},
        {"rasterize solid", [](TestBuf& b) { b.vc = Irs::Solid; }, [](TestBuf& b, auto&) { b.mutateRasterize(); }, true},
        {"rasterize, alpha One is no alpha",
         [](TestBuf& b) { b.alphaOn = true, b.alphaVc = Irs::One; }, [](TestBuf& b, auto&) { b.mutateRasterize(); },
         false},
        {"rasterize, enabled solid alpha",
         [](TestBuf& b) { b.alphaOn = true, b.alphaVc = Irs::Solid; }, [](TestBuf& b, auto&) { b.mutateRasterize(); },
         true},
        {"rasterize, disabled solid alpha", [](TestBuf& b) { b.alphaVc = Irs::Solid; },
         [](TestBuf& b, auto&) { b.mutateRasterize(); }, false},
        {"plus alpha, solid alpha not enabled", [](TestBuf& b) { b.alphaVc = Irs::Zero; },
         [](TestBuf& b, auto&) { b.mutateRasterizePlusAlpha(); }, true},
        {"plus alpha, RasterInv", [](TestBuf& b) { b.vc = Irs::RasterInv, b.alphaVc = Irs::RasterInv; },
         [](TestBuf& b, auto&) { b.mutateRasterizePlusAlpha(); }, false},
        {"incs same", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateIncs(IgcXY(0, 0)); }, false},
        {"incs same, solid alpha", [](TestBuf& b) { b.alphaOn = true, b.alphaVc = Irs::Solid; },
         [](TestBuf& b, auto&) { b.mutateIncs(IgcXY(0, 0)); }, true},
        {"incs other", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateIncs(IgcXY(3, 12)); }, true},
        {"incs pair same", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateIncs(IgcXY(0, 0), IgcXY(0, 0)); }, false},
        {"incs pair other", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateIncs(IgcXY(0, 0), IgcXY(1, 4)); },
         true},
        {"premul same", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutatePremul(true); }, false},
        {"premul other", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutatePremul(false); }, true},
        {"alpha enabled same", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateAlphaEnabled(false); }, false},
        {"alpha enabled other", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateAlphaEnabled(true); }, true},
        {"colour space same object", [](TestBuf&) {}, [](TestBuf& b, auto& cs) { b.mutateColorSpace(cs); }, false},
        {"colour space null to null", [](TestBuf& b) { b.cs = nullptr; },
         [](TestBuf& b, auto&) { b.mutateColorSpace(nullptr); }, false},
        {"pun same", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutatePun(Irs::RGB); }, false},
        {"pun same shape", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutatePun(Irs::BGR); }, true},
        {"pun fewer comps", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutatePun(Irs::GenericTwo); }, true},
        {"symmetry identity", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateSymmetry(IgcSymmetry()); }, false},
        {"symmetry turn", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateSymmetry(IgcSymmetry::SymR); }, true},
        {"decode not encoded", [](TestBuf&) {}, [](TestBuf& b, auto&) { b.mutateDecode(); }, false},
        {"decode encoded", [](TestBuf& b) { b.vc = Irs::Encoded; }, [](TestBuf& b, auto&) { b.mutateDecode(); },
         true},
    };
    for (Case const& c : cases) {
        // Each row runs against a kind that can change and one that cannot. Only the second shows
        // that a needless request is dropped before the kind's ability is checked.
        for (bool can : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (can ? " (can)" : " (cannot)"));
            TestBuf b;
            b.cs = cs1;
            b.can = can;
            // Has to follow the two assignments above, since a row may replace them: the null to
            // null row clears the colour space just set.
            c.setup(b);
            // An equal space in another object is a change.
            std::string const msg = Thrown([&] { c.call(b, cs1); });
            // A needed change is either refused with the message and no mutation, or made exactly
            // once without a message. A needless one gives no message and no mutation in both
            // runs.
            EXPECT_EQ(msg, c.needed && !can ? Cant : "");
            EXPECT_EQ(b.mutations, c.needed && can ? 1 : 0);
        }
    }
    TestBuf b;
    b.cs = cs1;
    b.can = true;
    b.mutateColorSpace(cs2);
    EXPECT_EQ(b.mutations, 1);
}

TEST(IrsBufMutate, PunAndInvertMatteConditions)
{
    struct Case {
        PT from, to;
        bool can;
        char const* msg;
    };
    // A pun keeps the data type and may keep or lower the number of components, so xRGB to RGB
    // passes with 4 going to 3 while the reverse is refused. Even a fitting pun still needs the
    // kind to agree.
    Case const pun[] = {
        {Irs::RGB, Irs::RGB16, true, Cant},         // another data type
        {Irs::RGB, Irs::xRGB, true, Cant},          // more components
        {Irs::RGB, Irs::GenericThree, true, ""},
        {Irs::xRGB, Irs::RGB, true, ""},
        {Irs::RGB, Irs::GenericThree, false, Cant},
    };
    for (Case const& c : pun) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.from) << " -> " << Irs::Str(c.to));
        TestBuf b(c.from);
        b.can = c.can;
        EXPECT_EQ(Thrown([&] { b.mutatePun(c.to); }), c.msg);
        // An empty message marks a row that should succeed, so testing its first character picks
        // the expected count.
        EXPECT_EQ(b.mutations, *c.msg ? 0 : 1);
    }
    // Both reasons for refusal, a type that is not a matte and a kind that cannot invert, give the
    // same text, not the general one used by the other mutations.
    Case const invert[] = {
        {Irs::Matte, Irs::Matte, true, ""},
        {Irs::Matte, Irs::Matte, false, "Matte invert on non-matte"},
        {Irs::RGB, Irs::RGB, true, "Matte invert on non-matte"},
    };
    for (Case const& c : invert) {
        SCOPED_TRACE(Irs::Str(c.from));
        TestBuf b(c.from);
        b.can = c.can;
        EXPECT_EQ(Thrown([&] { b.mutateInvertMatte(); }), c.msg);
        EXPECT_EQ(b.mutations, *c.msg ? 0 : 1);
    }
}

TEST(IrsBufAccess, WriteRasterizesMarksAndReleases)
{
    struct Case {
        bool write, solid, alpha;
        VC vc, alphaVc;
        bool can;
        int mutations;
        bool contents, alphaContents;
        char const* msg;
    };
    // Reading leaves a solid buffer as it is. A write rasterizes the side it touches, unless the
    // record was made to accept a solid value, in which case even a kind that cannot rasterize is
    // fine. A refused colour write must not leave the contents marked.
    Case const cases[] = {
        {false, false, false, Irs::Solid, Irs::Solid, false, 0, false, false, ""},
        {true, false, false, Irs::Solid, Irs::Raster, true, 1, true, false, ""},
        {true, false, false, Irs::Solid, Irs::Raster, false, 0, false, false, Cant},
        {true, true, false, Irs::Solid, Irs::Raster, false, 0, true, false, ""},
        {true, true, true, Irs::Solid, Irs::Solid, false, 0, false, true, ""},
        {true, false, true, Irs::Raster, Irs::Solid, true, 1, false, false, ""},
        {true, false, true, Irs::Raster, Irs::Solid, false, 0, false, false, Cant},
        {false, false, true, Irs::Raster, Irs::Solid, false, 0, false, false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.write << c.solid << c.alpha << " vc " << c.vc << " alpha " << c.alphaVc);
        TestBuf b;
        b.vc = c.vc, b.alphaVc = c.alphaVc, b.can = c.can;
        {
            // The inner block ends the record's life before the release count is read below.
            IrsTAccessR<IgcDtBit8Id> rec(c.write, c.solid, c.alpha);
            EXPECT_EQ(Thrown([&] { rec.access(&b, IgcRect(IgcXY(1, 1), IgcXY(3, 2)), IgcXY(1, 1)); }), c.msg);
            if (!*c.msg) {
                EXPECT_EQ(rec.rect(), IgcRect(IgcXY(1, 1), IgcXY(3, 2)));
                EXPECT_EQ(rec.incs(), IgcXY(3, 12));
                // Position (1, 1) is 1 * 3 + 1 * 12 = 15 bytes in. The alpha rows expect the same
                // address because accessAlpha_ forwards to access_.
                EXPECT_EQ(rec.ptr(), b.mem.data() + 15);
            }
        }
        EXPECT_EQ(b.mutations, c.mutations);
        EXPECT_EQ(b.contents, c.contents);
        EXPECT_EQ(b.alphaContents, c.alphaContents);
        // Released exactly once, by scope, and only when the access was made.
        EXPECT_EQ(b.unaccessed, *c.msg ? 0 : 1);
    }
}

TEST(IrsBufAccess, TypedRecordStepsAndReuse)
{
    TestBuf b;
    // Each byte holds its own offset, so the value read through the record tells directly where
    // its pointer stands.
    for (int i = 0; i < 64; ++i)
        b.mem[i] = IgcUChar(i);
    // Declared outside the block, like b, so that both buffers outlive the record that has to
    // release them.
    TestBuf other;
    {
        IrsTAccessConst<IgcDtBit8Id> rec;
        rec.access(&other, other.rdim(), IgcXY(0, 0));
        rec.access(&b, b.rdim(), IgcXY(0, 0));  // releases the first access
        EXPECT_EQ(other.unaccessed, 1);
        rec.incX();
        rec.incY();
        // One pixel is 3 bytes and one row 12, so the pointer stands at 15 and index 2 reads byte
        // 17.
        EXPECT_EQ(rec[2], 3 + 12 + 2);
        rec.decX();
        // inc moves by samples and not by pixels: stepping back a pixel leaves 12, and 5 more make
        // 17. Going up a row then leaves 5.
        rec.inc(5);
        EXPECT_EQ(rec[0], 12 + 5);
        rec.decY();
        EXPECT_EQ(*rec.ptr(), 5);
        rec.unaccess();
        EXPECT_EQ(rec.ptr(), nullptr);
        EXPECT_EQ(b.unaccessed, 1);
    }
    // The count has not moved since the explicit release, so the destructor does not release a
    // second time.
    EXPECT_EQ(b.unaccessed, 1);

    // A failing access_ leaves the buffer rasterized and marked, and the
    // record holds nothing to release.
    b.vc = Irs::Solid, b.can = true, b.accessThrows = true;
    {
        IrsTAccessR<IgcDtBit8Id> rec;
        EXPECT_EQ(Thrown([&] { rec.access(&b, b.rdim(), IgcXY(0, 0)); }), Undefined);
    }
    EXPECT_EQ(b.vc, Irs::Raster);
    EXPECT_TRUE(b.contents);
    // Still the count from the first half of the test: the failed access added none.
    EXPECT_EQ(b.unaccessed, 1);
}

TEST(IrsBufCmap, Checks)
{
    struct Case {
        PT pt;
        IgcXY mapDim;
        bool null;
        char const* msg;
    };
    char const* const wrong = "Colormap buffer with wrong rect, pixeltype, or other";
    // A map must be a single row with at least one entry and no more than the index can address:
    // 256 for Index, 65536 for Index16, and fewer than 3 for Index1. A null map gets the same
    // message as a misshapen one. The buffer's own type is judged separately and has its own
    // message.
    Case const cases[] = {
        {Irs::Index, IgcXY(256, 1), false, ""},
        {Irs::Index, IgcXY(1, 1), false, ""},
        {Irs::Index, IgcXY(257, 1), false, wrong},
        {Irs::Index, IgcXY(2, 2), false, wrong},
        {Irs::Index, IgcXY(0, 1), false, wrong},
        {Irs::Index, IgcXY(1, 1), true, wrong},
        {Irs::Index1, IgcXY(3, 1), false, wrong},
        {Irs::Index16, IgcXY(65536, 1), false, ""},
        {Irs::RGB, IgcXY(2, 1), false, "Index-specific operation on non-indexed buffer"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " map " << c.mapDim.x << "x" << c.mapDim.y);
        TestBuf b(c.pt);
        TestBuf map(Irs::RGB, c.mapDim);
        // b.can is left false, so the accepted rows also show that setting a colormap does not
        // depend on the canMutate answers.
        EXPECT_EQ(Thrown([&] { b.cmap(c.null ? nullptr : &map); }), c.msg);
        EXPECT_EQ(b.mutations, *c.msg ? 0 : 1);
    }
}

TEST(IrsBufDefaults, BareKind)
{
    BareBuf b;
    // Operations without a sensible default throw from the base class, while the queries further
    // down answer quietly. A new kind therefore has to override these before anyone calls them.
    EXPECT_EQ(Thrown([&] { b.valueCase(); }), Undefined);
    EXPECT_EQ(Thrown([&] { b.bufSize(); }), Undefined);
    EXPECT_EQ(Thrown([&] { b.fill(b.rdim(), IrsBufSolid()); }), Undefined);
    EXPECT_EQ(Thrown([&] { b.allocator(nullptr); }), Undefined);
    // Streaming the pointer reaches an overload for buffers instead of printing an address, which
    // is why it can throw at all.
    EXPECT_EQ(Thrown([&] { std::ostringstream os; os << &b; }), Undefined);
    EXPECT_FALSE(b.canMutateRasterize());
    EXPECT_FALSE(b.canClone());
    // The one mutation query in this test that defaults to true.
    EXPECT_TRUE(b.canMutateDecode());
    EXPECT_FALSE(b.hasContents());
    // The defaults differ: colour counts as having no contents, alpha as having them.
    EXPECT_TRUE(b.alphaHasContents());
    EXPECT_FALSE(b.alphaEnabled());
    EXPECT_FALSE(b.hasAlpha());  // alpha not enabled: the alpha value case is not asked
    EXPECT_EQ(b.incs(), IgcXY(0, 0));
    EXPECT_TRUE(b.colorSpace().isNull());
    EXPECT_TRUE(b.cmap().isNull());
    EXPECT_TRUE(b.igcBuf().isNull());
    BareBuf b2;
    EXPECT_TRUE(b.allocator().isNull());
    // The getter returns a reference, and two unrelated buffers give the same address. The null
    // pointer behind it is shared, so nothing may be stored through it for one buffer alone.
    EXPECT_EQ(&b.allocator(), &b2.allocator());
    EXPECT_EQ(b.alphaPixelType(), Irs::Matte);
    EXPECT_EQ(b.pixelTypeX(), b.pixelType());
    EXPECT_TRUE(b.isFrozen());
    EXPECT_EQ(b.spec(), IrsSpec(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(2, 2)), 1.0));

    std::ostringstream os;
    // The dump is a diagnostic and falls back to a placeholder text, where streaming the buffer
    // throws.
    b.test_asciiDump(os, "title");
    EXPECT_EQ(os.str(), "\n\nUnknown IrsBuf title\n");
}

TEST(IrsBufDefaults, AlphaAndQueries)
{
    struct Case {
        PT pt;
        bool on;
        VC alphaVc;
        bool hasAlpha;
    };
    // Alpha counts only if the pixel type allows it, it is enabled and its value case is not One.
    // Zero does count, since a fully transparent buffer differs from one without alpha.
    Case const cases[] = {
        {Irs::RGB, true, Irs::Solid, true},
        {Irs::RGB, true, Irs::Zero, true},
        {Irs::RGB, true, Irs::One, false},
        {Irs::RGB, false, Irs::Raster, false},
        {Irs::Matte, true, Irs::Raster, false},  // the type allows no alpha
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " " << c.on << " " << c.alphaVc);
        TestBuf b(c.pt);
        b.alphaOn = c.on, b.alphaVc = c.alphaVc;
        EXPECT_EQ(b.hasAlpha(), c.hasAlpha);
        EXPECT_EQ(b.hasAlphaX(), c.hasAlpha);
    }

    // alphaSetOne/Zero fill the whole buffer in the alpha type's map.
    TestBuf b(Irs::RGB16, IgcXY(5, 2));
    // The size differs from the default 4 by 3, so the rectangle seen by alphaFill_ must come from
    // this buffer.
    b.alphaSetOne();
    EXPECT_EQ(b.fillRect, IgcRect(IgcXY(0, 0), IgcXY(5, 2)));
    // One is written at the depth of the alpha type, which is 16 bits for RGB16, hence 65535 and
    // not 255.
    EXPECT_EQ(b.fillValue.s(0), 65535);
    b.alphaSetZero();
    EXPECT_EQ(b.fillValue.s(0), 0);

    // The first and last index leave out the padding component: it sits at 0 in xRGB, giving 1 to
    // 3, and at 3 in BGRx, giving 0 to 2.
    struct Pads {
        PT pt;
        int first, last;
    };
    for (Pads const& p : {Pads{Irs::xRGB, 1, 3}, Pads{Irs::BGRx, 0, 2}, Pads{Irs::RGB, 0, 2}}) {
        TestBuf q(p.pt);
        EXPECT_EQ(q.indexOfFirst(), p.first) << Irs::Str(p.pt);
        EXPECT_EQ(q.indexOfLast(), p.last) << Irs::Str(p.pt);
    }
    TestBuf cmyk(Irs::CMYK228);
    EXPECT_EQ(cmyk.map0(), 28);
    EXPECT_EQ(cmyk.depthPow2(), 256);
    EXPECT_EQ(cmyk.index(Irs::SemCMYK_K), 3);
    // The alpha keeps the Normal8 map although map0 is 28 for the colour, so the two must not be
    // assumed to share a map.
    EXPECT_EQ(cmyk.alphaMap(), Irs::Normal8);
    EXPECT_FALSE(cmyk.hasPerComponentAlpha());
    EXPECT_TRUE(TestBuf(Irs::RGB3A).hasPerComponentAlpha());
}

// For a type that is not indexed, getX is served by get_, so such a kind need not override getX_.
// Separate counters prove that exactly one of the two is called.
TEST(IrsBufDefaults, ExpandedReadsOnlyForIndexed)
{
    IrsBufSolid v;
    TestBuf rgb(Irs::RGB), ind(Irs::Index);
    rgb.getX(IgcUnitSquare(0, 0), v);
    ind.getX(IgcUnitSquare(0, 0), v);
    EXPECT_EQ(rgb.gets, 1);
    EXPECT_EQ(rgb.getXs, 0);
    EXPECT_EQ(ind.gets, 0);
    EXPECT_EQ(ind.getXs, 1);
}

TEST(IrsSpec, DefaultAndEquality)
{
    IrsSpec const d;
    EXPECT_EQ(d.pixelTypeId(), Irs::NoPixelTypeId);
    EXPECT_EQ(d.rect(), IgcRect(IgcXY(0, 0), IgcXY(1, 1)));
    EXPECT_EQ(d.scale(), 1.0);
    IrsSpec const a(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(4, 4)), 0.5);
    IrsSpec b = a;
    EXPECT_TRUE(a == b);
    // From here on one property is changed at a time, and b is reset from a in between, so each
    // inequality can come only from the property just set.
    b.scale(0.25);
    EXPECT_TRUE(a != b);
    b = a;
    b.rect(IgcRect(IgcXY(0, 0), IgcXY(4, 5)));
    EXPECT_TRUE(a != b);
    b = a;
    // RGBU and RGB share a base id, as checked below, yet the specs differ: equality looks at the
    // full pixel type.
    b.pixelType(Irs::RGBU);
    EXPECT_TRUE(a != b);
    EXPECT_EQ(b.pixelTypeBaseId(), Irs::RGB);
    EXPECT_EQ(a.numComps(), 3);
}

}  // namespace
