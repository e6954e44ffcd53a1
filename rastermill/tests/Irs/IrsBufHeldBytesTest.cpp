// The memory each store kind says it holds, against sizes worked out here
// from the shape: the object, each block (its bytes rounded up to 8, and the
// block's object), its alpha plane, and the shared parts (colour map, the
// store a view shows) only while no one else holds them.

#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsBuf_Indexed.h"
#include "Irs/IrsBuf_Raster.h"
#include "Irs/IrsBuf_RasterAlpha.h"
#include "Irs/IrsBuf_Solid.h"
#include "Irs/IrsBuf_Standard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Store = IgcSmartPointer<IrsBuf>;
using Kept = std::vector<Store>;

constexpr int W = 10, H = 7;

IrsSpec Spec(Irs::PixelTypeId pt, int w = W, int h = H) { return IrsSpec(pt, IgcRect(IgcXY(0, 0), IgcXY(w, h)), 1.0); }

// A block of n data bytes.
int64_t Block(int64_t n) { return ((n + 7) / 8) * 8 + int64_t{sizeof(IgcBufBase)}; }

// The object by itself. A plain RGB store of 10 x 7 pixels adds Block(210), whose data part rounds
// up to 216 bytes.
constexpr int64_t Std = sizeof(IrsBuf_Standard);

Store Standard(Irs::PixelTypeId pt, int w = W, int h = H)
{
    return IrsBuf_Standard::Create(Spec(pt, w, h), IrsBuf::NormalIncs(IrsPixelType(pt), IgcXY(w, h)), nullptr);
}

// Caller memory: large enough for every layout below.
IgcUChar Memory[4 * W * H * 2];

// Points at static storage, so the pixels outlast the stores made over them. RGB needs 210 of the
// 560 bytes.
IrsBufP CallerMemory()
{
    IrsBufP p;
    p.c() = Memory;
    return p;
}

// Each store is made by a function instead of lying ready in the table, because a further holder
// would change the counts that depend on who else holds a part.
struct Case {
    char const* name;
    // Makes the store; what it puts in `kept` the test holds beside it.
    std::function<Store(Kept& kept)> make;
    int64_t want;
};

}  // namespace

