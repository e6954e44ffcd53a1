// One-pixel solid values and typed sample pointers.
//
// Samples are reached through byte copies of the storage, never through a
// pointer of another type, so a value written as one type and read as
// another (as convert does) is well defined.

#include "Irs/IrsBufP.h"
#include "Irs/IrsBufSolid.h"

#include "Igc/IgcException.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int NumSamples = 6;  // components of one IrsBufSolid

// The refusals name the switch the original dispatch went through.
[[noreturn]] void ThrowBadMap()
{
    Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoIndAll.h", 49));
}

[[noreturn]] void ThrowBadDataType()
{
    Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IgcWhere::CreateRaw("IrsSwitchDataTypeAll.h", 44));
}

bool IsValueMap(Irs::Map m) noexcept { return m >= Irs::Normal1 && m <= Irs::MapComplex; }
bool IsNormal(Irs::Map m) noexcept { return m >= Irs::Normal1 && m <= Irs::Normal16; }
bool IsReal(Irs::Map m) noexcept { return m >= Irs::MapFloat && m <= Irs::MapComplex; }

void CheckMap(Irs::Map m)
{
    if (!IsValueMap(m))
        ThrowBadMap();
}

void CheckDataType(IgcDataTypeId dt)
{
    if (dt < IgcDtMinId || dt > IgcDtMaxId)
        ThrowBadDataType();
}

// Bits of a Normal map's code, and its largest code.
int BitsOf(Irs::Map m) noexcept { return 1 << Irs::DatatypeOf(m); }
unsigned MaxOf(Irs::Map m) noexcept { return (1u << BitsOf(m)) - 1; }

// ---- Raw samples by data type. k is the sample index in the storage.

unsigned GetField(IgcUChar const* s, IgcDataTypeId dt, int k) noexcept
{
    switch (dt) {
    case IgcDtBit1Id: return IgcBitPtrConst<1>(s)[k];
    case IgcDtBit2Id: return IgcBitPtrConst<2>(s)[k];
    default: return IgcBitPtrConst<4>(s)[k];
    }
}

void SetField(IgcUChar* s, IgcDataTypeId dt, int k, unsigned v) noexcept
{
    switch (dt) {
    case IgcDtBit1Id: IgcBitPtr<1>{s}[k] = v; break;
    case IgcDtBit2Id: IgcBitPtr<2>{s}[k] = v; break;
    default: IgcBitPtr<4>{s}[k] = v; break;
    }
}

template <class T>
T Load(IgcUChar const* s, int k) noexcept
{
    T v;
    std::memcpy(&v, s + std::size_t(k) * sizeof(T), sizeof(T));
    return v;
}

template <class T>
void Store(IgcUChar* s, int k, T v) noexcept
{
    std::memcpy(s + std::size_t(k) * sizeof(T), &v, sizeof(T));
}

// The code of an integer map (Normal1 ... Normal16, DS228).
unsigned GetCode(IgcUChar const* s, Irs::Map m, int k) noexcept
{
    IgcDataTypeId const dt = Irs::DatatypeOf(m);
    if (dt <= IgcDtBit4Id)
        return GetField(s, dt, k);
    if (dt == IgcDtBit8Id)
        return s[k];
    return Load<IgcUShort>(s, k);
}

void SetCode(IgcUChar* s, Irs::Map m, int k, unsigned v) noexcept
{
    IgcDataTypeId const dt = Irs::DatatypeOf(m);
    if (dt <= IgcDtBit4Id)
        SetField(s, dt, k, v);
    else if (dt == IgcDtBit8Id)
        s[k] = IgcUChar(v);
    else
        Store(s, k, IgcUShort(v));
}

// The value of a real map; for complex the real part.
double GetReal(IgcUChar const* s, Irs::Map m, int k) noexcept
{
    switch (m) {
    case Irs::MapFloat: return Load<float>(s, k);
    case Irs::MapDouble: return Load<double>(s, k);
    default: return Load<IgcComplex>(s, k).r_;
    }
}

// Rounds to float once for MapFloat; complex gets a zero imaginary part.
void SetReal(IgcUChar* s, Irs::Map m, int k, double x) noexcept
{
    switch (m) {
    case Irs::MapFloat: Store(s, k, float(x)); break;
    case Irs::MapDouble: Store(s, k, x); break;
    default: Store(s, k, IgcComplex{x, 0.0}); break;
    }
}

// floor(y) clamped to 0..max; NaN gives 0. Clamped before the conversion to
// an integer, which is undefined outside the target's range.
unsigned ClampFloor(double y, unsigned max) noexcept
{
    y = std::floor(y);
    if (!(y > 0.0))
        return 0;
    if (y >= double(max))
        return max;
    return unsigned(y);
}

