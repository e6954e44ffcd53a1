// Plan execution over rows. Everything that depends on pixel types is
// settled before the first row: the row loop is step calls and position
// arithmetic only. A position is a byte address, a bit offset and
// increments counted in elements of 2^e bits, so one walk serves all six
// data types.

#include "Irs/IrsConvRun.h"

#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsConvCopy.h"
#include "Irs/IrsConvDef.h"
#include "Irs/IrsConvMap.h"
#include "Irs/IrsRas.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

using I = Irs;

struct Pos {
    uint8_t* p = nullptr;
    int bitOff = 0;
    int inc = 0;
    std::ptrdiff_t rowInc = 0;
    int e = 3;  // log2 of the bits of one element

    void move(std::ptrdiff_t n) noexcept
    {
        // Whole bytes: the bit offset stays 0.
        if (e >= 3) {
            p += n * (std::ptrdiff_t(1) << (e - 3));
            return;
        }
        // Floor division: negative increments walk back across bytes.
        std::ptrdiff_t const bit = bitOff + n * (std::ptrdiff_t(1) << e);
        std::ptrdiff_t bytes = bit / 8;
        std::ptrdiff_t rest = bit % 8;
        if (rest < 0) {
            rest += 8;
            --bytes;
        }
        p += bytes;
        bitOff = int(rest);
    }
    void nextRow() noexcept { move(rowInc); }
    IrsConvPAndI out() const noexcept { return IrsConvPAndI{p, bitOff, inc}; }
    IrsConvConstPAndI in() const noexcept { return IrsConvConstPAndI(p, bitOff, inc); }
};

template <class F>
void OnDataType(IgcDataTypeId dt, F&& f)
{
    switch (dt) {
    case IgcDtBit1Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit1Id>{}); return;
    case IgcDtBit2Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit2Id>{}); return;
    case IgcDtBit4Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit4Id>{}); return;
    case IgcDtBit8Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit8Id>{}); return;
    case IgcDtBit16Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit16Id>{}); return;
    case IgcDtDoubleId: f(std::integral_constant<IgcDataTypeId, IgcDtDoubleId>{}); return;
    default: I::ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    }
}

template <IgcDataTypeId D, bool Write, bool Alpha>
struct Rec;
template <IgcDataTypeId D, bool Alpha>
struct Rec<D, true, Alpha> : IrsTAccessR<D> {
    Rec() noexcept : IrsTAccessR<D>(true, false, Alpha) {}
};
template <IgcDataTypeId D, bool Alpha>
struct Rec<D, false, Alpha> : IrsTAccessConst<D> {
    Rec() noexcept : IrsTAccessConst<D>(false, Alpha) {}
};

template <class P>
uint8_t* AddressOf(P const& ptr, int& bitOff) noexcept
{
    if constexpr (std::is_pointer_v<P>) {
        bitOff = 0;
        return const_cast<uint8_t*>(reinterpret_cast<uint8_t const*>(ptr));
    } else {
        bitOff = ptr.o;
        return const_cast<uint8_t*>(ptr.p);
    }
}

// One plane opened in one of the six data types. The records release in
// their destructors, so an exception anywhere leaves nothing held.
template <bool Write, bool Alpha>
class PlaneAccess {
public:
    Pos open(IgcDataTypeId dt, IrsBuf const* b, IgcRect const& r)
    {
        Pos pos;
        OnDataType(dt, [&](auto d) {
            constexpr IgcDataTypeId D = decltype(d)::value;
            auto& rec = get<D>();
            rec.access(b, r, r.mn());
            pos.p = AddressOf(rec.ptr(), pos.bitOff);
            pos.inc = rec.incs().x;
            pos.rowInc = rec.incs().y;
            pos.e = int(D);
            open_ = true;
            dt_ = dt;
        });
        return pos;
    }
    // Reports a failed release, which the destructors would drop.
    void release()
    {
        if (!open_)
            return;
        open_ = false;
        OnDataType(dt_, [&](auto d) { get<decltype(d)::value>().unaccess(); });
    }

private:
    template <IgcDataTypeId D>
    auto& get() noexcept
    {
        if constexpr (D == IgcDtBit1Id)
            return b1_;
        else if constexpr (D == IgcDtBit2Id)
            return b2_;
        else if constexpr (D == IgcDtBit4Id)
            return b4_;
        else if constexpr (D == IgcDtBit8Id)
            return b8_;
        else if constexpr (D == IgcDtBit16Id)
            return b16_;
        else
            return d_;
    }

