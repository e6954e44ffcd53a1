#pragma once
// A store kind for the raster-handle tests: colour and alpha samples in plain
// byte arrays with any increments (negative ones included), value cases set
// by the test, the solids handed to its fills recorded, and one-pixel reads
// that give the stored samples as they are. It reaches what the standard
// store does not: floating samples, chosen value cases, sentinel bytes around
// the addressed samples, and colour-map reads.

#include "Igc/IgcException.h"
#include "Irs/IrsBuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace IrsRasTest {

// Where sample k of pixel (x, y) lies: bit address origin + x*incs.x +
// y*incs.y + k samples, counted in bits of width w. Written independently of
// the engine's bit pointers, with floor division for the byte.
struct Plane {
    std::vector<unsigned char> bytes;
    IgcXY incs;
    int64_t origin = 0;  // in samples
    int bits = 8;

    int64_t bitOf(int x, int y, int k) const
    {
        return (origin + int64_t(x) * incs.x + int64_t(y) * incs.y + k) * bits;
    }
    static int64_t FloorDiv8(int64_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }
    double get(int x, int y, int k) const
    {
        int64_t const bit = bitOf(x, y, k);
        if (bits < 8) {
            int64_t const byte = FloorDiv8(bit);
            int const off = int(bit - byte * 8);
            return double((bytes.at(size_t(byte)) >> (8 - off - bits)) & ((1 << bits) - 1));
        }
        size_t const at = size_t(bit / 8);
        if (bits == 8)
            return bytes.at(at);
        if (bits == 16) {
            uint16_t v;
            std::memcpy(&v, &bytes.at(at), 2);
            return v;
        }
        if (bits == 32) {
            float v;
            std::memcpy(&v, &bytes.at(at), 4);
            return v;
        }
        double v;
        std::memcpy(&v, &bytes.at(at), 8);
        return v;
    }
    void set(int x, int y, int k, double v)
    {
        int64_t const bit = bitOf(x, y, k);
        if (bits < 8) {
            int64_t const byte = FloorDiv8(bit);
            int const off = int(bit - byte * 8);
            int const shift = 8 - off - bits;
            unsigned char& b = bytes.at(size_t(byte));
            b = (unsigned char)((b & ~(((1 << bits) - 1) << shift)) | ((unsigned(v) & ((1 << bits) - 1)) << shift));
            return;
        }
        size_t const at = size_t(bit / 8);
        if (bits == 8) {
            bytes.at(at) = (unsigned char)v;
        } else if (bits == 16) {
            uint16_t const w = uint16_t(v);
            std::memcpy(&bytes.at(at), &w, 2);
        } else if (bits == 32) {
            float const f = float(v);
            std::memcpy(&bytes.at(at), &f, 4);
        } else {
            std::memcpy(&bytes.at(at), &v, 8);
        }
    }
    // The address of sample 0 of pixel p as the engine's typed pointer.
    void address(IgcDataTypeId dt, IgcXY p, void* out) const
    {
        int64_t const bit = bitOf(p.x, p.y, 0);
        unsigned char* base = const_cast<unsigned char*>(bytes.data());
        switch (dt) {
        case IgcDtBit1Id:
            *static_cast<IgcBitPtr<1>*>(out) = IgcBitPtr<1>(base) + std::ptrdiff_t(bit);
            break;
        case IgcDtBit2Id:
            *static_cast<IgcBitPtr<2>*>(out) = IgcBitPtr<2>(base) + std::ptrdiff_t(bit / 2);
            break;
        case IgcDtBit4Id:
            *static_cast<IgcBitPtr<4>*>(out) = IgcBitPtr<4>(base) + std::ptrdiff_t(bit / 4);
            break;
        case IgcDtBit8Id: *static_cast<IgcUChar**>(out) = base + bit / 8; break;
        case IgcDtBit16Id: *static_cast<IgcUShort**>(out) = reinterpret_cast<IgcUShort*>(base + bit / 8); break;
        case IgcDtDoubleId: *static_cast<double**>(out) = reinterpret_cast<double*>(base + bit / 8); break;
        default: ADD_FAILURE() << "no typed pointer for data type " << int(dt);
        }
    }
};

class TestStore : public IrsBuf {
public:
    // A raster of w x h pixels laid out with the given increments (in
    // samples); the bytes around the addressed samples are `fillByte`. The
    // alpha plane has the same layout unless set otherwise.
    TestStore(Irs::PixelTypeId pt, IgcXY dim, IgcXY incs, unsigned char fillByte = 0)
        : pt_(pt), dimV(dim)
    {
        colour = MakePlane(pt_, dim, incs, fillByte);
        alpha = MakePlane(pt_.assocAlphaPixelType(), dim, incs, fillByte);
    }

    static Plane MakePlane(IrsPixelType t, IgcXY dim, IgcXY incs, unsigned char fillByte)
    {
        Plane p;
        p.incs = incs;
        p.bits = t.depth();
        int64_t lo = 0, hi = 0;
        for (int64_t v : {int64_t(incs.x) * (dim.x - 1), int64_t(incs.y) * (dim.y - 1)}) {
            if (v < 0)
                lo += v;
            else
                hi += v;
        }
        // A margin of two pixels of samples on each side holds sentinels.
        int64_t const margin = 2 * t.numComps() + 16;
        p.origin = -lo + margin;
        int64_t const samples = hi - lo + t.numComps() + 2 * margin;
        p.bytes.assign(size_t((samples * p.bits + 7) / 8 + 8), fillByte);
        return p;
    }

