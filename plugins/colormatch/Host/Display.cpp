/*
 * Shows the wait cursor while the engine works and forwards two small requests to host functions.
 * The cursor is decoded from the resource on first need and kept in file-level state, so later
 * calls skip the resource.
 */
#include "colormatch/Display.h"

#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "colormatch/Globals.h"
#include "glue/HostFunctions.h"

namespace {
Cursor cswaitcursor{};
bool cursorsetup = false;
}  // namespace

void setenginebusy(bool busy) {
  // The flag is set only after a full decode, so a missing or short resource is looked up again on
  // the next call, and until then even a busy request takes the host call below.
  if (!cursorsetup) {
    if (Handle h = Get1Resource(FourCC("CURS"), kWaitCursor)) {
      // The decoding reads up to byte 67: 64 bytes of image and mask, then four for the hot spot.
      if (GetHandleSize(h) >= Size(sizeof cswaitcursor)) {
        // 'CURS' is stored big-endian: data, mask, then the hot spot.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
        for (int k = 0; k < 32; ++k) (k < 16 ? cswaitcursor.data[k] : cswaitcursor.mask[k - 16]) = uint16_t(b[2 * k] << 8 | b[2 * k + 1]);
        cswaitcursor.hotSpot.v = int16_t(b[64] << 8 | b[65]);
        cswaitcursor.hotSpot.h = int16_t(b[66] << 8 | b[67]);
        cursorsetup = true;
      }
      ReleaseResource(h);
    }
  }
  if (busy && cursorsetup)
    SetCursor(&cswaitcursor);
  else
    ad::adcursor_427(0);
}

int32_t getauxfolderid(Handle db) { return ad::adfiledb_700(db); }

int32_t my_reimportpic(int32_t box) {
  // A picture the host must not re-import is reported instead.
  if (ad::adpicture_1161(box, 0) == 1)
    ad::aderror_640(0);
  else
    ad::adpicture_1160(box, 0);
  return 0;
}