    Rec<IgcDtBit1Id, Write, Alpha> b1_;
    Rec<IgcDtBit2Id, Write, Alpha> b2_;
    Rec<IgcDtBit4Id, Write, Alpha> b4_;
    Rec<IgcDtBit8Id, Write, Alpha> b8_;
    Rec<IgcDtBit16Id, Write, Alpha> b16_;
    Rec<IgcDtDoubleId, Write, Alpha> d_;
    bool open_ = false;
    IgcDataTypeId dt_ = IgcDtBit8Id;
};

// A row of width x comps elements of map m, freed on every exit. Zeroed, so
// that sub-byte steps never read undefined neighbour bits.
class ScratchRow {
public:
    ScratchRow() noexcept = default;
    ScratchRow(ScratchRow const&) = delete;
    ScratchRow& operator=(ScratchRow const&) = delete;
    ~ScratchRow()
    {
        if (mem_)
            IgcHeap::Free(mem_);
    }

    Pos allocate(I::Map m, int width, int comps)
    {
        IgcDataTypeId const dt = I::DatatypeOf(m);
        int e = 0;
        OnDataType(dt, [&](auto d) { e = int(decltype(d)::value); });
        std::size_t const bytes = std::size_t(((int64_t(width) * comps << e) + 7) / 8);
        mem_ = IgcHeap::Alloc(bytes ? bytes : 1, true);
        std::memset(mem_, 0, bytes);
        Pos p;
        p.p = static_cast<uint8_t*>(mem_);
        p.inc = comps;
        p.e = e;
        return p;
    }

private:
    void* mem_ = nullptr;
};

struct PreStep {
    IrsConvFP fp;
    IrsConvArgU arg;
};

I::Map MapOfDescAlpha(IrsBuf const& b)
{
    return I::MapOf(I::AssocAlphaIdOf(b.pixelType().id()));
}

IgcRect InBuffer(IrsRasConst const& r, IgcRect const& rows)
{
    return IgcRect(rows.mn() + r.offset(), rows.mx() + r.offset());
}

IrsBuf const& StoreOf(IrsRasConst const& r)
{
    if (!r.hasBuf())
        I::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return *r.bufRawConst();
}

}  // namespace

