// The import steps. The interpreters of the document's codes are not part
// of the filter yet, so every document is refused at its start step: the
// host shows its own message for 69 and no text is imported.
#include "wpfilter/Shell.h"

int32_t inittextread_callback(adreadrec* r) {
  r->count = 0;
  return fserr = kWpCantRead;
}

int32_t readstuff_callback(adreadrec* r) {
  r->count = 0;
  return fserr = kWpCantRead;
}

int32_t deinittextread_callback(adreadrec* r) {
  r->count = 0;
  return 0;
}
