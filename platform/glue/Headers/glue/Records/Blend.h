// The records of box-background blends: the colour-space question (576),
// the screen preview (48) and the printed call (49). Native layout, shared
// with the host's print-job simulator.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

// 576: the colour space asked ('VCMK', 'VRGB', 'VDVN'; the plug-in may
// change it) and the answer.
struct adsupportcolorspacerec {
  ADCallbackHeader header;
  OSType space;
  uint8_t supported;
};

// 48 and 49: the blend record handle holds the owner at 0 and the 16-bit
// blend id at 4.
struct adbackgrounddrawrec {
  ADCallbackHeader header;
  Handle blend;
  Handle picture;    // written: the preview, null when none
  int16_t drawn;     // written: 1
  int16_t postScript;  // written: 1 for a PostScript printer
};

struct adbackgroundprintrec {
  ADCallbackHeader header;
  Handle blend;
  uint8_t grey;      // not 0: painted in grey
  uint8_t colour;    // 0: painted in grey
  uint8_t spot;      // not 0: the spot-colour painter
  uint8_t written;   // written: 1 when the plug-in wrote the blend
  OSType space;      // the output's colour space
};
