#pragma once
// Defined margins for a raster: pixels outside a strip filled by repeating
// the strip (replication) or by reflecting the far side across it
// (mirroring), n steps of one pixel each way the count's sign points
// (negative: left or up). Horz forms step rows, Vert forms columns. No pixel
// outside the raster's rect is read or written: a strip reaching past the
// raster is cut to it, and then gets its first step only.

#include "Irs/IrsRas.h"

void IrsReplicateStrip(IrsRas const& ras, IgcRect const& strip, int count, bool horz);
void IrsReplicateStripHorz(IrsRas const& ras, IgcRect const& strip, int count);
void IrsReplicateStripVert(IrsRas const& ras, IgcRect const& strip, int count);
// Column x + k receives x - k (the strip is the axis); beyond the raster's
// edge on the source side the outermost column copied repeats.
void IrsMirrorAboutStrip(IrsRas const& ras, IgcRect const& strip, int count, bool horz);
void IrsMirrorAboutStripHorz(IrsRas const& ras, IgcRect const& strip, int count);
void IrsMirrorAboutStripVert(IrsRas const& ras, IgcRect const& strip, int count);

// The band of width w on every side, measured from the rect's minimum
// corner, rewritten from the pixels just inside it: side columns first (rows
// w .. H - w - 1), then the full-width rows, which fills the corners.
void IrsReplicateInnerBorder(IrsRas const& ras, int width);
void IrsMirrorAboutInnerBorder(IrsRas const& ras, int width);
