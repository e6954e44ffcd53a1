#pragma once
// One pixel (IrsBufSolid) and one component (IrsBufSolid1) held as raw
// samples, laid out exactly as a buffer of the same data type stores them, so
// buffers copy pixels in and out sample for sample. Neither knows its own
// encoding: every operation is told the map or the data type.
//
// Sub-byte samples are packed from the most significant bit; writing one
// leaves every other bit of its byte alone. 16-bit and wider samples are in
// the machine's byte order.

#include "Igc/IgcBitPtr.h"
#include "Igc/IgcSampleTypes.h"
#include "Irs/IrsTypes.h"

class IrsBufSolid1;

class IrsBufSolid {
public:
    IrsBufSolid() noexcept = default;  // sets nothing
    IrsBufSolid(IrsBufSolid const&) noexcept = default;
    IrsBufSolid& operator=(IrsBufSolid const&) noexcept = default;
    // Replaces the first sixteen bytes: sample 0 and, for sub-byte data, the
    // rest of the first byte as well.
    IrsBufSolid& operator=(IrsBufSolid1 const& v) noexcept;

    // All six components, in place.
    IrsBufSolid& invert(Irs::Map map);
    // Reads every component as a code of from and rewrites it as a code of
    // to; from == to returns at once for any map.
    void convert(Irs::Map from, Irs::Map to);
    void setZero(Irs::Map map);
    void setOne(Irs::Map map);
    // Component n becomes the code of the fraction x; the others keep theirs.
    void frac(Irs::Map map, double x, int n);
    // Raw integers, not scaled, as samples 0 to 4; sample 5 keeps its value.
    void setInt(IgcDataTypeId dt, int a, int b, int c, int d, int e);
    // v's sample into sample n, bit for bit.
    void copyFrom(IrsBufSolid1 const& v, IgcDataTypeId dt, int n);
    // Whether samples 0 to n - 1 are equal (floating equality for real data).
    bool equal(IrsBufSolid const& other, IgcDataTypeId dt, int n) const;

    // ---- Typed views of the storage.
    IgcBitPtr<1> b1() noexcept { return IgcBitPtr<1>(v_.v_); }
    IgcBitPtr<2> b2() noexcept { return IgcBitPtr<2>(v_.v_); }
    IgcBitPtr<4> b4() noexcept { return IgcBitPtr<4>(v_.v_); }
    IgcBitPtrConst<1> b1() const noexcept { return IgcBitPtrConst<1>(v_.v_); }
    IgcBitPtrConst<2> b2() const noexcept { return IgcBitPtrConst<2>(v_.v_); }
    IgcBitPtrConst<4> b4() const noexcept { return IgcBitPtrConst<4>(v_.v_); }
    IgcBitRef<1> b1(int k) noexcept { return b1()[k]; }
    IgcBitRef<2> b2(int k) noexcept { return b2()[k]; }
    IgcBitRef<4> b4(int k) noexcept { return b4()[k]; }
    IgcBitRefConst<1> b1(int k) const noexcept { return b1()[k]; }
    IgcBitRefConst<2> b2(int k) const noexcept { return b2()[k]; }
    IgcBitRefConst<4> b4(int k) const noexcept { return b4()[k]; }

    IgcUChar* c() noexcept { return v_.v_; }
    IgcUShort* s() noexcept { return reinterpret_cast<IgcUShort*>(v_.v_); }
    float* f() noexcept { return reinterpret_cast<float*>(v_.v_); }
    double* d() noexcept { return v_.dummy_; }
    IgcComplex* i() noexcept { return reinterpret_cast<IgcComplex*>(v_.v_); }
    IgcUChar const* c() const noexcept { return v_.v_; }
    IgcUShort const* s() const noexcept { return reinterpret_cast<IgcUShort const*>(v_.v_); }
    float const* f() const noexcept { return reinterpret_cast<float const*>(v_.v_); }
    double const* d() const noexcept { return v_.dummy_; }
    IgcComplex const* i() const noexcept { return reinterpret_cast<IgcComplex const*>(v_.v_); }

