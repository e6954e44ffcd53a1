/*
 * Replaces each byte of an 8-bit pixel by its entry in a 256-byte table chosen by the byte's
 * position in the pixel. init copies one to four tables into the node; freeze checks them against
 * the predecessor's pixel type, and filter_ checks again the type it is given before it runs the
 * row loop. storeSelf_ writes the area, the table count and the entries as text, in the order
 * LoadSelf reads them.
 */
#include "ImfOp/ImfOp_RemapChannels.h"

#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_Text.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <cstring>
#include <istream>
#include <ostream>

namespace {

// Every pixel of rect (store coordinates) through its position's table:
// n bytes a pixel, table i for byte i. The row loop over one fixed count
// lets the compiler keep the tables' addresses in registers.
template <int N>
void RemapRows(IgcUChar* first, IgcXY incs, int64_t w, int64_t h, unsigned char const (*t)[256])
{
    for (int64_t y = 0; y < h; ++y) {
        IgcUChar* p = first + std::ptrdiff_t(y) * incs.y;
        for (int64_t x = 0; x < w; ++x, p += incs.x) {
            for (int i = N - 1; i >= 0; --i)
                p[i] = t[i][p[i]];
        }
    }
}

}  // namespace

ImfOp_RemapChannels::ImfOp_RemapChannels(IgcRectArea area, unsigned char const* t0, unsigned char const* t1,
                                         unsigned char const* t2, unsigned char const* t3)
{
    init(area, t0, t1, t2, t3);
}

ImfOp_RemapChannels::ImfOp_RemapChannels(ImfOp_RemapChannels const& o) : ImfOp_Filter1x1(o), count_(o.count_)
{
    deltaArea(o.deltaArea());
    std::memcpy(tables_, o.tables_, sizeof tables_[0] * std::size_t(count_));
}

ImfOp_RemapChannels::~ImfOp_RemapChannels() = default;

ImfOp_RemapChannels::Ptr ImfOp_RemapChannels::Create(IgcRectArea area, unsigned char const* t0,
                                                     unsigned char const* t1, unsigned char const* t2,
                                                     unsigned char const* t3)
{
    return Ptr(new ImfOp_RemapChannels(area, t0, t1, t2, t3));
}

void ImfOp_RemapChannels::init(IgcRectArea area, unsigned char const* t0, unsigned char const* t1,
                               unsigned char const* t2, unsigned char const* t3)
{
    deltaArea(area);
    // The first null pointer after t0 ends the list: t0 and t1 with a null t2 give count_ 2, and a
    // t3 passed after that null is ignored. t0 itself must not be null, since count_ is at least 1
    // and 256 bytes are read from it.
    count_ = t1 == nullptr ? 1 : t2 == nullptr ? 2 : t3 == nullptr ? 3 : 4;
    unsigned char const* const given[4] = {t0, t1, t2, t3};
    for (int i = 0; i < count_; ++i)
        std::memcpy(tables_[i], given[i], 256);
}

void ImfOp_RemapChannels::check_(IrsPixelType t) const
{
    if (t.datatype() != IgcDtBit8Id)
        IgcThrow(new ImfOpEx_16BitUnsupported(IGC_WHERE));
    // More tables than components is accepted: four tables on a three-component type leave the
    // last one unused, while three tables on four components throw.
    if (t.numComps() > count_)
        IgcThrow(new ImfOpEx_IncorrectChannelCount(count_, t.numComps(), IGC_WHERE));
}

void ImfOp_RemapChannels::freeze()
{
    IrsPixelType const t = ImfOp_CheckPredType(*this, nullptr, ImfOpIndexed::Refused);
    if (t != Irs::NoPixelTypeId)
        check_(t);
    ImfLeafNode::freeze();
}

void ImfOp_RemapChannels::filter_(IrsRas const& ras) const
{
    IrsBuf const& b = *ras.bufRawConst();
    IrsPixelType const t = b.pixelType();
    // freeze throws for an indexed predecessor, but a raster that turns out indexed here goes to
    // leaveUnchanged_ and returns before check_ can throw.
    if (t.group() == Irs::CG_Index) {
        leaveUnchanged_(t);
        return;
    }
    check_(t);
    // Only the part of the rectangle inside the store has pixels.
    IgcRect r(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset());
    IgcRect const whole = b.rdim();
    // The intersection takes the larger minimum and the smaller maximum on each axis: x from -4 to
    // 20 against a store from 0 to 16 gives 0 to 16.
    r = IgcRect::FromCorners(IgcXY(IgcRect::mx(r.mn().x, whole.mn().x), IgcRect::mx(r.mn().y, whole.mn().y)),
                             IgcXY(IgcRect::mn(r.mx().x, whole.mx().x), IgcRect::mn(r.mx().y, whole.mx().y)));
    if (r.isEmpty())
        return;
    IrsTAccessR<IgcDtBit8Id> acc;
    acc.access(&b, r, r.mn());
    switch (t.numComps()) {
    case 1: RemapRows<1>(acc.ptr(), acc.incs(), r.width(), r.height(), tables_); break;
    case 2: RemapRows<2>(acc.ptr(), acc.incs(), r.width(), r.height(), tables_); break;
    case 3: RemapRows<3>(acc.ptr(), acc.incs(), r.width(), r.height(), tables_); break;
    default: RemapRows<4>(acc.ptr(), acc.incs(), r.width(), r.height(), tables_); break;
    }
    acc.unaccess();
}

// Alpha stays out of the remapping: passed to filter_, a one-component plane would go through
// table 0, which belongs to the first byte of a pixel.
void ImfOp_RemapChannels::filterAlpha_(IrsRas const&) const {}

void ImfOp_RemapChannels::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_RemapChannels " << uniqueStorageId_() << '\n';
    os << deltaArea();  // its own lines
    os << count_ << '\n';
    for (int i = 0; i < count_; ++i) {
        for (int e = 0; e < 256; ++e) {
            os << int(tables_[i][e]) << ' ';
            if (e % 16 == 15)
                os << '\n';
        }
    }
    os << '\n';
}

IgcSmartPointer<ImfNode> ImfOp_RemapChannels::clone_() const { return new ImfOp_RemapChannels(*this); }

IgcSmartPointer<ImfNode> ImfOp_RemapChannels::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    IgcRectArea area;
    int count = 0;
    is >> area >> count;
    // Room for four tables: any other count is not a stored remapping.
    if (is.fail() || count < 1 || count > 4)
        return nullptr;
    unsigned char tables[4][256] = {};
    for (int i = 0; i < count; ++i) {
        for (unsigned char& entry : tables[i]) {
            long v = 0;
            is >> v;
            // Only the low byte is kept, so a stored 256 loads as 0 and -1 as 255.
            entry = static_cast<unsigned char>(v & 0xff);
        }
    }
    // Stream failure is sticky, so one test after the loops catches a bad or missing entry
    // anywhere in the tables.
    if (is.fail())
        return nullptr;
    IgcSmartPointer<ImfOp_RemapChannels> const op(new ImfOp_RemapChannels(
        area, tables[0], count > 1 ? tables[1] : nullptr, count > 2 ? tables[2] : nullptr,
        count > 3 ? tables[3] : nullptr));
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return op;
}

void ImfOp_RemapChannels::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }
