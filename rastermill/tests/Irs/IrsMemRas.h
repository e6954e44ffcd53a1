#pragma once
// A raster over memory the test owns: the store's samples with guard bytes
// before and after, so that a test sees every byte an operation writes and
// any write outside the store. Samples are addressed by the store's own
// increments, written out here independently of the engine's pointers.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace IrsMemRasKit {

constexpr int Guard = 64;
constexpr unsigned char GuardByte = 0xA5;

struct MemRas {
    MemRas(Irs::PixelTypeId type, int w, int h, unsigned char fill = 0) : type(type)
    {
        IrsPixelType const pt(type);
        IgcRect const r(IgcXY(0, 0), IgcXY(w, h));
        incs = IrsBuf::NormalIncs(pt, IgcXY(w, h));
        size = size_t(IrsBuf::CalcBufSize(pt, r, incs));
        mem.assign(size + 2 * Guard, GuardByte);
        std::memset(body(), fill, size);
        IrsBufP p;
        p.c() = body();
        ras = IrsCreateRaster(IrsSpec(pt, r, 1.0), incs, &p);
        bits = pt.depth();  // bits per sample
    }

    unsigned char* body() { return mem.data() + Guard; }
    // The bit offset of sample k of pixel (x, y) from the store's start.
    int64_t bitOf(int x, int y, int k) const { return (int64_t(x) * incs.x + int64_t(y) * incs.y + k) * bits; }
    unsigned get(int x, int y, int k)
    {
        int64_t const bit = bitOf(x, y, k);
        unsigned char const* b = body() + bit / 8;
        if (bits < 8)
            return (unsigned(*b) >> (8 - bit % 8 - bits)) & ((1u << bits) - 1);
        if (bits == 8)
            return *b;
        uint16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    void set(int x, int y, int k, unsigned v)
    {
        int64_t const bit = bitOf(x, y, k);
        unsigned char* b = body() + bit / 8;
        if (bits < 8) {
            int const shift = int(8 - bit % 8 - bits);
            unsigned const m = ((1u << bits) - 1) << shift;
            *b = (unsigned char)((*b & ~m) | ((v << shift) & m));
        } else if (bits == 8) {
            *b = (unsigned char)v;
        } else {
            uint16_t const w = uint16_t(v);
            std::memcpy(b, &w, 2);
        }
    }
    double getD(int x, int y, int k)
    {
        double v;
        std::memcpy(&v, body() + bitOf(x, y, k) / 8, 8);
        return v;
    }
    void setD(int x, int y, int k, double v) { std::memcpy(body() + bitOf(x, y, k) / 8, &v, 8); }
    bool guardsIntact() const
    {
        for (int i = 0; i < Guard; ++i)
            if (mem[size_t(i)] != GuardByte || mem[size_t(Guard) + size + size_t(i)] != GuardByte)
                return false;
        return true;
    }
    std::vector<unsigned char> bytes() { return std::vector<unsigned char>(body(), body() + size); }

    Irs::PixelTypeId type;
    IgcXY incs;
    size_t size = 0;
    int bits = 8;
    std::vector<unsigned char> mem;
    IrsRas ras;
};

}  // namespace IrsMemRasKit
