#pragma once
// Rows of samples in plain memory for the conversion-step tests, read and
// written by the packing rules as written here (sub-byte samples from the
// most significant bit down), so the steps are checked against an
// independent model of the layout.

#include "Irs/IrsConvStep.h"

#include "Igc/IgcException.h"

#include <cstdint>
#include <vector>

namespace IrsConvTest {

using Map = Irs::Map;
using PT = Irs::PixelTypeId;

template <class F>
IgcSmartPointerConst<IgcException> Caught(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

constexpr Map AllMaps[] = {Irs::Normal1, Irs::Normal2, Irs::Normal4, Irs::Normal8,
                           Irs::Normal16, Irs::DS228, Irs::MapDouble};

inline int BitsOf(Map m)
{
    switch (m) {
    case Irs::Normal1: return 1;
    case Irs::Normal2: return 2;
    case Irs::Normal4: return 4;
    case Irs::Normal16: return 16;
    case Irs::MapDouble: return 64;
    default: return 8;
    }
}

// Samples of any of the seven maps; integer samples travel as their codes
// in a double.
struct Row {
    Map map;
    int bitOff;
    std::vector<uint64_t> mem;

    Row(Map m, long samples, int off = 0) : map(m), bitOff(off), mem((samples * BitsOf(m) + off + 63) / 64 + 1) {}
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(mem.data()); }
    uint8_t const* bytes() const { return reinterpret_cast<uint8_t const*>(mem.data()); }
    double get(long k) const
    {
        int const w = BitsOf(map);
        if (map == Irs::MapDouble)
            return reinterpret_cast<double const*>(bytes())[k];
        if (map == Irs::Normal16)
            return reinterpret_cast<uint16_t const*>(bytes())[k];
        if (w == 8)
            return bytes()[k];
        long const bit = bitOff + k * w;
        return (bytes()[bit / 8] >> (8 - w - bit % 8)) & ((1 << w) - 1);
    }
    void set(long k, double v)
    {
        int const w = BitsOf(map);
        if (map == Irs::MapDouble) {
            reinterpret_cast<double*>(bytes())[k] = v;
        } else if (map == Irs::Normal16) {
            reinterpret_cast<uint16_t*>(bytes())[k] = uint16_t(v);
        } else if (w == 8) {
            bytes()[k] = uint8_t(v);
        } else {
            long const bit = bitOff + k * w;
            int const shift = 8 - w - int(bit % 8);
            uint8_t& b = bytes()[bit / 8];
            b = uint8_t((b & ~(((1 << w) - 1) << shift)) | (int(v) << shift));
        }
    }
    IrsConvPAndI rec(int inc) { return {bytes(), bitOff, inc}; }
    bool operator==(Row const& o) const { return mem == o.mem; }
};

}  // namespace IrsConvTest
