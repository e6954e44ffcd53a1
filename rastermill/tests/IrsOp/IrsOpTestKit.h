#pragma once
// Small rasters for the scaling tests: standard stores at any rectangle,
// raw samples set and read one pixel at a time through the engine's
// one-pixel fills and reads (never through the loops under test), and the
// PNM files the outside oracles read and write.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace IrsOpTest {

inline IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }

inline IrsRas Make(Irs::PixelTypeId pt, IgcRect const& r, bool alpha = false)
{
    IrsSpec const spec(IrsPixelType(pt), r, 1.0);
    return IrsCreateNormal(spec, alpha, false, {});
}

// Float samples live only in the raster tests' own store, placed at (0, 0).
inline IrsRas MakeFloat(Irs::PixelTypeId pt, IgcXY dim)
{
    IrsPixelType const t(pt);
    auto* store = new IrsRasTest::TestStore(pt, dim, IgcXY(t.numComps(), t.numComps() * dim.x));
    store->alphaOn = false;
    return IrsRas(IgcSmartPointer<IrsBuf>(store));
}

// Raw sample k of pixel (x, y), as a double whatever the data type.
inline double Get(IrsRasConst const& r, int x, int y, int k = 0)
{
    IrsBuf const& b = *r.bufRawConst();
    IrsBufSolid v;
    b.get(IgcUnitSquare(IgcXY(x, y) + r.offset()), v);
    switch (b.datatype()) {
    case IgcDtBit1Id: return double(unsigned(v.b1(k)));
    case IgcDtBit2Id: return double(unsigned(v.b2(k)));
    case IgcDtBit4Id: return double(unsigned(v.b4(k)));
    case IgcDtBit8Id: return v.c(k);
    case IgcDtBit16Id: return v.s(k);
    case IgcDtFloatId: return v.f(k);
    default: return v.d(k);
    }
}

inline void Set(IrsRas const& r, int x, int y, int k, double s)
{
    IrsBuf& b = *r.buf();
    IgcUnitSquare const p(IgcXY(x, y) + r.offset());
    IrsBufSolid v;
    b.get(p, v);
    switch (b.datatype()) {
    case IgcDtBit1Id: v.b1(k) = unsigned(s); break;
    case IgcDtBit2Id: v.b2(k) = unsigned(s); break;
    case IgcDtBit4Id: v.b4(k) = unsigned(s); break;
    case IgcDtBit8Id: v.c(k) = IgcUChar(s); break;
    case IgcDtBit16Id: v.s(k) = IgcUShort(s); break;
    case IgcDtFloatId: v.f(k) = float(s); break;
    default: v.d(k) = s; break;
    }
    b.set(p, v);
}

inline double GetAlpha(IrsRasConst const& r, int x, int y)
{
    return Get(r.alphaBuf(), x, y, 0);
}

// Every sample of r's rect from f(x, y, k).
template <class F>
void FillWith(IrsRas const& r, F&& f)
{
    int const n = r.bufRawConst()->numComps();
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
            for (int k = 0; k < n; ++k)
                Set(r, x, y, k, f(x, y, k));
}

// A deterministic pseudo-random sequence (the tests must repeat).
struct Lcg {
    uint32_t s;
    explicit Lcg(uint32_t seed) : s(seed) {}
    uint32_t next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

// ---- PNM: P5 (grey) and P6 (RGB), maxval 255 or 65535 (big-endian).
struct Pnm {
    int w = 0, h = 0, comps = 0, maxval = 255;
    std::vector<unsigned> v;  // row-major, components interleaved
    unsigned at(int x, int y, int k) const { return v[(size_t(y) * w + x) * comps + k]; }
};

inline void WritePnm(std::string const& path, Pnm const& p)
{
    std::ofstream f(path, std::ios::binary);
    f << (p.comps == 3 ? "P6" : "P5") << "\n" << p.w << " " << p.h << "\n" << p.maxval << "\n";
    for (unsigned s : p.v) {
        if (p.maxval > 255)
            f.put(char(s >> 8));
        f.put(char(s & 255));
    }
}

inline Pnm ReadPnm(std::string const& path)
{
    std::ifstream f(path, std::ios::binary);
    Pnm p;
    // Header tokens, passing over comment lines (vips writes one).
    auto token = [&f] {
        std::string t;
        while (f >> t && t[0] == '#')
            std::getline(f, t);
        return t;
    };
    std::string const magic = token();
    p.w = std::stoi(token());
    p.h = std::stoi(token());
    p.maxval = std::stoi(token());
    f.get();
    p.comps = magic == "P6" || magic == "P3" ? 3 : 1;
    p.v.resize(size_t(p.w) * p.h * p.comps);
    bool const plain = magic == "P2" || magic == "P3";
    for (unsigned& s : p.v) {
        if (plain) {
            f >> s;
            continue;
        }
        unsigned hi = unsigned(f.get());
        s = p.maxval > 255 ? (hi << 8) | unsigned(f.get()) : hi;
    }
    EXPECT_FALSE(f.fail()) << path;
    return p;
}

// A scratch directory of the test's own.
inline std::string TempDir()
{
    char tmpl[] = "/tmp/irsop_XXXXXX";
    char* d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    return d ? d : "/tmp";
}

inline void RunTool(std::string const& cmd)
{
    int const rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    ASSERT_EQ(rc, 0) << cmd;
}

}  // namespace IrsOpTest