// ---- Per-sample operations, maps already checked.

void SetZeroOne(IgcUChar* s, Irs::Map m, int k, bool one) noexcept
{
    if (IsNormal(m))
        SetCode(s, m, k, one ? MaxOf(m) : 0);
    else if (m == Irs::DS228)
        SetCode(s, m, k, one ? 228 : 28);
    else
        SetReal(s, m, k, one ? 1.0 : 0.0);
}

void Invert(IgcUChar* s, Irs::Map m, int k) noexcept
{
    if (IsNormal(m)) {
        SetCode(s, m, k, MaxOf(m) - GetCode(s, m, k));
    } else if (m == Irs::DS228) {
        // 256 - v keeps 128 fixed and swaps 28 and 228; 256 itself does not
        // fit, so code 0 goes to the top code.
        unsigned const v = s[k];
        s[k] = IgcUChar(v == 0 ? 255 : 256 - v);
    } else if (m == Irs::MapComplex) {
        IgcComplex const v = Load<IgcComplex>(s, k);
        Store(s, k, IgcComplex{1.0 - v.r_, 0.0 - v.i_});
    } else {
        SetReal(s, m, k, 1.0 - GetReal(s, m, k));
    }
}

void Frac(IgcUChar* s, Irs::Map m, int k, double x) noexcept
{
    if (m == Irs::Normal1) {
        SetCode(s, m, k, x >= 0.5 ? 1 : 0);
    } else if (IsNormal(m)) {
        unsigned const max = MaxOf(m);
        // NaN fails both tests and takes the first branch.
        if (!(x > 0.0))
            SetCode(s, m, k, 0);
        else if (x >= 1.0)
            SetCode(s, m, k, max);
        else
            SetCode(s, m, k, unsigned(x * max + 0.5));
    } else if (m == Irs::DS228) {
        if (!(x > -0.14))
            s[k] = 0;
        else if (x >= 1.135)
            s[k] = 255;
        else
            s[k] = IgcUChar(unsigned(x * 200.0 + 28.5));
    } else {
        SetReal(s, m, k, x);
    }
}

// Sample k of src read as a code of from, written as a code of to into dst.
// from != to, both value maps.
void Convert(IgcUChar* dst, IgcUChar const* src, Irs::Map from, Irs::Map to, int k) noexcept
{
    if (IsReal(from)) {
        double const x = GetReal(src, from, k);
        if (IsReal(to))
            SetReal(dst, to, k, x);
        else if (std::isnan(x))
            SetCode(dst, to, k, 0);
        else if (to == Irs::Normal1)
            SetCode(dst, to, k, x > 0.5 ? 1 : 0);
        else if (to == Irs::DS228)
            SetCode(dst, to, k, ClampFloor(std::floor(x * 200.0 + 0.5) + 28.0, 255));
        else
            SetCode(dst, to, k, ClampFloor(x * MaxOf(to) + 0.5, MaxOf(to)));
        return;
    }

    unsigned const v = GetCode(src, from, k);
    if (from == Irs::Normal1) {
        if (IsReal(to))
            SetReal(dst, to, k, v ? 1.0 : 0.0);
        else if (to == Irs::DS228)
            SetCode(dst, to, k, v ? 228 : 28);
        else
            SetCode(dst, to, k, v ? MaxOf(to) : 0);
    } else if (from == Irs::DS228) {
        if (IsReal(to)) {
            // (v - 28) / 200 rounds once, so 28, 128 and 228 give exactly 0,
            // 0.5 and 1 (v / 200 - 0.14 rounds twice and gives 228 as
            // 0.9999999999999999), and agrees with the core's DS228 table.
            SetReal(dst, to, k, (int(v) - 28) / 200.0);
        } else if (to == Irs::Normal1) {
            SetCode(dst, to, k, v >= 128 ? 1 : 0);
        } else {
            int const m = int(MaxOf(to));
            int const r = ((int(v) - 28) * m + 100) / 200;  // truncates towards zero
            SetCode(dst, to, k, r < 0 ? 0 : r > m ? m : r);
        }
    } else {
        unsigned const n = MaxOf(from);
        if (IsReal(to)) {
            SetReal(dst, to, k, double(v) / n);
        } else if (to == Irs::DS228) {
            SetCode(dst, to, k, (200 * v + (n + 1) / 2) / n + 28);
        } else if (to == Irs::Normal1) {
            SetCode(dst, to, k, v >= (n + 1) / 2 ? 1 : 0);
        } else if (BitsOf(to) > BitsOf(from)) {
            SetCode(dst, to, k, v * (MaxOf(to) / n));  // the bit pattern repeated
        } else {
            SetCode(dst, to, k, v >> (BitsOf(from) - BitsOf(to)));
        }
    }
}

