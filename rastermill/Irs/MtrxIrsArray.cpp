#include "Irs/MtrxIrsArray.h"

#include "Igc/IgcException.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsTypes.h"

namespace {

template <class T>
constexpr IgcDataTypeId SampleTypeOf_();
template <>
constexpr IgcDataTypeId SampleTypeOf_<unsigned char>() { return IgcDtBit8Id; }
template <>
constexpr IgcDataTypeId SampleTypeOf_<unsigned short>() { return IgcDtBit16Id; }

// The store of r, checked so that the access can neither write a pointer of
// another form into ours nor address memory outside the store.
template <class T>
IrsBuf const& CheckedStore(IrsRasConst const& r, IgcRect& storeRect)
{
    IrsBuf const* b = r.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    if (b->datatype() != SampleTypeOf_<T>())
        Irs::ThrowUnsupported("MtrxIrsArray::Wrap of samples that are not of the array's element type", IGC_WHERE);
    storeRect = IgcRect::FromCorners(r.rect().mn() + r.offset(), r.rect().mx() + r.offset());
    if (storeRect.width() < 0 || storeRect.height() < 0 || !b->rdim().includes(storeRect))
        Irs::ThrowLogicError("MtrxIrsArray::Wrap of a rectangle that is reversed or reaches outside its buffer",
                             IGC_WHERE);
    return *b;
}

template <class T, class B>
Mtrx::Array<T> ArrayOver(IgcSmartPointerConst<B> const& buf, IrsRasConst const& r)
{
    IrsBuf const& store = *r.bufRawConst();
    Irs::PixelTypeId const id = store.pixelTypeId();
    int const u = store.numCompsUsed();
    T* p = buf->data();
    int32_t inc2 = 1;
    // A store without memory may give no address at all; it stays null.
    if (Irs::IndexOf(id, Irs::SemPad) == 0)
        p = Mtrx::detail::Shift(p, 1);
    // Red first for the 8-bit blue-first layouts; 16-bit ones stay as stored.
    if (id == Irs::BGR || id == Irs::xBGR || id == Irs::BGRx) {
        p = Mtrx::detail::Shift(p, u - 1);
        inc2 = -1;
    }
    IgcRect const& rect = r.rect();
    Mtrx::Map<T> m(Mtrx::Size(Mtrx::Subscript(rect.mn().x, rect.mn().y, 0),
                              Mtrx::Subscript(rect.mx().x, rect.mx().y, u)));
    m.init_(p, inc2, buf->incs().y, buf->incs().x);
    return Mtrx::Array<T>(m, buf.get());
}

}  // namespace

template <class T, bool Write>
MtrxIrsArrayBuffer_<T, Write>::MtrxIrsArrayBuffer_(IrsRasConst const& r)
{
    IgcRect storeRect;
    store_ = &CheckedStore<T>(r, storeRect);
    rec_.acc(store_.get(), storeRect, storeRect.mn(), &data_, incs_);
}

template <class T, bool Write>
MtrxIrsArrayBuffer_<T, Write>::~MtrxIrsArrayBuffer_()
{
    if (rec_.namesBuffer()) {
        // A destructor has no caller to report a failed release to.
        try {
            rec_.ucc();
        } catch (IgcException* e) {
            IgcException::Post(e);
        }
    }
    data_ = nullptr;
}

template class MtrxIrsArrayBuffer_<unsigned char, false>;
template class MtrxIrsArrayBuffer_<unsigned char, true>;
template class MtrxIrsArrayBuffer_<unsigned short, false>;
template class MtrxIrsArrayBuffer_<unsigned short, true>;

namespace MtrxIrsArray {

template <class T>
Mtrx::Array<T> Wrap(IrsRasConst const& r)
{
    return ArrayOver<T>(MtrxIrsArrayConstBuffer<T>::Create(r), r);
}

template <class T>
Mtrx::Array<T> Wrap(IrsRas const& r)
{
    return ArrayOver<T>(MtrxIrsArrayBuffer<T>::Create(r), r);
}

template Mtrx::Array<unsigned char> Wrap<unsigned char>(IrsRasConst const&);
template Mtrx::Array<unsigned char> Wrap<unsigned char>(IrsRas const&);
template Mtrx::Array<unsigned short> Wrap<unsigned short>(IrsRasConst const&);
template Mtrx::Array<unsigned short> Wrap<unsigned short>(IrsRas const&);

}  // namespace MtrxIrsArray
