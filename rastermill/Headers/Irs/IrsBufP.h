#pragma once
// Typed sample pointers: a bit pointer (byte address and bit position, 0 the
// most significant bit) for 1-, 2- and 4-bit data, a plain pointer for the
// others. The data type is not stored; every operation is told it, and the
// views read the union as the matching kind. Plain values, copied freely.

#include "Igc/IgcBitPtr.h"
#include "Igc/IgcSampleTypes.h"
#include "IgcMath/IgcDataTypeId.h"

#include <cstdint>
#include <cstring>

class IrsBufSolid;

class IrsBufP {
public:
    IrsBufP() noexcept = default;  // a null pointer of every kind
    IrsBufP(IrsBufP const&) noexcept = default;
    IrsBufP& operator=(IrsBufP const&) noexcept = default;

    // Sample 0 of v: a bit pointer at bit 0 of its storage for sub-byte data.
    IrsBufP& ref(IrsBufSolid& v, IgcDataTypeId dt);
    // Moves by n samples; bit pointers carry into the address by floor
    // division, so a step back from bit 0 lands in the byte before.
    IrsBufP& inc(IgcDataTypeId dt, int n);

    IgcBitPtr<1>& b1() noexcept { return v_.b1_; }
    IgcBitPtr<2>& b2() noexcept { return v_.b2_; }
    IgcBitPtr<4>& b4() noexcept { return v_.b4_; }
    IgcUChar*& c() noexcept { return v_.c_; }
    IgcUShort*& s() noexcept { return v_.s_; }
    float*& f() noexcept { return v_.f_; }
    double*& d() noexcept { return v_.d_; }
    IgcComplex*& i() noexcept { return v_.i_; }
    IgcBitPtr<1> b1() const noexcept { return v_.b1_; }
    IgcBitPtr<2> b2() const noexcept { return v_.b2_; }
    IgcBitPtr<4> b4() const noexcept { return v_.b4_; }
    IgcUChar* c() const noexcept { return v_.c_; }
    IgcUShort* s() const noexcept { return v_.s_; }
    float* f() const noexcept { return v_.f_; }
    double* d() const noexcept { return v_.d_; }
    IgcComplex* i() const noexcept { return v_.i_; }

private:
    friend class IrsBufPConst;

    // The plain pointers share the bit pointers' address word.
    union U {
        IgcBitPtr<1> b1_;
        IgcBitPtr<2> b2_;
        IgcBitPtr<4> b4_;
        IgcUChar* c_;
        IgcUShort* s_;
        float* f_;
        double* d_;
        IgcComplex* i_;
        uintptr_t dummy_[2];
        U() noexcept : dummy_{0, 0} {}
    } v_;
};

class IrsBufPConst {
public:
    IrsBufPConst() noexcept = default;
    IrsBufPConst(IrsBufPConst const&) noexcept = default;
    IrsBufPConst& operator=(IrsBufPConst const&) noexcept = default;
    // Same layout: the whole union, whichever kind it holds.
    IrsBufPConst(IrsBufP const& p) noexcept { std::memcpy(static_cast<void*>(&v_), &p.v_, sizeof v_); }
    IrsBufPConst& operator=(IrsBufP const& p) noexcept
    {
        std::memcpy(static_cast<void*>(&v_), &p.v_, sizeof v_);
        return *this;
    }

    IrsBufPConst& ref(IrsBufSolid const& v, IgcDataTypeId dt);
    IrsBufPConst& inc(IgcDataTypeId dt, int n);

    IgcBitPtrConst<1>& b1() noexcept { return v_.b1_; }
    IgcBitPtrConst<2>& b2() noexcept { return v_.b2_; }
    IgcBitPtrConst<4>& b4() noexcept { return v_.b4_; }
    IgcUChar const*& c() noexcept { return v_.c_; }
    IgcUShort const*& s() noexcept { return v_.s_; }
    float const*& f() noexcept { return v_.f_; }
    double const*& d() noexcept { return v_.d_; }
    IgcComplex const*& i() noexcept { return v_.i_; }
    IgcBitPtrConst<1> b1() const noexcept { return v_.b1_; }
    IgcBitPtrConst<2> b2() const noexcept { return v_.b2_; }
    IgcBitPtrConst<4> b4() const noexcept { return v_.b4_; }
    IgcUChar const* c() const noexcept { return v_.c_; }
    IgcUShort const* s() const noexcept { return v_.s_; }
    float const* f() const noexcept { return v_.f_; }
    double const* d() const noexcept { return v_.d_; }
    IgcComplex const* i() const noexcept { return v_.i_; }

private:
    union U {
        IgcBitPtrConst<1> b1_;
        IgcBitPtrConst<2> b2_;
        IgcBitPtrConst<4> b4_;
        IgcUChar const* c_;
        IgcUShort const* s_;
        float const* f_;
        double const* d_;
        IgcComplex const* i_;
        uintptr_t dummy_[2];
        U() noexcept : dummy_{0, 0} {}
    } v_;
};

static_assert(sizeof(IrsBufP) == sizeof(IgcBitPtr<1>) && sizeof(IrsBufPConst) == sizeof(IrsBufP));