    IrsPixelType pt_;
    IgcXY dimV;
    Plane colour;
    Plane alpha;
    ValueCase vc = Raster;
    ValueCase avc = Raster;
    bool alphaOn = true;
    IrsPixelType alphaType = IrsPixelType();  // none: the type's own
    IgcXY colourIncsReported = IgcXY(-999, -999);  // none: the plane's
    // What the fills were given.
    int fills = 0, alphaFills = 0;
    IgcRect fillRect, alphaFillRect;
    IrsBufSolid fillValue = IrsBufSolid(), alphaFillValue = IrsBufSolid();
    // The colour getX_ gives, with alpha one.
    IrsBufSolid mapEntry = IrsBufSolid();
    int getXs = 0;
    // What alphaBuf_ and cmap_ give.
    IgcSmartPointer<IrsBuf> alphaStore;
    IgcSmartPointer<IrsBuf> cmapStore;

private:
    IrsPixelType const& pixelType_() const override { return pt_; }
    IrsPixelType alphaPixelType_() const override
    {
        return alphaType == Irs::NoPixelTypeId ? pt_.assocAlphaPixelType() : alphaType;
    }
    IgcXY dim_() const override { return dimV; }
    IrsPixelType const& pixelTypeX_() const override { return cmapStore ? cmapStore->pixelType() : pt_; }
    IgcSmartPointer<IrsBuf> alphaBuf_() override { return alphaStore; }
    IgcSmartPointer<IrsBuf> cmap_() const override { return cmapStore; }
    void cmap_(IrsBuf* m) override { cmapStore = m; }
    ValueCase valueCase_() const override { return vc; }
    ValueCase alphaValueCase_() const override { return avc; }
    bool alphaEnabled_() const override { return alphaOn; }
    IgcXY incs_() const override
    {
        return colourIncsReported == IgcXY(-999, -999) ? colour.incs : colourIncsReported;
    }
    IgcXY alphaIncs_() const override { return alpha.incs; }
    bool canMutateRasterize_() const override { return true; }
    bool canMutateRasterizePlusAlpha_() const override { return true; }
    void mutateRasterize_() override { vc = Raster; }
    void mutateRasterizePlusAlpha_() override { vc = Raster, avc = Raster; }
    void access_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* out, IgcXY& incs) const override
    {
        colour.address(pt_.datatype(), pos, out);
        incs = colour.incs;
    }
    void accessAlpha_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* out, IgcXY& incs) const override
    {
        alpha.address(pt_.datatype(), pos, out);
        incs = alpha.incs;
    }
    void unaccess_(IrsAccessBase_*) const override {}
    void unaccessAlpha_(IrsAccessBase_*) const override {}
    void fill_(IgcRect const& r, IrsBufSolid const& v) override { ++fills, fillRect = r, fillValue = v; }
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override
    {
        ++alphaFills, alphaFillRect = r, alphaFillValue = v;
    }
    void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v) override
    {
        ++alphaFills, alphaFillRect = r;
        alphaFillValue = IrsBufSolid();
        alphaFillValue = v;
    }
    // Stored samples as they are (nothing undone for inverted types).
    void get_(IgcUnitSquare p, IrsBufSolid& v) const override { Read(colour, pt_, p, v); }
    void getX_(IgcUnitSquare, IrsBufSolid& v) const override
    {
        ++const_cast<TestStore*>(this)->getXs;
        v = mapEntry;
    }
    void alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const override { Read(alpha, alphaPixelType_(), p, v); }
    void alphaGetX2_(IgcUnitSquare, IrsBufSolid& v) const override { v.setOne(Irs::Normal8); }
    std::ostream& implement_ostream_(std::ostream& os) const override { return os << "TestStore\n"; }

    static void Read(Plane const& pl, IrsPixelType t, IgcUnitSquare p, IrsBufSolid& v)
    {
        for (int k = 0; k < t.numComps(); ++k) {
            double const s = pl.get(p.x, p.y, k);
            switch (t.datatype()) {
            case IgcDtBit1Id: v.b1(k) = unsigned(s); break;
            case IgcDtBit2Id: v.b2(k) = unsigned(s); break;
            case IgcDtBit4Id: v.b4(k) = unsigned(s); break;
            case IgcDtBit8Id: v.c(k) = IgcUChar(s); break;
            case IgcDtBit16Id: v.s(k) = IgcUShort(s); break;
            case IgcDtFloatId: v.f(k) = float(s); break;
            default: v.d(k) = s; break;
            }
        }
    }
};

// The message of the IgcEx_Unsupported that f throws, "" when none.
template <class F>
std::string Refusal(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        std::string const what = e->what();
        std::string const prefix = "Unsupported: ";
        if (!dynamic_cast<IgcEx_Unsupported const*>(e) || what.compare(0, prefix.size(), prefix) != 0)
            return "unexpected exception: " + what;
        return what.substr(prefix.size());
    }
    return "";
}

}  // namespace IrsRasTest