    IgcUChar& c(int k) noexcept { return c()[k]; }
    IgcUShort& s(int k) noexcept { return s()[k]; }
    float& f(int k) noexcept { return f()[k]; }
    double& d(int k) noexcept { return d()[k]; }
    IgcComplex& i(int k) noexcept { return i()[k]; }
    IgcUChar c(int k) const noexcept { return c()[k]; }
    IgcUShort s(int k) const noexcept { return s()[k]; }
    float f(int k) const noexcept { return f()[k]; }
    double d(int k) const noexcept { return d()[k]; }
    IgcComplex i(int k) const noexcept { return i()[k]; }

private:
    friend class IrsBufSolid1;

    // Six samples of the widest data type; the doubles only align it.
    union {
        IgcUChar v_[96];
        double dummy_[12];
    } v_;
};

class IrsBufSolid1 {
public:
    IrsBufSolid1() noexcept = default;  // sets nothing
    IrsBufSolid1(IrsBufSolid1 const&) noexcept = default;
    IrsBufSolid1& operator=(IrsBufSolid1 const&) noexcept = default;
    // Takes the leading sixteen bytes of the pixel, which hold its sample 0.
    IrsBufSolid1& operator=(IrsBufSolid const& v) noexcept;

    IrsBufSolid1& invert(Irs::Map map);
    void convert(Irs::Map from, Irs::Map to);
    void setZero(Irs::Map map);
    void setOne(Irs::Map map);
    void frac(Irs::Map map, double x);
    void setInt(IgcDataTypeId dt, int a);
    // Sample n of v, bit for bit.
    void copyFrom(IrsBufSolid const& v, IgcDataTypeId dt, int n);
    bool equal(IrsBufSolid1 const& other, IgcDataTypeId dt) const;

    // ---- The sample, typed. Sub-byte samples sit in the top bits of byte 0.
    IgcBitRef<1> b1() noexcept { return IgcBitRef<1>(v_.v_, 0); }
    IgcBitRef<2> b2() noexcept { return IgcBitRef<2>(v_.v_, 0); }
    IgcBitRef<4> b4() noexcept { return IgcBitRef<4>(v_.v_, 0); }
    IgcBitRefConst<1> b1() const noexcept { return IgcBitRefConst<1>(v_.v_, 0); }
    IgcBitRefConst<2> b2() const noexcept { return IgcBitRefConst<2>(v_.v_, 0); }
    IgcBitRefConst<4> b4() const noexcept { return IgcBitRefConst<4>(v_.v_, 0); }

    IgcUChar& c() noexcept { return v_.v_[0]; }
    IgcUShort& s() noexcept { return *reinterpret_cast<IgcUShort*>(v_.v_); }
    float& f() noexcept { return *reinterpret_cast<float*>(v_.v_); }
    double& d() noexcept { return v_.dummy_[0]; }
    IgcComplex& i() noexcept { return *reinterpret_cast<IgcComplex*>(v_.v_); }
    IgcUChar const& c() const noexcept { return v_.v_[0]; }
    IgcUShort const& s() const noexcept { return *reinterpret_cast<IgcUShort const*>(v_.v_); }
    float const& f() const noexcept { return *reinterpret_cast<float const*>(v_.v_); }
    double const& d() const noexcept { return v_.dummy_[0]; }
    IgcComplex const& i() const noexcept { return *reinterpret_cast<IgcComplex const*>(v_.v_); }

private:
    friend class IrsBufSolid;

    union {
        IgcUChar v_[16];
        double dummy_[2];
    } v_;
};

static_assert(sizeof(IrsBufSolid) == 96 && alignof(IrsBufSolid) == alignof(double));
static_assert(sizeof(IrsBufSolid1) == 16 && alignof(IrsBufSolid1) == alignof(double));
