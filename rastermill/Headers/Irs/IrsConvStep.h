#pragma once
// One conversion step: a plain function over one row of pixels. Every step
// family (value maps, colour groups, shuffles, copies, inverts, alpha
// planes) shares this signature so that plans can chain them freely.

#include "Irs/IrsTypes.h"

#include <cstdint>

// Position of the first element of a row. The increment counts elements of
// the row's map: bits for Normal1, bit pairs for Normal2, nibbles for Normal4,
// bytes, 16-bit units or doubles for the wider maps. bitOff (0..7, most
// significant bit first) is only used by the sub-byte maps.
struct IrsConvPAndI {
    void* p = nullptr;
    int bitOff = 0;
    int inc = 0;
};

struct IrsConvConstPAndI {
    void const* p = nullptr;
    int bitOff = 0;
    int inc = 0;

    IrsConvConstPAndI() noexcept = default;
    IrsConvConstPAndI(void const* ptr, int off, int i) noexcept : p(ptr), bitOff(off), inc(i) {}
    // A step's output is the next step's input.
    IrsConvConstPAndI(IrsConvPAndI const& o) noexcept : p(o.p), bitOff(o.bitOff), inc(o.inc) {}
};

// Each kind of step reads only the word the plan gives it.
struct IrsConvArgU {
    int nComps = 0;
    Irs::Map map = Irs::Normal8;
};

// Steps never change the records they are given; failures are raised before
// any pixel is written.
using IrsConvFP = void (*)(IrsConvPAndI const* out, IrsConvConstPAndI const* in,
                           IrsConvConstPAndI const* alpha, int count, IrsConvArgU const* arg);
