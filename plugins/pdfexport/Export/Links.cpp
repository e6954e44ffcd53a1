#include "pdfexport/Links.h"

#include <cstring>
#include <string>

#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Print.h"
#include "pdfexport/PageList.h"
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

namespace {

constexpr int32_t kListStart = FourCC("VPFA"), kListEnd = FourCC("VPF!"), kListName = 0x23;

struct Tracker {
  bool active = false;
  int32_t begin = 0, end = 0;
};

// One instance: a job draws one box at a time.
struct HiddenState {
  int32_t lastBox = 0, lastOffset = 0;
  Tracker list;
  bool updateForNextLine = false, createBookmark = false;
} gHidden;

int32_t Find(Handle text, int32_t from, int16_t direction, int32_t type, int32_t limit) {
  int32_t at = from;
  ad::adhidden_929(text, &at, direction, type, 0, limit);
  return at;
}

// A marker's data: the hidden content characters after it, at most `size`.
int32_t MarkerData(Handle text, int32_t marker, int32_t length, unsigned char* out, int32_t size) {
  const int32_t start = marker + 1;
  int32_t end = ad::adhidden_927(text, start, 1, 128);
  if (end <= start || end > length) return 0;
  const int32_t n = end - start < size ? end - start : size;
  return ad::adhidden_924(text, start, n, out) == 0 ? n : 0;
}

// Step 5d: the finished entry's bookmark.
void ListBookmark(Handle text, int32_t length, int32_t offset, const PDFSettingsRec& s) {
  const Tracker& t = gHidden.list;
  unsigned char data[256] = {};
  const int32_t n = MarkerData(text, t.end, length, data, 255);
  if (n < 2) return;
  const uint8_t format = data[0];
  // The page name lies within the data, the level after it when present.
  unsigned char page[256] = {0};
  page[0] = uint8_t(data[1] <= n - 2 ? data[1] : n - 2);
  std::memcpy(page + 1, data + 2, page[0]);
  const signed char level = n > page[0] + 2 ? static_cast<signed char>(data[n - 1]) : 0;
  const int16_t seq = getpageseq(0x7FFF, page);
  const int16_t target = gPageList.getExportedPage(seq);
  unsigned char copied[256] = {0};
  int32_t count = 255;
  ad::adgetsettext_859(text, t.begin, t.end + 1, copied + 1, &count);
  copied[0] = uint8_t(count);
  unsigned char title[32];
  BookmarkTitle(copied, format, page, title);
  const int32_t nameAt = Find(text, offset, 1, kListName, length);
  if (nameAt < 0) return;
  unsigned char name[33] = {0};
  const int32_t got = MarkerData(text, nameAt, length, name + 1, 32);
  name[0] = uint8_t(got);
  if (!uselistname(name, &s)) return;
  AddBookmark(name, level, title, target, gPageList.getExportedPage(gCurPage));
}

}  // namespace

int32_t hiddentext_cb(adhiddendrawrec* r) {
  if (r->ignore) return 0;
  Handle text = nullptr;
  int32_t length = 0;
  if (int32_t e = ad::adgetsettext_849(r->box, &text, nullptr, nullptr, &length)) {
    ad::aderror_637(int16_t(e));
    return e;
  }
  Tracker& list = gHidden.list;
  if (r->header.code == ADCB_HIDDENPREDRAW) {
    if (r->box != gHidden.lastBox || r->offset <= gHidden.lastOffset) {
      gHidden.lastBox = r->box;
      gHidden.lastOffset = 0;
      list = {};
    }
    if (!list.active) {
      const int32_t begin = Find(text, r->offset, 0, kListStart, gHidden.lastOffset);
      if (begin >= 0) {
        list.begin = begin;
        list.end = Find(text, begin + 1, 1, kListEnd, length);
        list.active = list.end >= 0;
        gHidden.updateForNextLine = false;
        gHidden.createBookmark = true;
      }
    }
    if (gHidden.updateForNextLine && list.active) gHidden.updateForNextLine = gHidden.createBookmark = false;
    gHidden.lastOffset = r->offset;
    return 0;
  }
  if (r->header.code != ADCB_HIDDENPOSTDRAW || !list.active) return 0;
  // The next hidden item and the end of its data: the entry is finished
  // once the drawing has passed its end marker.
  int32_t h = Find(text, r->offset, 1, 0, length);
  if (h < 0) h = length + 1;
  int32_t e = h <= length ? ad::adhidden_927(text, h + 1, 1, 128) : length + 1;
  if (e <= h) e = h + 1;
  if (!(r->offset >= list.end || (r->offset >= h && e > list.end))) {
    gHidden.updateForNextLine = true;
    return 0;
  }
  Handle copy = nullptr;
  if (getdocslug(&copy) == 0 && copy) {
    const PDFSettingsRec& s = *reinterpret_cast<const PDFSettingsRec*>(*copy);
    if ((s.flags16 & 0x20) && gHidden.createBookmark) ListBookmark(text, length, r->offset, s);
    DisposeHandle(copy);
  }
  list = {};
  gHidden.createBookmark = false;
  return 0;
}
