// Expansion of an index raster through a colour map: the checks, one fill
// where an operand holds a single value, and the choice of loop (the loops
// are in IrsRasCopyIndexedLoops.h).

#include "Irs/IrsRas.h"

#include "IrsRasCopyCommon.h"
#include "IrsRasCopyIndexedLoops.h"

#include <algorithm>

using namespace IrsCopy_detail;

namespace {

constexpr char const* WrongCmap = "Colormap buffer with wrong rect, pixeltype, or other";

// f(DT<DI>{}) for the index data types.
template <class F>
void OnIndexType(IgcDataTypeId dt, char const* file, int line, F&& f)
{
    switch (dt) {
    case IgcDtBit1Id: f(DT<IgcDtBit1Id>{}); return;
    case IgcDtBit2Id: f(DT<IgcDtBit2Id>{}); return;
    case IgcDtBit4Id: f(DT<IgcDtBit4Id>{}); return;
    case IgcDtBit8Id: f(DT<IgcDtBit8Id>{}); return;
    case IgcDtBit16Id: f(DT<IgcDtBit16Id>{}); return;
    default: BadDataType(file, line);
    }
}

// Where the inverting members refuse an index data type, by destination map.
int InvertLine(Irs::Map m) noexcept
{
    switch (m) {
    case Irs::Normal1: return 808;
    case Irs::Normal2: return 832;
    case Irs::Normal4: return 856;
    case Irs::Normal8: return 880;
    case Irs::Normal16: return 904;
    default: return 952;
    }
}

// Where the plain members refuse a destination data type, by index type.
int PlainLine(IgcDataTypeId di) noexcept
{
    return 63 + 66 * int(di);
}

// The first sample of a one-pixel value as an index of the data type.
unsigned IndexIn(IrsBufSolid const& v, IgcDataTypeId dt)
{
    switch (dt) {
    case IgcDtBit1Id: return v.b1(0);
    case IgcDtBit2Id: return v.b2(0);
    case IgcDtBit4Id: return v.b4(0);
    case IgcDtBit8Id: return v.c(0);
    case IgcDtBit16Id: return v.s(0);
    default: BadDataType("IrsSwitchIndDataType_DataType.h", 333);
    }
}

}  // namespace

void IrsRas::copyIndexedFrom_noAlpha_(IrsRasConst const& index, IrsRasConst const& cmap) const
{
    IgcRect const clip = Clip(rect_, index.rect());
    if (clip.isEmpty())
        return;
    IrsBuf& db = storeW_();
    IrsBuf const& ib = Store(index);
    if (!cmap.hasBuf())
        ThrowUnsupported("Indexed copy without a colour map", IGC_WHERE);
    IrsBuf const& cb = Store(cmap);
    IrsPixelType const dt = db.pixelType();
    // The entries: the first row of the map's rectangle, as far as its
    // buffer reaches. Entries of another data type would be read as garbage.
    IgcRect const entries = InsideBuf(cmap.rect(), cb, cmap.offset());
    if (entries.isEmpty() || entries.mn() != cmap.rect().mn() || cb.pixelType().datatype() != dt.datatype())
        ThrowUnsupported(WrongCmap, IGC_WHERE);
    unsigned const last = unsigned(std::min<int64_t>(entries.width(), int64_t(1) << 16) - 1);
    IgcXY const e0 = entries.mn() + cmap.offset();
    db.setHasContents();
    bool const inverting = db.isInverted() != cb.isInverted();
    IgcRect const dFill = Moved(clip, offset_);

    // Logical reads and fills: an inverted side inverts on its own.
    if (IrsBuf::IsSolid(cb.valueCase())) {
        IrsBufSolid v = IrsBufSolid();
        cb.get(IgcUnitSquare(e0), v);
        db.fill(dFill, v);
        return;
    }
    IgcDataTypeId const it = ib.pixelType().datatype();
    if (IrsBuf::IsSolid(ib.valueCase())) {
        IrsBufSolid iv = IrsBufSolid();
        ib.get(Inside(index.rect().mn() + index.offset(), ib), iv);
        unsigned const k0 = IndexIn(iv, it);
        unsigned const k = k0 > last ? 0u : k0;
        IrsBufSolid entry = IrsBufSolid();
        cb.get(IgcUnitSquare(e0 + IgcXY(int32_t(k), 0)), entry);
        if (IrsBuf::IsSolid(db.valueCase())) {
            IrsBufSolid dv = IrsBufSolid();
            db.get(Inside(rect_.mn() + offset_, db), dv);
            if (dv.equal(entry, dt.datatype(), dt.numComps()))
                return;
        }
        db.fill(dFill, entry);
        return;
    }

    int const n = std::min(dt.numComps(), cb.pixelType().numComps());
    IgcRect const cArea = IgcRect::FromCorners(e0, e0 + IgcXY(int32_t(last) + 1, 1));
    IgcRect const c = InsideBuf(InsideBuf(clip, db, offset_), ib, index.offset());
    auto run = [&](auto di, auto op) {
        if (!c.isEmpty())
            ExpandIndexes<decltype(di)::value, decltype(op)>(db, Moved(c, offset_), ib, Moved(c, index.offset()), cb,
                                                             cArea, last, n);
    };
    if (inverting) {
        OnInvertMap(dt.map(), false, "IrsCopy.cpp", 983, [&](auto m) {
            OnIndexType(it, "IrsCopy.cpp", InvertLine(dt.map()), [&](auto di) { run(di, Complement<decltype(m)::value>{}); });
        });
    } else {
        OnIndexType(it, "IrsSwitchIndDataType_DataType.h", 333, [&](auto di) {
            OnDataType(dt.datatype(), "IrsSwitchIndDataType_DataType.h", PlainLine(it),
                       [&](auto d) { run(di, Keep<decltype(d)::value>{}); });
        });
    }
}
