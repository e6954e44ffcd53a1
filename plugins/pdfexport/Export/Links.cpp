#include "pdfexport/Links.h"

#include <cstring>
#include <string>

#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/PrintStream.h"

bool uselistname(const unsigned char* name, const PDFSettingsRec* s) {
  if (!s || s->lists.count == 0) return true;
  if (!name) return false;
  // The record has room for one name, whatever its count says.
  return ad::adnumstr_1111(name, s->lists.names[0]) == 0;
}

void SetHyperlinkFrameAttributes(const PDFSettingsRec* s) {
  if (!s) return;
  const uint8_t b597 = s->output.flags2;
  if (s->flags17 & 0x40) {
    // The frame's colour as RGB, whatever its model (the host converts).
    rgbrec rgb{0, 0, 0};
    ad::adcolor_378(nullptr, s->linkColor, 0x10000, &rgb);
    postsendpdfmark(32, 2);
    switch ((b597 >> 4) & 3) {
      case 0:
        postsendpdfmark(48, 2);
        break;
      case 1:
        postsendpdfmark(49, 2);
        break;
      case 2:
        postsendpdfmark(50, 2);
        break;
      default:
        break;
    }
    if (b597 & 0x08) postsendpdfmark(51, 2);
    postsendpdfmark(33, 8);
    postsendpdfmark(26, 66);
    postsendpdfmark(32, 2);
    for (uint16_t c : {rgb.red, rgb.green, rgb.blue}) PostSendFixedNumNoCR(int32_t(int64_t(c) * 65536 / 65535), 2);
    postsendpdfmark(33, 8);
  } else {
    postsendpdfmark(s->flags16 & (0x40 | 0x10) ? 17 : 47, s->flags16 & (0x40 | 0x10) ? 2 : 8);
  }
  postsendpdfmark(42, 66);
  static const int16_t kHighlight[4] = {43, 44, 45, 46};
  postsendpdfmark(kHighlight[(b597 >> 1) & 3], 72);
}

void BookmarkTitle(const unsigned char* text, uint8_t format, const unsigned char* pageName, unsigned char* title) {
  std::string t(reinterpret_cast<const char*>(text + 1), text[0]);
  const size_t cut = size_t(pageName ? pageName[0] : 0) + 1;  // the page name and one separator
  if (format == 1 && text[0] < 255) t.erase(t.size() > cut ? t.size() - cut : 0);
  if (format == 2) t.erase(0, cut < t.size() ? cut : t.size());
  const size_t n = t.size() < 31 ? t.size() : 31;
  std::memcpy(title, t.data(), n);
  title[n] = 0;
  if (t.size() >= 32) {
    std::memcpy(title, t.data(), 32);
    truncatebm(title, 32);
  }
}

void FreeBookmarks(_bookmarkelem* e) {
  while (e) {
    FreeBookmarks(e->child);
    _bookmarkelem* next = e->next;
    DisposePtr(reinterpret_cast<Ptr>(e));
    e = next;
  }
}

namespace {

_bookmarkelem* LastSibling(_bookmarkelem* e) {
  while (e->next) e = e->next;
  return e;
}

}  // namespace

bool AddBookmark(const unsigned char* listName, signed char level, const unsigned char* title, int16_t page,
                 int16_t rootPage) {
  // The list's own root: names are zero-terminated for createbm.
  char name[33] = {};
  const size_t n = listName ? (listName[0] < 32 ? listName[0] : 32) : 0;
  if (n) std::memcpy(name, listName + 1, n);
  if (!gBookMarkListP) {
    gBookMarkListP = createbm(-1, reinterpret_cast<const unsigned char*>(name), rootPage);
    if (!gBookMarkListP) return false;
  } else if (gBookMarkListP->level == -1) {
    _bookmarkelem* last = LastSibling(gBookMarkListP);
    unsigned char p[34];
    p[0] = uint8_t(n < 31 ? n : 31);
    std::memcpy(p + 1, name, p[0]);
    if (!ad::adnumstr_1091(p, last->title)) {
      last->next = createbm(-1, reinterpret_cast<const unsigned char*>(name), rootPage);
      if (!last->next) return false;
    }
  }
  _bookmarkelem* entry = createbm(level, title, page);
  if (!entry) return false;
  _bookmarkelem* parent = nullptr;
  for (_bookmarkelem* at = gBookMarkListP;;) {
    _bookmarkelem* last = LastSibling(at);
    if (last->level >= level) {
      last->next = entry;
      if (parent) ++parent->count;
      return true;
    }
    if (!last->child) {
      last->child = entry;
      ++last->count;
      return true;
    }
    parent = last;
    at = last->child;
  }
}
