// Raw debug raster files: one headerless file per plane, packed samples
// from the most significant bit, 16-bit samples and doubles most
// significant byte first whatever the host's order. The file name carries
// the size and the pixel type, so nothing else is stored.

#include "Irs/IrsRasRaw.h"
#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t WorkingCopy = 2047;

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void Refuse(char const* what, std::string const& path, IgcWhere const* where)
{
    Irs::ThrowUnsupported((std::string(what) + " raw file " + path).c_str(), where);
}

// The sample widths a raw plane can hold; refuses the others.
IgcDataTypeId PlaneType(IrsPixelType const& t)
{
    IgcDataTypeId const d = t.datatype();
    switch (d) {
    case IgcDtBit1Id:
    case IgcDtBit2Id:
    case IgcDtBit4Id:
    case IgcDtBit8Id:
    case IgcDtBit16Id:
    case IgcDtDoubleId: return d;
    default: Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    }
}

// Bits and bytes of a plane of w x h pixels of n samples each of 2^log2 bits.
int64_t BitCount(int64_t w, int64_t h, int64_t n, int log2) noexcept
{
    return w * h * n << log2;
}

int64_t ByteCount(int64_t w, int64_t h, int64_t n, int log2) noexcept
{
    return (BitCount(w, h, n, log2) + 7) >> 3;
}

// Bytes of one sample whose order the format fixes; 1 for the others.
int SwapUnit(IgcDataTypeId d) noexcept
{
    return d == IgcDtBit16Id ? 2 : d == IgcDtDoubleId ? 8 : 1;
}

void SwapSamples(IgcUChar* p, std::size_t bytes, int unit) noexcept
{
    if (unit == 1)
        return;
    for (std::size_t i = 0; i + std::size_t(unit) <= bytes; i += std::size_t(unit))
        std::reverse(p + i, p + i + unit);
}

// Calls f(first byte, bit offset) with the plane over r open for reading.
template <class F>
void WithPlaneRead(IrsBuf const* b, IgcRect const& r, bool alpha, IgcDataTypeId d, F&& f)
{
    auto run = [&](auto& acc, auto toBytes) {
        acc.access(b, r, r.mn());
        toBytes(acc.ptr());
        acc.unaccess();
    };
    switch (d) {
    case IgcDtBit1Id: {
        IrsTAccessConst<IgcDtBit1Id> acc(false, alpha);
        run(acc, [&](auto p) { f(p.p, p.o); });
        break;
    }
    case IgcDtBit2Id: {
        IrsTAccessConst<IgcDtBit2Id> acc(false, alpha);
        run(acc, [&](auto p) { f(p.p, p.o); });
        break;
    }
    case IgcDtBit4Id: {
        IrsTAccessConst<IgcDtBit4Id> acc(false, alpha);
        run(acc, [&](auto p) { f(p.p, p.o); });
        break;
    }
    case IgcDtBit8Id: {
        IrsTAccessConst<IgcDtBit8Id> acc(false, alpha);
        run(acc, [&](IgcUChar const* p) { f(p, 0); });
        break;
    }
    case IgcDtBit16Id: {
        IrsTAccessConst<IgcDtBit16Id> acc(false, alpha);
        run(acc, [&](IgcUShort const* p) { f(reinterpret_cast<IgcUChar const*>(p), 0); });
        break;
    }
    case IgcDtDoubleId: {
        IrsTAccessConst<IgcDtDoubleId> acc(false, alpha);
        run(acc, [&](double const* p) { f(reinterpret_cast<IgcUChar const*>(p), 0); });
        break;
    }
    default: Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    }
}

// Calls f(first byte) with the plane over r open for writing.
template <class F>
void WithPlaneWrite(IrsBuf const* b, IgcRect const& r, bool alpha, IgcDataTypeId d, F&& f)
{
    auto run = [&](auto& acc, auto toBytes) {
        acc.access(b, r, r.mn());
        toBytes(acc.ptr());
        acc.unaccess();
    };
    switch (d) {
    case IgcDtBit1Id: {
        IrsTAccessR<IgcDtBit1Id> acc(true, false, alpha);
        run(acc, [&](auto p) { f(p.p); });
        break;
    }
    case IgcDtBit2Id: {
        IrsTAccessR<IgcDtBit2Id> acc(true, false, alpha);
        run(acc, [&](auto p) { f(p.p); });
        break;
    }
    case IgcDtBit4Id: {
        IrsTAccessR<IgcDtBit4Id> acc(true, false, alpha);
        run(acc, [&](auto p) { f(p.p); });
        break;
    }
    case IgcDtBit8Id: {
        IrsTAccessR<IgcDtBit8Id> acc(true, false, alpha);
        run(acc, [&](IgcUChar* p) { f(p); });
        break;
    }
    case IgcDtBit16Id: {
        IrsTAccessR<IgcDtBit16Id> acc(true, false, alpha);
        run(acc, [&](IgcUShort* p) { f(reinterpret_cast<IgcUChar*>(p)); });
        break;
    }
    case IgcDtDoubleId: {
        IrsTAccessR<IgcDtDoubleId> acc(true, false, alpha);
        run(acc, [&](double* p) { f(reinterpret_cast<IgcUChar*>(p)); });
        break;
    }
    default: Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    }
}

