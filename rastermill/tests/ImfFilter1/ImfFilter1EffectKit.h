#pragma once
// Small pieces the colour and noise effect tests share on top of the
// per-pixel effects' kit: a one-colour raster, one tile run straight over
// the predecessor's index samples, and PPM files for the outside tools.

#include "ImfFilter1TestKit.h"

#include "ImfCore/ImfTileAddr.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace ImfFilter1Test {

using namespace ImfOpTest;

// A w x h raster of the type whose every pixel holds the samples given
// (missing ones 0).
inline IrsRas Flat(Irs::PixelTypeId type, int w, int h, std::initializer_list<int> v)
{
    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(type), IgcRect(IgcXY(0, 0), IgcXY(w, h)), 1.0), nullptr);
    int s[6] = {0, 0, 0, 0, 0, 0};
    int i = 0;
    for (int x : v)
        s[i++] = x;
    IrsBufSolid px;
    px.setInt(IrsPixelType(type).datatype(), s[0], s[1], s[2], s[3], s[4]);
    if (IrsPixelType(type).datatype() == IgcDtBit8Id)
        px.c(5) = IgcUChar(s[5]);
    else if (IrsPixelType(type).datatype() == IgcDtBit16Id)
        px.s(5) = IgcUShort(s[5]);
    r.fill(r.rect(), px);
    return r;
}

// Runs op's tile (1, 0) of scale 1 over a copy of the anchor's index
// samples; whether they come back unchanged.
inline ::testing::AssertionResult IndexTileUnchanged(ImfLeafNode& op, ImfAnchor_SmallRas const& a)
{
    IgcSmartPointer<ImfTile> const t(new ImfTile(ImfTileAddr(
        ImfTileAddrSpatial(1.0, IgcUnitSquare(1, 0), IgcXY(128, 128)), &op, IrsPixelType(Irs::Index),
        ImfTileAddr::EncodingNone)));
    IrsRas bg = Copy(a.ras());
    bg.rect(t->rasRect());
    t->ras(bg);
    IgcWorkSupplierList none;
    op.tileRun(*t, none.begin(), none.end());
    return SameSamples(t->rasRaw(), a.ras(), t->rasRect());
}

// ---- outside tools

// A binary PPM of the raster's first three components (8 or 16 bits).
inline void WritePpm(IrsRasConst const& r, std::string const& path, int maxval) { WritePnm(r, path, 3, maxval); }

// The samples of a PPM (P6 or P3), row by row.
inline std::vector<int> ReadPpm(std::string const& path, int& w, int& h) { return ReadPnm(path, w, h); }

}  // namespace ImfFilter1Test
