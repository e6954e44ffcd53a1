#pragma once
// Raster pixels seen as Mtrx arrays, without copying: axis 0 along a row,
// axis 1 across rows (both in the handle's own coordinates), axis 2 over the
// colour components of a pixel. The 8-bit blue-first types BGR, xBGR and
// BGRx are walked backwards on axis 2 so that component 0 is red; every
// other type, BGR16 included, keeps its memory order, pad components left
// out.
//
// The buffers behind such arrays hold direct access to the raster's store
// from their creation until the last array, view or iterator holding them
// goes, and keep the store alive for as long. Instances exist for 8-bit
// (unsigned char) and 16-bit (unsigned short) samples; the store's samples
// must be of the element type.

#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcXY.h"
#include "IgcMath/MtrxArray.h"
#include "IgcMath/MtrxBuffer.h"
#include "Irs/IrsBuf.h"

class IrsRasConst;
class IrsRas;

// The common part of the read and the write buffer.
template <class T, bool Write>
class MtrxIrsArrayBuffer_ : public Mtrx::Buffer {
public:
    // The address of the first pixel of the accessed rectangle; null once
    // released.
    T* data() const noexcept { return data_; }
    // x and y increments in samples of T, as the access gave them.
    IgcXY incs() const noexcept { return incs_; }

    // The elements belong to the raster, whoever else holds the buffer.
    bool isAliased_() const override { return true; }
    bool isValid_() const override { return data_ != nullptr; }

protected:
    // Refused: a handle without a store ("IrsRas with no underlying
    // buffer"), samples not of type T (IgcEx_Unsupported), a rectangle that
    // is reversed or reaches outside the store (IgcEx_LogicError). Failures
    // of the access itself pass through; nothing stays accessed.
    explicit MtrxIrsArrayBuffer_(IrsRasConst const& r);
    ~MtrxIrsArrayBuffer_() override;

private:
    MtrxIrsArrayBuffer_(MtrxIrsArrayBuffer_ const&) = delete;
    MtrxIrsArrayBuffer_& operator=(MtrxIrsArrayBuffer_ const&) = delete;

    class Record : public IrsAccessBase_ {
    public:
        Record() noexcept : IrsAccessBase_(Write, false, false) {}
        using IrsAccessBase_::acc;
        using IrsAccessBase_::ucc;
        bool namesBuffer() const noexcept { return b_ != nullptr; }
    };

    // Declared before the record: released only after the access is.
    IgcSmartPointerConst<IrsBuf> store_;
    Record rec_;
    IgcXY incs_;
    T* data_ = nullptr;
};

// Read access to the colour plane.
template <class T>
class MtrxIrsArrayConstBuffer : public MtrxIrsArrayBuffer_<T, false> {
public:
    static IgcSmartPointerConst<MtrxIrsArrayConstBuffer> Create(IrsRasConst const& r)
    {
        return IgcSmartPointerConst<MtrxIrsArrayConstBuffer>(new MtrxIrsArrayConstBuffer(r));
    }

private:
    explicit MtrxIrsArrayConstBuffer(IrsRasConst const& r) : MtrxIrsArrayBuffer_<T, false>(r) {}
};

// Write access to the colour plane: the store is rasterized first and marked
// as having contents.
template <class T>
class MtrxIrsArrayBuffer : public MtrxIrsArrayBuffer_<T, true> {
public:
    static IgcSmartPointerConst<MtrxIrsArrayBuffer> Create(IrsRas const& r);

private:
    explicit MtrxIrsArrayBuffer(IrsRasConst const& r) : MtrxIrsArrayBuffer_<T, true>(r) {}
};

namespace MtrxIrsArray {

// An array reading r's pixels, sized ([x0, x1), [y0, y1), [0, u)) for r's
// rectangle and the u components of its pixel type that are not pads.
template <class T>
Mtrx::Array<T> Wrap(IrsRasConst const& r);
// The same over write access.
template <class T>
Mtrx::Array<T> Wrap(IrsRas const& r);

}  // namespace MtrxIrsArray

template <class T>
IgcSmartPointerConst<MtrxIrsArrayBuffer<T>> MtrxIrsArrayBuffer<T>::Create(IrsRas const& r)
{
    return IgcSmartPointerConst<MtrxIrsArrayBuffer>(new MtrxIrsArrayBuffer(r));
}

extern template class MtrxIrsArrayBuffer_<unsigned char, false>;
extern template class MtrxIrsArrayBuffer_<unsigned char, true>;
extern template class MtrxIrsArrayBuffer_<unsigned short, false>;
extern template class MtrxIrsArrayBuffer_<unsigned short, true>;

namespace MtrxIrsArray {
extern template Mtrx::Array<unsigned char> Wrap<unsigned char>(IrsRasConst const&);
extern template Mtrx::Array<unsigned char> Wrap<unsigned char>(IrsRas const&);
extern template Mtrx::Array<unsigned short> Wrap<unsigned short>(IrsRasConst const&);
extern template Mtrx::Array<unsigned short> Wrap<unsigned short>(IrsRas const&);
}  // namespace MtrxIrsArray
