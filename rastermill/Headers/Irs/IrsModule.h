#pragma once
// The raster module's use count and the thread it starts: the first grab
// brings up the core and math modules and starts an IrsLutComputer, which
// fills the CMYK product table in the background; the last drop waits for
// that thread and drops the two modules again.

#include "Igc/IgcRefCount.h"
#include "Igc/IgcThread.h"

#include <cstdint>

// Takes one use of the module. A failing start gives the use back and
// rethrows, so that the next grab retries.
void Irs_Grab();
// Gives one use back; a drop with no use outstanding is ignored.
void Irs_Drop();
// True while the use count is not 0.
bool Irs_Test_IsAlive() noexcept;
// Test seam: the next grab that starts the module fails with IgcEx_Alloc
// after the modules below it are up.
void Irs_Test_FailNextStart() noexcept;

class IgcCompid;
// The module's component id; it lives from load to unload.
extern IgcCompid IrsCompid;

// The table thread: its body makes sure the table is filled, and the object
// joins its thread before it goes.
class IrsLutComputer : public IgcRefCount, public IgcThread {
public:
    IrsLutComputer() noexcept = default;
    ~IrsLutComputer() override;

protected:
    intptr_t start_() override;
};
