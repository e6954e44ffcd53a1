#pragma once
// The image-file module's use count. The first grab brings up the modules
// below (core, geometry, I/O, work, rasters, TIFF, file formats, image
// graph, in that order) and then the module itself; the last drop stops the
// module and gives the modules below back (image graph, file formats, TIFF,
// rasters, work, geometry, I/O, core). Grabs and drops in between only
// count.

class IgcCompid;

extern IgcCompid ImfFileCompid;

void ImfFile_Grab();
void ImfFile_Drop();
// True while the use count is not 0.
bool ImfFile_Test_IsAlive() noexcept;

// Test seam: every step of a start or stop ("Igc_Grab", ..., "init", ...,
// "uninit", "ImfCore::Drop", ...) is reported to the observer before it is
// taken; null stops the reports.
void ImfFile_Test_Observer(void (*observer)(char const* step)) noexcept;