TEST(IrsBufHeldBytes, EachKindCountsWhatItAloneHolds)
{
    IrsBufSolid const zero = IrsBufSolid();
    // Packed sizes: BW1 has 70 bits, so (70 + 7) / 8 = 9 bytes, rounded up to 16 in the block. The
    // 4-bit indexes take (40 + 7) / 8 = 5 bytes a row, 35 in all, rounded up to 40. Increments of
    // (0,0) let a standard store do without a block.
    Case const cases[] = {
        {"standard RGB", [](Kept&) { return Standard(Irs::RGB); }, Std + Block(W * H * 3)},
        {"standard RGB16", [](Kept&) { return Standard(Irs::RGB16); }, Std + Block(W * H * 3 * 2)},
        {"standard BW1, packed rows", [](Kept&) { return Standard(Irs::BW1); }, Std + Block((W * H + 7) / 8)},
        {"standard CMYK, one row", [](Kept&) { return Standard(Irs::CMYK, 33, 1); }, Std + Block(33 * 4)},
        {"standard one shared pixel",
         [](Kept&) { return Store(IrsBuf_Standard::Create(Spec(Irs::RGB), IgcXY(0, 0), nullptr)); }, Std},
        {"standard over caller memory",
         [](Kept&) {
             IrsBufP const p = CallerMemory();
             return Store(IrsBuf_Standard::Create(Spec(Irs::RGB), IgcXY(3, 3 * W), &p));
         },
         Std},
        {"standard with its alpha plane",
         [](Kept&) {
             Store s = Standard(Irs::RGB);
             s->mutateRasterizePlusAlpha();
             return s;
         },
         Std + Block(W * H * 3) + Std + Block(W * H)},
        {"standard whose alpha plane another holds too",
         [](Kept& kept) {
             Store s = Standard(Irs::RGB);
             s->mutateRasterizePlusAlpha();
             // A second holder makes no difference for an alpha plane: it is counted in full,
             // unlike a shared colour map or a shared store behind a view.
             kept.push_back(s->alphaBuf());
             return s;
         },
         Std + Block(W * H * 3) + Std + Block(W * H)},
        {"raster",
         [](Kept&) { return Store(IrsBuf_Raster::Create(Spec(Irs::RGB), IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0))); },
         int64_t{sizeof(IrsBuf_Raster)} + Block(W * H * 3)},
        {"raster over caller memory",
         [](Kept&) {
             // Increments of (0,0) do not mean one shared pixel for this kind: the case above
             // passes them too and counts a full block of 210 bytes. Here the pixels are the
             // caller's, so the object is all that counts.
             IrsBufP const p = CallerMemory();
             return Store(IrsBuf_Raster::Create(Spec(Irs::RGB), IgcXY(0, 0), &p));
         },
         int64_t{sizeof(IrsBuf_Raster)}},
        {"raster with alpha",
         [](Kept&) {
             // The alpha plane is a raster store of its own, so it adds an object as well as a
             // block.
             return Store(IrsBuf_RasterAlpha::Create(Spec(Irs::RGB), IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0),
                                                     IgcXY(0, 0)));
         },
         int64_t{sizeof(IrsBuf_RasterAlpha)} + Block(W * H * 3) + int64_t{sizeof(IrsBuf_Raster)} + Block(W * H)},
        {"indexed, its map shared",
         [](Kept& kept) {
             // The entry in kept stays alive while the store is measured, which makes the map
             // shared and leaves it out of the sum.
             kept.push_back(Standard(Irs::RGB, 4, 1));
             return Store(IrsBuf_Indexed::Create(Spec(Irs::Index), kept.back().get(), nullptr));
         },
         int64_t{sizeof(IrsBuf_Indexed)} + Block(W * H)},
        {"indexed 4-bit, its map its own",
         [](Kept&) { return Store(IrsBuf_Indexed::Create(Spec(Irs::Index4), Standard(Irs::RGB, 16, 1).get(), nullptr)); },
         int64_t{sizeof(IrsBuf_Indexed)} + Block((W * 4 + 7) / 8 * H) + Std + Block(16 * 3)},
        {"solid",
         [zero](Kept&) { return Store(IrsBuf_Solid::Create(Spec(Irs::RGB, 5000, 5000), &zero, &zero)); },
         int64_t{sizeof(IrsBuf_Solid)}},
        {"read-only solid",
         [zero](Kept&) { return Store(IrsBuf_SolidReadOnly::Create(Spec(Irs::CMYK16), &zero, &zero)); },
         int64_t{sizeof(IrsBuf_SolidReadOnly)}},
        {"view of a store another holds",
         [](Kept& kept) {
             kept.push_back(Standard(Irs::RGB));
             return Store(IrsBuf_Alias::Create(kept.back().get(), Irs::RGB, nullptr, IgcRect(IgcXY(2, 1), IgcXY(6, 5)),
                                               false, nullptr, IgcSymmetry(), 0));
         },
         int64_t{sizeof(IrsBuf_Alias)}},
        {"view, the only holder of its store",
         [](Kept&) {
             // The temporary store lives until the view has been made and then lets go, leaving
             // the view as sole holder. The whole 10 x 7 block counts, not just the 4 x 4 pixels
             // shown.
             return Store(IrsBuf_Alias::Create(Standard(Irs::RGB).get(), Irs::RGB, nullptr,
                                               IgcRect(IgcXY(2, 1), IgcXY(6, 5)), false, nullptr, IgcSymmetry(), 0));
         },
         int64_t{sizeof(IrsBuf_Alias)} + Std + Block(W * H * 3)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case. It must still be alive at heldBytes, or the shared parts
        // would have a single holder and be counted.
        Kept kept;
        Store const s = c.make(kept);
        EXPECT_EQ(c.want, s->heldBytes());
    }
}

// With an allocator the block's object is apart from its data: the same
// bytes either way. A block is the store's to count while a writer still
// holds it too.
TEST(IrsBufHeldBytes, AnAllocatorsBlocksCountAsTheHeapsAndHeldElsewhereToo)
{
    struct Malloc : IgcAllocator {
        // malloc(0) may return null, which could pass for a failure, so at least one byte is asked
        // for.
        void* alloc_(unsigned long n) override { return std::malloc(n ? n : 1); }
        void free_(void* p, unsigned long) override { std::free(p); }
    };
    IgcSmartPointer<IgcAllocator> const a(new Malloc);
    Store const s = IrsBuf_Standard::Create(Spec(Irs::RGB), a, IrsBuf::NormalIncs(Irs::RGB, IgcXY(W, H)), nullptr);
    ASSERT_TRUE(s->igcBuf());
    // Makes sure the block really has its object apart from its data; otherwise the sum below
    // would repeat the heap case.
    ASSERT_FALSE(s->igcBuf()->spec().together);
    EXPECT_EQ(Std + Block(W * H * 3), s->heldBytes());
    IgcSmartPointer<IgcBufBase> const writing = s->igcBuf();
    EXPECT_EQ(Std + Block(W * H * 3), s->heldBytes());
}