// Each target map refuses a bad source at a line of its own.
void CheckConvert(Irs::Map from, Irs::Map to)
{
    bool const ok = IsValueMap(from);
    switch (to) {
    case Irs::Normal1: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    case Irs::Normal2: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    case Irs::Normal4: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    case Irs::Normal8: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    case Irs::Normal16: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    case Irs::DS228: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    case Irs::MapFloat: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    case Irs::MapDouble: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    case Irs::MapComplex: if (!ok) Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE); break;
    default: Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE);
    }
}

void SetInt(IgcUChar* s, IgcDataTypeId dt, int k, int a) noexcept
{
    switch (dt) {
    case IgcDtBit1Id:
    case IgcDtBit2Id:
    case IgcDtBit4Id: SetField(s, dt, k, unsigned(a)); break;  // the field keeps the low bits
    case IgcDtBit8Id: s[k] = IgcUChar(a); break;
    case IgcDtBit16Id: Store(s, k, IgcUShort(a)); break;
    case IgcDtFloatId: Store(s, k, float(a)); break;
    case IgcDtDoubleId: Store(s, k, double(a)); break;
    default: Store(s, k, IgcComplex{double(a), 0.0}); break;
    }
}

std::size_t BytesOf(IgcDataTypeId dt) noexcept { return std::size_t(1) << (dt - IgcDtBit8Id); }

void CopySample(IgcUChar* dst, int kd, IgcUChar const* src, int ks, IgcDataTypeId dt) noexcept
{
    if (dt <= IgcDtBit4Id)
        SetField(dst, dt, kd, GetField(src, dt, ks));
    else
        std::memcpy(dst + kd * BytesOf(dt), src + ks * BytesOf(dt), BytesOf(dt));
}

bool SampleEqual(IgcUChar const* a, IgcUChar const* b, IgcDataTypeId dt, int k) noexcept
{
    switch (dt) {
    case IgcDtBit1Id:
    case IgcDtBit2Id:
    case IgcDtBit4Id: return GetField(a, dt, k) == GetField(b, dt, k);
    case IgcDtBit8Id: return a[k] == b[k];
    case IgcDtBit16Id: return Load<IgcUShort>(a, k) == Load<IgcUShort>(b, k);
    case IgcDtFloatId: return Load<float>(a, k) == Load<float>(b, k);
    case IgcDtDoubleId: return Load<double>(a, k) == Load<double>(b, k);
    default: return Load<IgcComplex>(a, k) == Load<IgcComplex>(b, k);
    }
}

}  // namespace

// ---- IrsBufSolid

IrsBufSolid& IrsBufSolid::operator=(IrsBufSolid1 const& v) noexcept
{
    std::memcpy(v_.v_, v.v_.v_, sizeof v.v_.v_);
    return *this;
}

IrsBufSolid& IrsBufSolid::invert(Irs::Map map)
{
    CheckMap(map);
    for (int k = 0; k < NumSamples; ++k)
        Invert(v_.v_, map, k);
    return *this;
}

void IrsBufSolid::convert(Irs::Map from, Irs::Map to)
{
    if (from == to)
        return;
    CheckConvert(from, to);
    // Sub-byte and narrowing targets overlap their sources: read from a copy.
    IgcUChar src[sizeof v_.v_];
    std::memcpy(src, v_.v_, sizeof src);
    for (int k = 0; k < NumSamples; ++k)
        Convert(v_.v_, src, from, to, k);
}

void IrsBufSolid::setZero(Irs::Map map)
{
    CheckMap(map);
    for (int k = 0; k < NumSamples; ++k)
        SetZeroOne(v_.v_, map, k, false);
}

void IrsBufSolid::setOne(Irs::Map map)
{
    CheckMap(map);
    for (int k = 0; k < NumSamples; ++k)
        SetZeroOne(v_.v_, map, k, true);
}

void IrsBufSolid::frac(Irs::Map map, double x, int n)
{
    CheckMap(map);
    Frac(v_.v_, map, n, x);
}

void IrsBufSolid::setInt(IgcDataTypeId dt, int a, int b, int c, int d, int e)
{
    CheckDataType(dt);
    int const values[] = {a, b, c, d, e};
    for (int k = 0; k < 5; ++k)
        SetInt(v_.v_, dt, k, values[k]);
}

void IrsBufSolid::copyFrom(IrsBufSolid1 const& v, IgcDataTypeId dt, int n)
{
    CheckDataType(dt);
    CopySample(v_.v_, n, v.v_.v_, 0, dt);
}

bool IrsBufSolid::equal(IrsBufSolid const& other, IgcDataTypeId dt, int n) const
{
    CheckDataType(dt);
    // The storage holds six samples; a larger count must not read past it.
    if (n > NumSamples)
        n = NumSamples;
    for (int k = 0; k < n; ++k)
        if (!SampleEqual(v_.v_, other.v_.v_, dt, k))
            return false;
    return true;
}

