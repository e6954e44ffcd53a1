#pragma once
// Running a conversion plan over rows: the plan of (dst, src) is looked up
// (or built), the source, the raster written and the alpha plane the plan
// reads are opened once, and each row goes through the plan's steps, each
// step reading where the previous one wrote.

#include "IgcMath/IgcRect.h"
#include "Irs/IrsTypes.h"

class IrsRasConst;
class IrsRas;

// Converts rows of source into write over rows (handle coordinates, the
// same for all three rasters, each translated by its own offset). dst and
// src name the plan; the stored types of the rasters decide the data
// layouts. destination is the raster write stands for (write itself, or a
// one-pixel temporary for a solid source): its alpha plane may already
// hold the converted alpha that the steps read. Float and Complex data
// throw IgcEx_Unsupported "Unexpected IgcDataTypeId" before the first row.
// Every access opened is released and the scratch rows freed, on every exit.
void IrsConvRun(Irs::PixelTypeId dst, Irs::PixelTypeId src, IrsRasConst const& source, IrsRas const& write,
                IrsRasConst const& destination, IgcRect const& rows);
