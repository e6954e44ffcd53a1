// The Scitex CT image file: full-width strips, each read by itself on the
// worker that runs it and written as the next strip of rows.

#include "ImfFile/ImfFileSct.h"

#include "ImfFileStrip_.h"

using ImfFileStrip_::ReadInto;
using ImfFileStrip_::WriteRas;
using ImfFileStrip_::Refuse;
using ImfFileStrip_::WrongMode;
using ImfFileStrip_::BagOf;

ImfFileSct::ImfFileSct(IgcFileRaw* file, IgcBag const* bag, bool create)
    : ImfFile(file->pathname(), false), created_(create)
{
    // ff_ must be created or opened before init_ runs, because init_ takes the image size from ff_
    // through rect_.
    if (create)
        ff_.create(file, bag);
    else
        ff_.open(file, bag);
    init_();
}

ImfFileSct::~ImfFileSct() = default;

IgcSmartPointer<ImfFileSct> ImfFileSct::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileSct(file, bag, false);
}
IgcSmartPointer<ImfFileSct> ImfFileSct::Open(IgcFileRaw* file) { return new ImfFileSct(file, nullptr, false); }
IgcSmartPointer<ImfFileSct> ImfFileSct::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileSct(file, bag, true);
}

void ImfFileSct::init_()
{
    IgcRect const r = rect_(1.0);
    // The strip size is worked out once, at full scale; tileDim_ then gives this same size for
    // whatever scale it is asked.
    stripDim_ = StripDim(r.mx() - r.mn());
}

IgcSmartPointer<IgcBag> ImfFileSct::props_() { return BagOf(ff_); }
IrsPixelType ImfFileSct::pixelType_() const { return ff_.pixelType(); }
IgcRect ImfFileSct::rect_(double scale) const { return ScaledRect(ff_.rect(), scale); }
// Since this throws, an object from Open can't be switched to writing, and tileWrite_ goes on
// refusing it.
void ImfFileSct::setWriteable_() { Refuse("Save onto existing Sct file", IGC_WHERE); }

int ImfFileSct::tileRead_(ImfTile& tile)
{
    // The rows alone name the strip, because it spans the full width.
    IgcExtent const rows = tile.rasRect().y();
    // ReadInto supplies the allocator, and the lambda moves it on to the decoder.
    return ReadInto(tile, [&](IgcSmartPointer<IgcAllocator> a) { return ff_.readStrip(rows, std::move(a)); });
}

void ImfFileSct::tileWrite_(ImfTile& tile)
{
    // Checked before ff_ is touched, so a refused write leaves the file as it was.
    if (!created_)
        WrongMode("Scitex CT file is read, not written", fileName(), IGC_WHERE);
    ff_.writeStrip(WriteRas(tile));
}

IrsRasConst ImfFileSct::colorMapRas_() const { return ff_.colorMapRas(); }
IgcFXY ImfFileSct::dpi_() const { return ff_.dpi(); }
IgcSmartPointer<IgcFileRaw> ImfFileSct::fileRaw_() const { return ff_.file_(); }
IgcXY ImfFileSct::tileDim_(double) const { return stripDim_; }