void IrsConvRun(I::PixelTypeId dst, I::PixelTypeId src, IrsRasConst const& source, IrsRas const& write,
                IrsRasConst const& destination, IgcRect const& rows)
{
    IrsConvDef const& def = IrsConvFindDef(dst, src);
    if (rows.isEmpty())
        return;
    if (rows.width() > INT_MAX)
        throw new IgcEx_Overflow(IGC_WHERE);
    int const width = int(rows.width());
    int64_t const height = rows.height();
    IrsBuf const& sb = StoreOf(source);
    IrsBuf const& wb = StoreOf(write);

    PlaneAccess<false, true> alphaAcc;
    PlaneAccess<true, false> dstAcc;
    PlaneAccess<false, false> srcAcc;
    ScratchRow alphaScratch, colourScratch;
    PreStep pre[3];
    int nPre = 0;
    Pos alphaIn;        // the alpha plane read (pre-steps' input or the steps' alpha)
    Pos alphaRow;       // what the steps read as alpha, when it is a scratch row
    bool alphaDirect = false;
    IrsConvConstPAndI alphaRec;  // null when the plan has no use for alpha

    if (def.usesAlpha) {
        I::Map const aw = def.map == I::DS228 ? I::Normal8 : def.map;
        IrsBuf const& db = StoreOf(destination);
        IrsPixelType const sAlpha = sb.alphaPixelType();
        IrsPixelType const dAlpha = db.alphaPixelType();
        bool const sameComps = sAlpha.numComps() == dAlpha.numComps();
        // The destination's alpha plane may already hold the converted alpha;
        // with its alpha off the alpha step wrote nothing there.
        bool const fromSource = aw == MapOfDescAlpha(sb) && !sAlpha.isInverted();
        bool const fromDest = aw == MapOfDescAlpha(db) && !dAlpha.isInverted() && sameComps && db.alphaEnabled();
        bool const useDest = !fromSource && fromDest;
        IrsBuf const* const ab = useDest ? &db : &sb;
        IrsRasConst const* const ar = useDest ? &destination : &source;
        IrsPixelType const aType = ab->alphaPixelType();
        alphaIn = alphaAcc.open(aType.datatype(), ab, InBuffer(*ar, rows));
        I::Map const aMap = MapOfDescAlpha(*ab);
        if (aw == aMap && !aType.isInverted() && sameComps) {
            alphaDirect = true;
        } else {
            int const k = sAlpha.numComps() == 3 || dAlpha.numComps() == 3 ? 3 : 1;
            alphaRow = alphaScratch.allocate(aw, width, k);
            int const n = aType.numComps();
            if (aMap != aw)
                pre[nPre++] = {IrsConvMapFP(aw, aMap), IrsConvArgU{n, aw}};
            if (aType.isInverted())
                pre[nPre++] = {IrsConvInvert, IrsConvArgU{n, aw}};
            if (aMap == aw && !aType.isInverted())
                pre[nPre++] = {IrsConvCopyFP(aw), IrsConvArgU{n, aw}};
            alphaRec = alphaRow.in();
        }
    }
    Pos scratch;
    if (def.scratchComps > 0)
        scratch = colourScratch.allocate(def.map, width, def.scratchComps);
    IrsConvPAndI const scratchRec = scratch.out();

    // The steps see the unpadded layout: a leading pad is stepped over.
    Pos out = dstAcc.open(wb.pixelType().datatype(), &wb, InBuffer(write, rows));
    if (I::IndexOf(wb.pixelType().id(), I::SemPad) == 0)
        out.move(1);
    Pos in = srcAcc.open(sb.pixelType().datatype(), &sb, InBuffer(source, rows));
    if (I::IndexOf(sb.pixelType().id(), I::SemPad) == 0)
        in.move(1);

    IrsConvConstPAndI const noAlpha;
    IrsConvPAndI const alphaOut = alphaRow.out();
    int const nSteps = def.nSteps;
    for (int64_t y = 0; y < height; ++y) {
        if (nPre > 0) {
            IrsConvConstPAndI a = alphaIn.in();
            for (int k = 0; k < nPre; ++k) {
                pre[k].fp(&alphaOut, &a, &noAlpha, width, &pre[k].arg);
                a = alphaOut;
            }
            alphaIn.nextRow();
        } else if (alphaDirect) {
            alphaRec = alphaIn.in();
            alphaIn.nextRow();
        }
        IrsConvPAndI const dstRec = out.out();
        IrsConvConstPAndI from = in.in();
        for (int k = 0; k < nSteps; ++k) {
            IrsConvStep const& s = def.steps[k];
            IrsConvPAndI const& to = (s.flags & IrsConvStep::ToDest) ? dstRec : scratchRec;
            s.fp(&to, &from, &alphaRec, width, &s.arg);
            from = to;
        }
        in.nextRow();
        out.nextRow();
    }

    alphaAcc.release();
    dstAcc.release();
    srcAcc.release();
}
