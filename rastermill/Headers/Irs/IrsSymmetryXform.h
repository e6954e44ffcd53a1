#pragma once
// Moving an integer rectangle through one of the eight square symmetries
// (followed by an integer translation), as buffers do when a raster is
// flipped or turned by quarter turns.

#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcRect.h"

// The corners of the half-open rect are mapped, so a flip takes the columns
// [0, 10) to [-10, 0) and a quarter turn swaps width and height. Bounds are
// rounded to the nearest whole number (halves down) only to absorb floating
// error of the matrix.
IgcRect IrsSymmetryXform(IgcRect const& rect, IgcMat3x2 const& m);
