// The PICT image file: full-width strips, each read by itself on the worker
// that runs it and written as the next strip of rows.

#include "ImfFile/ImfFilePict.h"

#include "ImfFileStrip_.h"

using ImfFileStrip_::ReadInto;
using ImfFileStrip_::WriteRas;
using ImfFileStrip_::Refuse;
using ImfFileStrip_::WrongMode;
using ImfFileStrip_::BagOf;

// Serves a PICT file's pixels and properties through the codec ff_, in one direction per object.
// The constructor opens or creates the file, then init_ fixes the strip size that tileDim_
// reports. The create argument is kept in created_, which tileRead_ and tileWrite_ check before
// they touch the codec.
ImfFilePict::ImfFilePict(IgcFileRaw* file, IgcBag const* bag, bool create)
    : ImfFile(file->pathname(), false), created_(create)
{
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
    init_();
}

ImfFilePict::~ImfFilePict() = default;

IgcSmartPointer<ImfFilePict> ImfFilePict::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFilePict(file, bag, false);
}
IgcSmartPointer<ImfFilePict> ImfFilePict::Open(IgcFileRaw* file) { return new ImfFilePict(file, nullptr, false); }
IgcSmartPointer<ImfFilePict> ImfFilePict::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFilePict(file, bag, true);
}

// Must run after ff_ is opened or created, since rect_ takes its bounds from ff_. The size is max
// minus min: corners (0, 0) and (640, 480) hand StripDim 640 by 480.
void ImfFilePict::init_()
{
    IgcRect const r = rect_(1.0);
    stripDim_ = StripDim(r.mx() - r.mn());
}

IgcSmartPointer<IgcBag> ImfFilePict::props_() { return BagOf(ff_); }
IrsPixelType ImfFilePict::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFilePict::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }
void ImfFilePict::setWriteable_() { Refuse("Save onto existing Pict file", IGC_WHERE); }

int ImfFilePict::tileRead_(ImfTile& tile)
{
    // created_ keeps its value after construction, so an object made by Create refuses reads even
    // once its strips are written.
    if (created_)
        WrongMode("PICT file is being written, not read", fileName(), IGC_WHERE);
    IgcExtent const rows = tile.rasRect().y();
    return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStrip(rows, std::move(a)); });
}

void ImfFilePict::tileWrite_(ImfTile& tile)
{
    if (!created_)
        WrongMode("PICT file is read, not written", fileName(), IGC_WHERE);
    ff_.writeStrip(WriteRas(tile));
}

IrsRasConst ImfFilePict::colorMapRas_() const { return ff_.colorMapRas(); }
IgcSmartPointer<IgcFileRaw> ImfFilePict::fileRaw_() const { return ff_.file_(); }
bool ImfFilePict::hasAlpha_() const { return ff_.hasAlpha(); }
// The scale is ignored; the answer is the full-scale strip size.
IgcXY ImfFilePict::tileDim_(double) const { return stripDim_; }
