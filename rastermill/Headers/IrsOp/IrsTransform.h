#pragma once
// Area transforms: objects that compute a destination raster from a source
// raster. Every kind says which source spec a destination spec needs and
// whether it works in place (apply1_) or from a source into a separate
// destination (apply2_); the public apply1 and apply2 add the temporaries,
// copies and the final conversion (dither choice 1) every caller relies on.
// The bound travels unchanged through every operation; only the NxN base
// clips its source rect to it.

#include "Igc/IgcDq.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcRect.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsSpec.h"

#include <utility>
#include <vector>

// The spec of a handle: its store's pixel type, its rect and its scale.
IrsSpec IrsSpecOf(IrsRasConst const& r);

class IrsTransform : public IgcRefCount {
public:
    IrsSpec srcSpec(IrsSpec const& dstSpec, IgcRect const& bound) const { return srcSpec_(dstSpec, bound); }
    bool isInPlace(IrsSpec const& dstSpec, IrsSpec const& srcSpec, IgcRect const& bound) const
    {
        return isInPlace_(dstSpec, srcSpec, bound);
    }
    // ras is transformed in place and leaves with exactly spec (perhaps on a
    // new store); it is replaced only once the final conversion succeeded.
    void apply1(IrsRas& ras, IrsSpec const& spec, IgcRect const& bound) const;
    // dst keeps its store, pixel type, rect and scale; an in-place kind works
    // on a copy of src, never on src itself.
    void apply2(IrsRas const& dst, IrsRasConst const& src, IgcRect const& bound) const;

    virtual ~IrsTransform() = default;
    virtual IrsSpec srcSpec_(IrsSpec const& dstSpec, IgcRect const& bound) const = 0;
    virtual bool isInPlace_(IrsSpec const& dstSpec, IrsSpec const& srcSpec, IgcRect const& bound) const = 0;
    // The defaults refuse with "IrsTransform virtual not defined".
    virtual void apply1_(IrsRas& ras, IrsSpec const& spec, IgcRect const& bound) const;
    virtual void apply2_(IrsRas const& dst, IrsRasConst const& src, IgcRect const& bound) const;
};

// Transforms whose output pixel reads a square neighbourhood of the source.
class IrsTransformNxN : public IrsTransform {
public:
    int halfK(double scale) const { return halfK_(scale); }
    // dstSpec grown by halfK on every side, not clipped; a coordinate that
    // would leave the int range stays at its limit.
    IrsSpec srcSpecSimple(IrsSpec const& dstSpec) const;

    // Grown by halfK, then clipped to bound axis by axis (a source wholly
    // outside gives an empty rect on bound's edge).
    IrsSpec srcSpec_(IrsSpec const& dstSpec, IgcRect const& bound) const override;
    bool isInPlace_(IrsSpec const&, IrsSpec const&, IgcRect const&) const override { return false; }
    virtual int halfK_(double scale) const = 0;
};

class IrsTLE;
struct IrsTLE_d_cmp {};
struct IrsTLE_d {};

// One member of a chain.
class IrsTLE : public IgcDqNode<IrsTLE, IrsTLE_d_cmp, IrsTLE_d> {
public:
    explicit IrsTLE(IgcSmartPointerConst<IrsTransform> t) noexcept : transform(std::move(t)) {}
    IgcSmartPointerConst<IrsTransform> transform;
};

// A chain of transforms, the first element applied first; itself a
// transform. Members are never null.
class IrsTransformList : public IrsTransform {
public:
    IrsTransformList() noexcept = default;
    IrsTransformList(IrsTransformList const&) = delete;
    IrsTransformList& operator=(IrsTransformList const&) = delete;
    ~IrsTransformList() override;

    // The list adopts an unowned transform (its count becomes 1).
    void pushFirst(IrsTransform* t);
    void pushLast(IrsTransform* t);
    // The element takes one more reference.
    void pushFirst(IgcSmartPointer<IrsTransform> t);
    void pushLast(IgcSmartPointer<IrsTransform> t);

    IrsSpec srcSpec_(IrsSpec const& dstSpec, IgcRect const& bound) const override;
    bool isInPlace_(IrsSpec const& dstSpec, IrsSpec const& srcSpec, IgcRect const& bound) const override;
    void apply1_(IrsRas& ras, IrsSpec const& spec, IgcRect const& bound) const override;
    void apply2_(IrsRas const& dst, IrsRasConst const& src, IgcRect const& bound) const override;

private:
    // S0 .. Sn for the requested spec D, built from the back: Sn = D and Sk
    // the source spec member k needs to make S(k+1).
    std::vector<IrsSpec> specs_(IrsSpec const& dstSpec, IgcRect const& bound) const;

    // The ring behind its sentinel root.
    IgcDq<IrsTLE, IrsTLE_d_cmp, IrsTLE_d> ring_;
};