// ---- IrsBufSolid1

IrsBufSolid1& IrsBufSolid1::operator=(IrsBufSolid const& v) noexcept
{
    std::memcpy(v_.v_, v.v_.v_, sizeof v_.v_);
    return *this;
}

IrsBufSolid1& IrsBufSolid1::invert(Irs::Map map)
{
    CheckMap(map);
    Invert(v_.v_, map, 0);
    return *this;
}

void IrsBufSolid1::convert(Irs::Map from, Irs::Map to)
{
    if (from == to)
        return;
    CheckConvert(from, to);
    IgcUChar src[sizeof v_.v_];
    std::memcpy(src, v_.v_, sizeof src);
    Convert(v_.v_, src, from, to, 0);
}

void IrsBufSolid1::setZero(Irs::Map map)
{
    CheckMap(map);
    SetZeroOne(v_.v_, map, 0, false);
}

void IrsBufSolid1::setOne(Irs::Map map)
{
    CheckMap(map);
    SetZeroOne(v_.v_, map, 0, true);
}

void IrsBufSolid1::frac(Irs::Map map, double x)
{
    CheckMap(map);
    Frac(v_.v_, map, 0, x);
}

void IrsBufSolid1::setInt(IgcDataTypeId dt, int a)
{
    CheckDataType(dt);
    SetInt(v_.v_, dt, 0, a);
}

void IrsBufSolid1::copyFrom(IrsBufSolid const& v, IgcDataTypeId dt, int n)
{
    CheckDataType(dt);
    CopySample(v_.v_, 0, v.v_.v_, n, dt);
}

bool IrsBufSolid1::equal(IrsBufSolid1 const& other, IgcDataTypeId dt) const
{
    CheckDataType(dt);
    return SampleEqual(v_.v_, other.v_.v_, dt, 0);
}

// ---- IrsBufP, IrsBufPConst

namespace {

// Moves a bit pointer by n samples of w bits. Floor division with a
// non-negative remainder, written out because C++ / and % truncate.
template <class Byte>
void StepBits(Byte*& p, int32_t& o, std::ptrdiff_t n, int w) noexcept
{
    std::ptrdiff_t const bit = o + n * w;
    std::ptrdiff_t bytes = bit / 8;
    std::ptrdiff_t rest = bit % 8;
    if (rest < 0) {
        rest += 8;
        --bytes;
    }
    p += bytes;
    o = int32_t(rest);
}

// The same steps for both pointer kinds.
template <class P>
void Inc(P& p, IgcDataTypeId dt, int n)
{
    switch (dt) {
    case IgcDtBit1Id: StepBits(p.b1().p, p.b1().o, n, 1); break;
    case IgcDtBit2Id: StepBits(p.b2().p, p.b2().o, n, 2); break;
    case IgcDtBit4Id: StepBits(p.b4().p, p.b4().o, n, 4); break;
    case IgcDtBit8Id: p.c() += n; break;
    case IgcDtBit16Id: p.s() += n; break;
    case IgcDtFloatId: p.f() += n; break;
    case IgcDtDoubleId: p.d() += n; break;
    case IgcDtComplexId: p.i() += n; break;
    default: ThrowBadDataType();
    }
}

template <class P, class Solid>
void Ref(P& p, Solid& v, IgcDataTypeId dt)
{
    switch (dt) {
    case IgcDtBit1Id: p.b1() = v.b1(); break;
    case IgcDtBit2Id: p.b2() = v.b2(); break;
    case IgcDtBit4Id: p.b4() = v.b4(); break;
    case IgcDtBit8Id: p.c() = v.c(); break;
    case IgcDtBit16Id: p.s() = v.s(); break;
    case IgcDtFloatId: p.f() = v.f(); break;
    case IgcDtDoubleId: p.d() = v.d(); break;
    case IgcDtComplexId: p.i() = v.i(); break;
    default: ThrowBadDataType();
    }
}

}  // namespace

IrsBufP& IrsBufP::ref(IrsBufSolid& v, IgcDataTypeId dt)
{
    Ref(*this, v, dt);
    return *this;
}

IrsBufP& IrsBufP::inc(IgcDataTypeId dt, int n)
{
    Inc(*this, dt, n);
    return *this;
}

IrsBufPConst& IrsBufPConst::ref(IrsBufSolid const& v, IgcDataTypeId dt)
{
    Ref(*this, v, dt);
    return *this;
}

IrsBufPConst& IrsBufPConst::inc(IgcDataTypeId dt, int n)
{
    Inc(*this, dt, n);
    return *this;
}
