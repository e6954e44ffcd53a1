#pragma once
// The TIFF library's use count. The first grab brings up the core and I/O
// modules; the last drop takes them down again.

class IgcCompid;

// Takes one use; a failing start gives the use back and rethrows.
void IgcTiff_Grab();
// Gives one use back; a drop with no use outstanding is ignored.
void IgcTiff_Drop();
// True while the use count is not 0.
bool IgcTiff_Test_IsAlive() noexcept;

// The module's component id; it lives from load to unload.
extern IgcCompid IgcTiffCompid;