// Writes the bytes of `bits` bits of samples that start at bit `bit` of src,
// shifted to start at bit 0 and byte-swapped into the format's order, in
// bounded chunks.
void WriteSamples(std::FILE* f, std::string const& path, IgcUChar const* src, int bit, int64_t bits, int unit)
{
    constexpr int64_t Chunk = 1 << 16;  // a multiple of every swap unit
    int64_t const bytes = (bits + 7) >> 3;
    std::vector<IgcUChar> buf(std::size_t(std::min(bytes, Chunk)));
    // The source holds the samples' bits from `bit` on: one byte more than
    // the file when they spill over; the file's unused low bits are not
    // there to read when the samples end with the store.
    int64_t const available = (bit + bits + 7) >> 3;
    for (int64_t done = 0; done < bytes;) {
        int64_t const n = std::min(bytes - done, Chunk);
        IgcUChar const* s = src + done;
        if (bit == 0) {
            std::memcpy(buf.data(), s, std::size_t(n));
        } else {
            for (int64_t i = 0; i < n; ++i) {
                unsigned v = unsigned(s[i]) << bit;
                if (done + i + 1 < available)
                    v |= unsigned(s[i + 1]) >> (8 - bit);
                buf[std::size_t(i)] = IgcUChar(v);
            }
        }
        SwapSamples(buf.data(), std::size_t(n), unit);
        if (std::fwrite(buf.data(), 1, std::size_t(n), f) != std::size_t(n))
            Refuse("can't write", path, IGC_WHERE);
        done += n;
    }
}

File Create(std::string const& path)
{
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        Refuse("can't create", path, IGC_WHERE);
    return f;
}

void Close(File f, std::string const& path)
{
    if (std::fclose(f.release()) != 0)
        Refuse("can't write", path, IGC_WHERE);
}

// One plane of ras (store rect r) into a new file.
void DumpPlane(IrsBuf const* b, IgcRect const& r, bool alpha, IrsPixelType const& t, int64_t bits,
               std::string const& path)
{
    File f = Create(path);
    if (bits > 0)
        WithPlaneRead(b, r, alpha, PlaneType(t), [&](IgcUChar const* p, int bit) {
            WriteSamples(f.get(), path, p, bit, bits, SwapUnit(t.datatype()));
        });
    Close(std::move(f), path);
}

std::string RawName(std::string const& base, int64_t w, int64_t h, IrsPixelType const& t)
{
    return base + "_" + std::to_string(w) + "x" + std::to_string(h) + "_" + Irs::Str(t.id()) + ".raw";
}

// Digits read leftwards from s[i] down to the stop character; the number
// they form, or -1 when there are none, another character comes first, the
// start is reached, or the number does not fit a coordinate.
int64_t DigitsBefore(std::string const& s, std::ptrdiff_t& i, char stop)
{
    std::ptrdiff_t const end = i;
    while (i >= 0 && s[std::size_t(i)] >= '0' && s[std::size_t(i)] <= '9')
        --i;
    if (i < 0 || s[std::size_t(i)] != stop || i == end)
        return -1;
    int64_t v = 0;
    for (std::ptrdiff_t k = i + 1; k <= end; ++k) {
        v = v * 10 + (s[std::size_t(k)] - '0');
        if (v > std::numeric_limits<int32_t>::max())
            return -1;
    }
    return v;
}

}  // namespace

bool IrsIsRawFileName(char const* name, IgcXY* size, IrsPixelType* type)
{
    if (!name)
        return false;
    std::string s(name);
    if (s.size() <= 10)
        return false;
    if (s.size() > WorkingCopy)
        s.erase(0, s.size() - WorkingCopy);
    if (s.compare(s.size() - 4, 4, ".raw") != 0)
        return false;
    s.resize(s.size() - 4);
    std::size_t const us = s.rfind('_');
    if (us == std::string::npos)
        return false;
    Irs::PixelTypeId const id = Irs::PixelTypeIdFromStr(s.c_str() + us + 1);
    if (id <= Irs::NoPixelTypeId || id >= Irs::MaxPixelTypeId)
        return false;
    std::ptrdiff_t i = std::ptrdiff_t(us) - 1;
    int64_t const h = DigitsBefore(s, i, 'x');
    if (h < 0)
        return false;
    --i;
    int64_t const w = DigitsBefore(s, i, '_');
    if (w < 0)
        return false;
    if (size)
        *size = IgcXY(int32_t(w), int32_t(h));
    if (type)
        *type = IrsPixelType(id);
    return true;
}

