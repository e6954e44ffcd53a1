// The fills of a raster handle: each builds one solid value in the store's
// layout and hands it, with the rectangle moved into store coordinates, to
// the store's fill operations, which do the writing.

#include "Irs/IrsRas.h"

void IrsRas::fill(IgcRect const& r, IrsBufSolid const& s) const
{
    storeW_().fill(toStore_(r), s);
}

void IrsRas::fill(IgcRect const& r, IrsPixelValue const& v) const
{
    IrsBuf& b = storeW_();
    IrsPixelValue w = v;
    w.pixelType(b.pixelType());
    // bufSolid inverts the colour for the inverted types; the alpha goes as
    // held.
    IrsBufSolid color;
    IrsBufSolid alpha;
    w.bufSolid(color);
    w.alphaBufSolid(alpha);
    IgcRect const sr = toStore_(r);
    b.fill(sr, color);
    b.alphaFill(sr, alpha);
}

void IrsRas::fill(IgcRect const& r, int a, int b, int c, int d, int e) const
{
    IrsBuf& s = storeW_();
    IrsBufSolid v = IrsBufSolid();
    v.setInt(s.pixelType().datatype(), a, b, c, d, e);
    s.fill(toStore_(r), v);
}

void IrsRas::fill(IgcRect const& r, IrsBufSolid1 const& v) const
{
    IrsBuf& s = storeW_();
    IrsBufSolid w = IrsBufSolid();
    w.copyFrom(v, s.pixelType().datatype(), 0);
    s.fill(toStore_(r), w);
}

void IrsRas::alphaFill(IgcRect const& r, int a) const
{
    IrsBuf& s = storeW_();
    IrsBufSolid1 v = IrsBufSolid1();
    v.setInt(s.pixelType().datatype(), a);
    s.alphaFill(toStore_(r), v);
}
