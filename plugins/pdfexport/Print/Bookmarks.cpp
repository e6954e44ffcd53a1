// Outline entries: the elements the bookmark walk builds and their
// pdfmarks.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "pdfexport/PostSend.h"

_bookmarkelem* createbm(signed char level, const unsigned char* title, int16_t page) {
  auto* e = reinterpret_cast<_bookmarkelem*>(NewPtrClear(sizeof(_bookmarkelem)));
  if (!e) return nullptr;
  e->level = level;
  // The host copies up to 255 characters: through a full buffer, then cut
  // to the field.
  unsigned char copy[256] = {};
  if (title) ad::adnumstr_1099(copy, reinterpret_cast<const char*>(title));
  const uint8_t n = copy[0] < sizeof e->title ? copy[0] : uint8_t(sizeof e->title - 1);
  e->title[0] = n;
  std::memcpy(e->title + 1, copy + 1, n);
  e->page = page;
  return e;
}

void postsendbm(_bookmarkelem* e, unsigned char open, unsigned char dispose) {
  // Siblings iteratively, children recursively: a long list of entries at
  // one level costs no stack.
  while (e) {
    fixedpoint where;
    ad::admemory_1028(&where, int32_t(sizeof where));
    postsendpdfmark(1, 6);
    postsendpdfmark(4, 66);
    PostSendStrAsUnicodeStr(e->title);
    if (e->count != 0) {
      postsendpdfmark(28, 67);
      postsendint(open ? e->count : -e->count);
    }
    PostSendLinkDestViewInfo(e->page, where);
    postsendpdfmark(21, 67);
    postsendint(e->page);
    postsendpdfmark(27, 66);
    postsendpdfmark(2, 8);
    if (e->child) postsendbm(e->child, 0, dispose);
    _bookmarkelem* next = e->next;
    if (dispose) DisposePtr(reinterpret_cast<Ptr>(e));
    e = next;
  }
}

void truncatebm(unsigned char* buf, int16_t size) {
  if (!buf || size < 4) return;
  buf[size - 4] = buf[size - 3] = buf[size - 2] = '.';
  buf[size - 1] = 0;
}