void IrsRasConst::dump(char const* base) const
{
    IrsBuf const& b = store_();
    IrsPixelType const t = b.pixelType();
    PlaneType(t);
    // The file holds the whole rect, so every pixel of it must exist.
    IgcRect const inStore = toStore_(rect_);
    IgcXY const dim = b.dim();
    if (!rect_.isEmpty() &&
        (inStore.mn().x < 0 || inStore.mn().y < 0 || inStore.mx().x > dim.x || inStore.mx().y > dim.y))
        Irs::ThrowUnsupported("IrsRas rect outside its buffer", IGC_WHERE);
    int64_t const w = rect_.width(), h = rect_.height();
    IgcXY const incs = IrsBuf::NormalIncs(t, IgcXY(int32_t(w), int32_t(h)));
    bool const alpha = t.hasAlpha() && (b.alphaValueCase() == Raster || b.alphaValueCase() == RasterInv);
    IrsPixelType const at = alpha ? b.alphaPixelType() : IrsPixelType();
    IgcXY const alphaIncs = alpha ? IrsBuf::NormalIncs(at, IgcXY(int32_t(w), int32_t(h))) : IgcXY();
    // The memory in the file's layout: this raster, or a packed copy.
    IrsRasConst const raw = alpha ? IrsEnsureIncs(*this, incs, alphaIncs, IgcSmartPointer<IgcAllocator>())
                                  : IrsEnsureIncs(*this, incs, IgcSmartPointer<IgcAllocator>());

    std::string const baseName(base ? base : "");
    IrsBuf const* rb = raw.bufRawConst();
    IgcRect const sr = IgcRect::FromCorners(raw.rect().mn() + raw.offset(), raw.rect().mx() + raw.offset());
    DumpPlane(rb, sr, false, t, BitCount(w, h, t.numComps(), t.depthLog2()), RawName(baseName, w, h, t));
    if (alpha) {
        IrsPixelType const rat = rb->alphaPixelType();
        PlaneType(rat);
        DumpPlane(rb, sr, true, rat, BitCount(w, h, rat.numComps(), rat.depthLog2()), RawName(baseName, w, h, rat));
    }
}

bool IrsRasConst::load(char const* path, IgcSmartPointer<IgcAllocator> allocator)
{
    IgcXY size;
    IrsPixelType t;
    if (!IrsIsRawFileName(path, &size, &t))
        return false;
    std::string const p(path);
    IrsSpec const spec(t, IgcRect(IgcXY(0, 0), size), 1.0);
    File colour(std::fopen(p.c_str(), "rb"));
    if (!colour)
        return false;

    File alpha;
    bool alphaInverted = false;
    IrsPixelType at;
    if (t.hasAlpha()) {
        at = t.assocAlphaPixelType();
        std::string const stem = p.substr(0, p.rfind('_') + 1);
        alpha.reset(std::fopen((stem + Irs::Str(at.id()) + ".raw").c_str(), "rb"));
        if (!alpha) {
            IrsPixelType inv = at;
            inv.invert();
            alpha.reset(std::fopen((stem + Irs::Str(inv.id()) + ".raw").c_str(), "rb"));
            alphaInverted = bool(alpha);
        }
    }

    IrsRas const ras = IrsCreateNormal(spec, bool(alpha), false, std::move(allocator));
    IrsBuf const* b = ras.bufRawConst();
    IgcRect const sr = IgcRect::FromCorners(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset());
    auto readPlane = [&](std::FILE* f, bool isAlpha, IrsPixelType const& pt) {
        int64_t const bytes = std::min<int64_t>(ByteCount(size.x, size.y, pt.numComps(), pt.depthLog2()),
                                                IrsBuf::CalcBufSize(pt, spec.rect(), IrsBuf::NormalIncs(pt, size)));
        if (bytes <= 0)
            return;
        WithPlaneWrite(b, sr, isAlpha, PlaneType(pt), [&](IgcUChar* mem) {
            std::size_t const got = std::fread(mem, 1, std::size_t(bytes), f);
            // A short file is not an error, but what it lacks must not be
            // whatever the new memory held.
            std::memset(mem + got, 0, std::size_t(bytes) - got);
            int const unit = SwapUnit(pt.datatype());
            SwapSamples(mem, got, unit);
            // Samples of the inverse alpha type into the plain plane: their
            // complement keeps what they mean.
            if (isAlpha && alphaInverted) {
                if (pt.datatype() == IgcDtDoubleId) {
                    for (std::size_t k = 0; k + sizeof(double) <= got; k += sizeof(double)) {
                        double v;
                        std::memcpy(&v, mem + k, sizeof v);
                        v = 1.0 - v;
                        std::memcpy(mem + k, &v, sizeof v);
                    }
                } else {
                    for (std::size_t k = 0; k < got; ++k)
                        mem[k] = IgcUChar(~mem[k]);
                }
            }
        });
    };
    if (alpha)
        readPlane(alpha.get(), true, b->alphaPixelType());
    readPlane(colour.get(), false, t);
    *this = ras;
    return true;
}
