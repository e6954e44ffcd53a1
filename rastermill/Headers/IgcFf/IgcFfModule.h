#pragma once
// The file-format module's use count. The first grab brings up the core,
// file, geometry and raster modules; the last drop takes them down again.

// Takes one use; a failing start gives the use back and rethrows.
void IgcFf_Grab();
// Gives one use back; drops must pair with grabs.
void IgcFf_Drop();
// True while the use count is above 0.
bool IgcFf_Test_IsAlive() noexcept;
