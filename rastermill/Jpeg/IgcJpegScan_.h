#pragma once
// Scanline decoding in the engine's own colour spaces, inside the layer:
// libjpeg-turbo gives 6 to 9 to its extended RGB spaces, so the stream is
// started with both spaces unknown (turbo upsamples every component and
// passes them through) and the engine's deconverter, or for PhotoYCC its
// merged upsampler, replaces turbo's module afterwards.

#include "Jpeg/IgcJpeg.h"

struct IgcJpegScanTakeover_ {
    bool active = false;
    J_COLOR_SPACE jpegSpace = JCS_UNKNOWN;
    J_COLOR_SPACE outSpace = JCS_UNKNOWN;
};

// Before jpeg_start_decompress: when either engine space is one of the
// engine's own and the output goes through scanlines, checks the pair
// (libjpeg's errors) and hands turbo two unknown spaces.
IgcJpegScanTakeover_ IgcJpeg_PrepareScanConversion_(j_decompress_ptr cinfo);
// After jpeg_start_decompress: installs the engine's modules and restores
// the caller's spaces; the output component count is the engine's.
void IgcJpeg_InstallScanConversion_(j_decompress_ptr cinfo, IgcJpegScanTakeover_ const& t);
