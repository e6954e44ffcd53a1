#pragma once
// Conversion plans: for each ordered pair of pixel types (destination,
// source) a short chain of row steps, built once on first use and kept for
// the life of the process. Plans never change premultiplication: between a
// premultiplied type and its U twin the plan is a plain copy.

#include "Igc/IgcMutex.h"
#include "Irs/IrsConvStep.h"
#include "Irs/IrsTypes.h"

#include <atomic>

struct IrsConvStep {
    // Bit 0 of flags: the step writes the destination row, else the scratch row.
    enum : int { ToDest = 1 };

    IrsConvFP fp = nullptr;
    // The step is handed a pointer to this block; each kind reads only the
    // word the builder gives it.
    IrsConvArgU arg;
    int flags = 0;
};

struct IrsConvDef {
    static constexpr int MaxSteps = 8;

    int nSteps = 0;
    // Components of the working map per scratch pixel; 0: every step writes
    // the destination row.
    int scratchComps = 0;
    Irs::Map map = Irs::Normal8;
    int usesAlpha = 0;
    IrsConvStep steps[MaxSteps];

    // Rank of a value map; DS228 ranks below Normal8. An index map has no
    // rank: a fatal stop.
    static int rank(Irs::Map m);
    static Irs::Map unrank(int r);
    // The working map of a pair: the higher ranked, except that MapComplex
    // with anything else works in MapDouble.
    static Irs::Map math(Irs::Map a, Irs::Map b);
    // Whether the middle of the plan works on premultiplied values.
    static bool mathIsPremul(Irs::PixelTypeId dst, Irs::PixelTypeId src, Irs::Map working);
};

// 159 x 159 entries, rows by destination: (d - 1) * 159 + (s - 1). Written
// once (release) by the builder and never cleared; read without a lock
// (acquire).
inline constexpr int IrsConvNumTypes = Irs::MaxPixelTypeId - 1;
extern std::atomic<IrsConvDef*> IrsConvDefs[IrsConvNumTypes * IrsConvNumTypes];
// Guards building; it does not nest, and nothing under it takes it again.
extern constinit IgcMutex_Static__ IrsConvDefMut;

inline std::atomic<IrsConvDef*>& IrsConvDefEntry(Irs::PixelTypeId dst, Irs::PixelTypeId src) noexcept
{
    return IrsConvDefs[(int(dst) - 1) * IrsConvNumTypes + (int(src) - 1)];
}

// Builds and publishes the plan for src into dst; both ids in 1..159. The
// caller holds IrsConvDefMut. A selector's failure stores nothing.
void IrsConvMakeDef_L(Irs::PixelTypeId dst, Irs::PixelTypeId src);

// The plan of the pair, built under IrsConvDefMut when missing. An id
// outside 1..159 throws IgcEx_LogicError "Unexpected IrsPixeltype".
IrsConvDef const& IrsConvFindDef(Irs::PixelTypeId dst, Irs::PixelTypeId src);

// Plans built so far in this process (a test hook).
int IrsConvDefsBuilt() noexcept;
