#pragma once
// The pixel-type rule every operation and effect shares.
//
// Freeze checks first, before it changes anything, the pixel type in which
// the predecessor state renders: an index type is refused by the effects
// whose result depends on a pixel's position or neighbours (index numbers
// are not values), and a type the effect's rule does not cover is refused
// as unsupported. A raster that still meets such a type later (one handed
// to `filter` directly) is left unchanged, and the operation says so once in
// the event log.

#include "Irs/IrsPixelType.h"

#include <atomic>

class ImfNode;

enum class ImfOpIndexed { Allowed, Refused };

// The render pixel type of op's predecessor state; no type when op has no
// predecessor. Throws, in this order:
// - indexed is Refused and the type's group is CG_Index: IgcEx_Unsupported
//   "<class>: indexed image not supported.";
// - supports(type) is false: ImfOpEx_Unsupported "<class>: pixel type <type
//   name> not supported.".
// <class> is op's class name. Without a predecessor nothing is checked.
IrsPixelType ImfOp_CheckPredType(ImfNode const& op, bool (*supports)(IrsPixelType), ImfOpIndexed indexed);

// Rules that treat every sample alike: integer samples of 1, 2, 4, 8 or 16
// bits, one to six components.
bool ImfOp_IntegerSamples(IrsPixelType t) noexcept;
// The same limited to 8- and 16-bit samples.
bool ImfOp_ByteOrWordSamples(IrsPixelType t) noexcept;

// The once-per-operation warning of the last guard. A copy starts without a
// warning given.
class ImfOp_WarnOnce {
public:
    ImfOp_WarnOnce() noexcept = default;
    ImfOp_WarnOnce(ImfOp_WarnOnce const&) noexcept {}
    ImfOp_WarnOnce& operator=(ImfOp_WarnOnce const&) = delete;

    // The first call logs "<cls>: pixel type <type name> not supported;
    // pixels left unchanged." at level 1; later calls log nothing.
    void warn(char const* cls, IrsPixelType t) const;
    bool warned() const noexcept { return done_.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<bool> done_{false};
};
