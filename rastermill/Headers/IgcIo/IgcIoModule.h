#pragma once
// The I/O module's use count. The first grab brings the core module up,
// lets the process open as many files as its hard limit allows, settles the
// I/O settings, starts the poll service when it is wanted and then the post
// threads; the last drop stops them in the reverse order.

class IgcCompid;

// Takes one use of the module. A failing start stops what it had started,
// gives the use back and rethrows, so the next grab retries. Not re-entrant:
// nothing started by the module may grab or drop it.
void IgcIo_Grab();
// Gives one use back; a drop with no use outstanding is ignored.
void IgcIo_Drop();
// True while the use count is not 0.
bool IgcIo_Test_IsAlive() noexcept;

// The module's component id; it lives from load to unload.
extern IgcCompid IgcIoCompid;
