// Underline drawing state and the host's hidden-text drawing calls.
#include "glue/ADRecords.h"
#include "typeextras/Markers.h"

Fixed startpx = -1;

namespace {
// 184: +24 the x at which the hidden text is drawn.
struct hpredrawrec {
  ADCallbackHeader header;
  uint8_t host8[16];
  Fixed x;
};
static_assert(offsetof(hpredrawrec, x) == 24);
}  // namespace

int32_t havail_callback(void*) { return 0; }

int32_t hpredraw_callback(void* record) {
  startpx = static_cast<hpredrawrec*>(record)->x;
  return 0;
}

int32_t hpostdraw_callback(void*) { return 0; }
int32_t hleading_callback(void*) { return 0; }

int32_t initprint_callback(void*) {
  startpx = -1;
  return 0;
}
