#pragma once
// The image-operation module: its use count and its start and stop. The
// first grab brings up the core, I/O, work, geometry, raster and image-graph
// modules in that order; the last drop gives each of them back once, in the
// same order (each keeps its own count, so the order only decides which
// reaches zero first).
//
// The module lock is nestable, so that a grab made from a start step on the
// same thread does not deadlock. A start that fails gives back what it took,
// leaves the count at 0 and rethrows: the next grab starts afresh.

#include "Igc/IgcModuleChain.h"

class IgcCompid;

extern IgcCompid ImfOpCompid;

class ImfOp {
public:
    ImfOp() = delete;

    static void Grab();
    static void Drop();
    static bool Test_IsAlive() noexcept;

    // A module below this one, as Grab and Drop reach it.
    using LowerModule = IgcLowerModule;
    // Test seam: replaces the modules below (a null table restores the
    // standard six); only while the module is not alive.
    static void Test_LowerModules(LowerModule const* table, int count);
    // How often the module's own start and stop steps have run.
    static int Test_InitRuns() noexcept;
    static int Test_UninitRuns() noexcept;

private:
    static void Init_();
    static void Uninit_();
};
