#include "pdfexport/Links.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Print.h"
#include "pdfexport/HostRoutines.h"
#include "pdfexport/PageList.h"
#include "pdfexport/PrintStream.h"
#include "pdfexport/Shell.h"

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

constexpr int32_t kIndexStart = FourCC("INDD"), kIndexEnd = FourCC("IND$");

constexpr int32_t kAnchor = FourCC("HYPc"), kLinkStart = FourCC("HYPB"), kLinkEnd = FourCC("HYP\"");

// A stretch's ends, in the order met.
struct Node {
  Fixed v, h;
};

struct Tracker {
  bool active = false;
  int32_t begin = 0, end = 0;
  fixedpoint start{0, 0};  // where the element's stretch on this line began
  std::vector<Node> nodes;  // its stretches so far, two nodes a line
};

// One instance: a job draws one box at a time.
struct HiddenState {
  int32_t lastBox = 0, lastOffset = 0;
  fixedpoint startp{0, 0};
  Tracker list, anchor, link, index;
  bool updateForNextLine = false, createBookmark = false;
} gHidden;

// The nodes of one line each: their horizontal extent and the last node's.
struct LineGroup {
  Fixed lo, hi, v, last;
};
std::vector<LineGroup> LineGroups(const std::vector<Node>& nodes) {
  std::vector<LineGroup> groups;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i == 0 || nodes[i].v != nodes[i - 1].v) groups.push_back({nodes[i].h, nodes[i].h, nodes[i].v, nodes[i].h});
    LineGroup& g = groups.back();
    g.lo = std::min(g.lo, nodes[i].h);
    g.hi = std::max(g.hi, nodes[i].h);
    g.last = nodes[i].h;
  }
  return groups;
}

// The hyperlinks plug-in's words, when it published both tables.
template <class F>
F* HyperlinkWord(ADWord** table, int n) {
  return gHyperlinksFunc1Hndl && gHLReferenceFuncGrpH && table && *table ? reinterpret_cast<F*>((*table)[n]) : nullptr;
}
bool TextLinkRecord(int32_t box, int32_t at, hyperlinkrec* rec) {
  using RefAt = int32_t(int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t);
  using Record = int32_t(int32_t, int32_t, hyperlinkrec*);
  RefAt* refAt = HyperlinkWord<RefAt>(gHLReferenceFuncGrpH, 0);
  Record* record = HyperlinkWord<Record>(gHyperlinksFunc1Hndl, 2);
  int32_t ref = 0;
  return refAt && record && refAt(box, at, 0, 1, &ref, 0) == 0 && record(ad::adadbox_4501(box), ref, rec) == 0;
}
bool TextAnchorName(int32_t box, int32_t at, unsigned char* name) {
  using NameAt = int32_t(int32_t, int32_t, int32_t, int32_t, unsigned char*, int32_t);
  NameAt* nameAt = HyperlinkWord<NameAt>(gHLReferenceFuncGrpH, 2);
  return nameAt && nameAt(box, at, 0, 1, name, 0) == 0;
}

// An anchor's name as the tail of a PostScript name: white space and
// delimiters would end the name early, so they are left out (the same in
// the destination and in the links to it).
void SendAnchorName(const unsigned char* name) {
  unsigned char out[256];
  out[0] = 0;
  for (int i = 1; i <= name[0]; ++i) {
    const unsigned char c = name[i];
    if (c <= 0x20 || c == 0x7F || std::strchr("()<>[]{}/%", c)) continue;
    out[++out[0]] = c;
  }
  ad::adutility_2029(out);
}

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

// The page name of a finished list entry's end marker, its format and level.
struct ListData {
  uint8_t format = 0;
  unsigned char page[256] = {0};
  signed char level = 0;
  bool ok = false;
};
ListData ReadListData(Handle text, int32_t length, int32_t end) {
  ListData d;
  unsigned char data[256] = {};
  const int32_t n = MarkerData(text, end, length, data, 255);
  if (n < 2) return d;
  d.format = data[0];
  // The page name lies within the data, the level after it when present.
  d.page[0] = uint8_t(data[1] <= n - 2 ? data[1] : n - 2);
  std::memcpy(d.page + 1, data + 2, d.page[0]);
  d.level = n > d.page[0] + 2 ? static_cast<signed char>(data[n - 1]) : 0;
  d.ok = true;
  return d;
}

// Step 5d: the finished entry's bookmark.
void ListBookmark(Handle text, int32_t length, int32_t offset, const ListData& d, int16_t target,
                  const PDFSettingsRec& s) {
  const Tracker& t = gHidden.list;
  unsigned char copied[256] = {0};
  // The entry's visible characters, at most 255 of them.
  std::vector<unsigned char> visible(size_t(std::max(t.end + 1 - t.begin, 0)) + 1);
  const int32_t count = std::min(ad::adgetsettext_859(text, t.begin, t.end + 1 - t.begin, visible.data(), 0), 255);
  if (count > 0) std::memcpy(copied + 1, visible.data(), size_t(count));
  copied[0] = uint8_t(std::max(count, 0));
  unsigned char title[32];
  BookmarkTitle(copied, d.format, d.page, title);
  const int32_t nameAt = Find(text, offset, 1, kListName, length);
  if (nameAt < 0) return;
  unsigned char name[33] = {0};
  const int32_t got = MarkerData(text, nameAt, length, name + 1, 32);
  name[0] = uint8_t(got);
  if (!uselistname(name, &s)) return;
  AddBookmark(name, d.level, title, target, gPageList.getExportedPage(gCurPage));
}

}  // namespace


FontInfo GetFontInfoForMaxSizeText(int32_t box, Handle runs, int32_t from, int32_t to) {
  FontInfo best{0, 0, 0, 0};
  Handle text = nullptr;
  if (ad::adgetsettext_849(box, &text, nullptr, nullptr, nullptr) != 0 || !runs) return best;
  const int32_t count = int32_t(GetHandleSize(runs) / 8);
  int32_t start = 0;
  for (int32_t i = 0; i < count && start < to; ++i) {
    int32_t length = 0;
    std::memcpy(&length, *runs + 8 * i + 4, 4);
    if (start + length >= from) {
      ad::adhidden_925(text, start);
      FontInfo f{};
      GetFontInfo(&f);
      if (f.ascent > best.ascent) best = f;
    }
    start += length;
  }
  return best;
}

namespace {

// Step 5e: one link per line group of the stretch's nodes.
void WriteEntryLinks(const adhiddendrawrec& r, Tracker& t, int16_t target, const PDFSettingsRec& s) {
  Handle text = nullptr;
  ad::adgetsettext_849(r.box, &text, nullptr, nullptr, nullptr);
  int32_t count = 0;
  Handle runs = nullptr;
  ad::adgetsettext_4737(text, &count, &runs);
  Handle lines = nullptr;
  int32_t box = r.box, first = 0;
  uint8_t area[16] = {};
  ad::adgetsettext_4326(&box, &first, 0, area, &lines);
  const int32_t lineCount = lines ? int32_t(GetHandleSize(lines) / 64) : 0;
  auto lineStart = [&](int32_t i) {
    int32_t v = 0;
    if (lines && i >= 0 && i < lineCount) std::memcpy(&v, *lines + 64 * i, 4);
    return v;
  };
  const std::vector<LineGroup> groups = LineGroups(t.nodes);
  int32_t line = r.line - int32_t(groups.size()) + 1;  // the first line of the stretch
  for (const LineGroup& g : groups) {
    const int32_t from = t.begin > lineStart(line) ? t.begin : lineStart(line);
    int32_t to = t.end;
    if (line + 1 < lineCount && to > lineStart(line + 1) - 1) to = lineStart(line + 1) - 1;
    const FontInfo m = GetFontInfoForMaxSizeText(r.box, runs, from, to);
    postsendpdfmark(1, 6);
    postsendpdfmark(13, 66);
    postsendpdfmark(14, 66);
    postsendpdfmark(15, 66);
    postsendrect(g.lo, g.v + (Fixed(m.descent) << 16), g.hi, g.v - (Fixed(m.ascent) << 16));
    postsendpdfmark(16, 67);
    SetHyperlinkFrameAttributes(&s);
    PostSendLinkDestViewInfo(target, fixedpoint{0, 0});
    postsendpdfmark(21, 67);
    postsendint(target);
    postsendpdfmark(12, 66);
    postsendpdfmark(2, 8);
    ++line;
  }
  t.nodes.clear();
}

// Step 5f: a named destination at each line of the anchor, on the
// current page.
void WriteAnchor(Tracker& t, const unsigned char* name) {
  int16_t page = 0;
  adget_curpage(&page);
  FontInfo f{};
  GetFontInfo(&f);
  static const unsigned char kHash[] = {2, '/', '#'};
  for (const LineGroup& g : LineGroups(t.nodes)) {
    postsendpdfmark(1, 6);
    postsendpdfmark(36, 66);
    ad::adutility_2029(kHash);
    SendAnchorName(name);
    PostSendLinkDestViewInfo(page, fixedpoint{g.v - (Fixed(f.ascent) << 16), g.lo});
    postsendpdfmark(37, 66);
    postsendpdfmark(2, 8);
  }
  t.nodes.clear();
}

}  // namespace

// The destination of a link record: a named destination, a page of the
// export (its page entry only when the page is exported) or an address.
void SendLinkTarget(const hyperlinkrec& rec) {
  unsigned char data[256];
  data[0] = uint8_t(std::min<int>(rec.data[0], 255));
  std::memcpy(data + 1, rec.data + 1, data[0]);
  switch (rec.kind) {
    case 3: {
      postsendpdfmark(36, 70);
      postsendpdfmark(38, 0);
      SendAnchorName(data);
      break;
    }
    case 4: {
      int16_t seq = 0;
      std::memcpy(&seq, rec.data, 2);
      const int16_t n = gPageList.getExportedPage(seq);
      PostSendLinkDestViewInfo(n, fixedpoint{0, 0});
      if (gPageList.IsDestinationInPageRange(n)) {
        postsendpdfmark(21, 70);
        postsendint(n);
      }
      break;
    }
    default: {
      postsendpdfmark(18, 70);
      postsendpdfmark(34, 66);
      postsendpdfmark(35, 66);
      postsendpdfmark(39, 0);
      // The address inside a string literal: its parentheses and
      // backslashes escaped so that it stays one string.
      unsigned char literal[256];
      makepsstr(data, literal, 0);
      ad::adutility_2029(literal);
      postsendpdfmark(40, 8);
      break;
    }
  }
}

// A link annotation over a rectangle to a link record's destination, framed
// as the settings ask.
static void SendLinkAnnotation(Fixed left, Fixed top, Fixed right, Fixed bottom, const hyperlinkrec& rec,
                               const PDFSettingsRec& s) {
  postsendpdfmark(1, 6);
  postsendpdfmark(15, 66);
  postsendrect(left, top, right, bottom);
  SendLinkTarget(rec);
  postsendpdfmark(16, 70);
  SetHyperlinkFrameAttributes(&s);
  postsendpdfmark(13, 66);
  postsendpdfmark(14, 66);
  postsendpdfmark(12, 66);
  postsendpdfmark(2, 8);
}

namespace {

// Step 5g: a link annotation over each line of the hyperlink's text,
// kept within the page and its bleed.
void WriteTextLink(const adhiddendrawrec& r, Handle text, Tracker& t, const hyperlinkrec& rec,
                   const PDFSettingsRec& s) {
  Fixed size = 0;
  ad::adgetsettext_856(text, 3, t.begin, &size);
  const Fixed d = size / 10;
  const bool rotated = ad::adinfo_4644(r.box) != 0;
  Fixed origin[4] = {0, 0, 0, 0};  // y0, x0
  if (rotated) ad::adbox_234(r.box, origin, 0, 2);
  int16_t page = 0;
  adget_curpage(&page);
  Rect pr{};
  getpagerect(page, &pr);
  // Bleed on the top, left, bottom and right by the bleed kind.
  Fixed bleed[4] = {0, 0, 0, 0};
  const int kind = ((s.output.flags1 & 0x01) << 1) | (s.output.flags2 >> 7);
  if (kind == 1)
    for (Fixed& b : bleed) b = s.output.bleed;
  if (kind == 2)
    for (int i = 0; i < 4; ++i) bleed[i] = s.output.bleedEdges[i];
  const Fixed width = Fixed(pr.right - pr.left) << 16, height = Fixed(pr.bottom - pr.top) << 16;
  auto clampH = [&](Fixed x) { return std::clamp(x, -bleed[1], width + bleed[3]); };
  auto clampV = [&](Fixed y) { return std::clamp(y, -bleed[0], height + bleed[2]); };
  for (const LineGroup& g : LineGroups(t.nodes)) {
    Fixed rect[4];
    if (!rotated) {
      rect[0] = g.lo - d, rect[1] = g.v - size + d, rect[2] = g.hi + d, rect[3] = g.v + d;
    } else {
      rect[0] = origin[1] + g.lo + d, rect[1] = origin[0] + g.v - 3 * d;
      rect[2] = origin[1] + g.last + 4 * d, rect[3] = origin[0] + g.v + size - d;
    }
    SendLinkAnnotation(clampH(rect[0]), clampV(rect[1]), clampH(rect[2]), clampV(rect[3]), rec, s);
  }
  t.nodes.clear();
}

// Starts the tracker at its start marker before `offset` (down to
// `limit`), if any.
void Begin(Tracker& t, Handle text, int32_t length, int32_t offset, int32_t startType, int32_t endType,
           int32_t limit) {
  const int32_t begin = Find(text, offset, 0, startType, limit);
  if (begin < 0) return;
  const int32_t end = Find(text, begin + 1, 1, endType, length);
  if (end < 0) return;
  t = {true, begin, end, gHidden.startp, {}};
}

// Where a line's text ends for an element that goes on in the next line:
// after its last visible character other than spaces and controls; -1
// when the line is the last but one or the host has no next line. The
// stepping stays within the line's text.
int32_t LineEndStop(const adhiddendrawrec& r, Handle text) {
  Handle lines = nullptr;
  int32_t box = r.box, first = 0;
  uint8_t area[16] = {};
  if (ad::adgetsettext_4326(&box, &first, 0, area, &lines) != 0 || !lines) return -1;
  const int32_t count = int32_t(GetHandleSize(lines) / 64);
  if (r.line < 0 || r.line + 1 >= count - 1) return -1;
  int32_t start = 0, next = 0;
  std::memcpy(&start, *lines + 64 * r.line, 4);
  std::memcpy(&next, *lines + 64 * (r.line + 1), 4);
  start += first, next += first;
  int32_t at = ad::adhidden_930(text, next, nullptr, nullptr);
  if (at < 0 || at == r.offset) return -1;
  for (;;) {
    const int16_t c = ad::adhidden_925(text, at);
    const bool skipped = c >= 0 && (c < 0x15 || c == 0x20 || c == 0xCA || c == 0x1E);
    if (!skipped || at <= start) break;
    const int32_t before = ad::adhidden_930(text, at, nullptr, nullptr);
    if (before < start || before >= at) break;
    at = before;
  }
  return at + 1;
}

void LineStart(const adhiddendrawrec& r, Handle text, int32_t length) {
  HiddenState& g = gHidden;
  bool first = false;
  if (r.box != g.lastBox || r.offset <= g.lastOffset) {
    g.lastBox = r.box;
    g.lastOffset = 0;
    g.list = g.anchor = g.link = g.index = {};
    first = true;
  }
  // The markers at the previous start were seen then: an element finished
  // since must not start again from them.
  const int32_t limit = first ? 0 : g.lastOffset + 1;
  if (!g.list.active) {
    Begin(g.list, text, length, r.offset, kListStart, kListEnd, limit);
    if (g.list.active) {
      g.updateForNextLine = false;
      g.createBookmark = true;
    }
  }
  if (g.updateForNextLine && g.list.active) {
    g.list.start = g.startp;
    g.updateForNextLine = false;
  }
  // Anchors and hyperlinks are looked for in the last 512 characters only.
  const int32_t near = std::max(limit, r.offset - 512);
  if (!g.anchor.active) {
    const int32_t at = Find(text, r.offset, 0, kAnchor, near);
    if (at >= 0) g.anchor = {true, at, at, g.startp, {}};
  }
  if (!g.link.active) {
    Begin(g.link, text, length, r.offset, kLinkStart, kLinkEnd, near);
    if (g.link.active) g.updateForNextLine = false;
  }
  if (g.updateForNextLine && g.link.active) {
    g.link.start = g.startp;
    g.updateForNextLine = false;
  }
  if (!g.index.active) Begin(g.index, text, length, r.offset, kIndexStart, kIndexEnd, limit);
  else g.index.start = g.startp;
  g.lastOffset = r.offset;
}

}  // namespace

int32_t hiddentext_cb(adhiddendrawrec* r) {
  if (r->ignore) return 0;
  Handle text = nullptr;
  int32_t length = 0;
  HiddenState& g = gHidden;
  if (int32_t e = ad::adgetsettext_849(r->box, &text, nullptr, nullptr, &length)) {
    ad::aderror_637(int16_t(e));
    for (Tracker* t : {&g.list, &g.anchor, &g.link, &g.index}) t->nodes.clear();
    return e;
  }
  if (r->header.code == ADCB_HIDDENPREDRAW) {
    g.startp = fixedpoint{r->v, r->h};
    LineStart(*r, text, length);
    return 0;
  }
  if (r->header.code != ADCB_HIDDENPOSTDRAW) return 0;
  // The next hidden item and the end of its data: an element is finished
  // once the drawing has passed its end marker.
  int32_t h = Find(text, r->offset, 1, 0, length);
  if (h < 0) h = length + 1;
  int32_t e = h <= length ? ad::adhidden_927(text, h + 1, 1, 128) : length + 1;
  if (e <= h) e = h + 1;
  // An anchor behind the last drawn character of the text belongs to the
  // last line.
  if (!g.anchor.active && e >= length && h <= length) {
    const int32_t at = Find(text, h, 1, kAnchor, length);
    if (at >= 0) g.anchor = {true, at, at, g.startp, {}};
  }
  if (!g.list.active && !g.anchor.active && !g.link.active && !g.index.active) return 0;
  const int32_t stop = g.list.active || g.link.active ? LineEndStop(*r, text) : -1;
  auto finished = [&](const Tracker& t) { return t.active && (r->offset >= t.end || (r->offset >= h && e > t.end)); };
  Handle copy = nullptr;
  if (getdocslug(&copy) != 0 || !copy) return 0;
  const PDFSettingsRec& s = *reinterpret_cast<const PDFSettingsRec*>(*copy);
  const fixedpoint pen{r->v, r->h};
  for (Tracker* t : {&g.anchor, &g.list, &g.link, &g.index}) {
    if (!t->active) continue;
    const bool isList = t == &g.list, isIndex = t == &g.index;
    const bool linked = isList ? (s.flags16 & 0x40) : isIndex ? (s.flags16 & 0x10) : (s.flags16 & 0x04);
    if (linked) {
      t->nodes.push_back({t->start.v, t->start.h});
      t->nodes.push_back({pen.v, pen.h});
    }
    // An anchor is a point: it ends on the line it is met. A list entry
    // or hyperlink that goes on is written line by line, when the line's
    // text has been drawn to its end.
    const bool done = t == &g.anchor || finished(*t);
    const bool goesOn = isList || t == &g.link;
    if (!done && goesOn) g.updateForNextLine = true;
    if (!done && !(goesOn && r->offset == stop)) continue;
    if (t == &g.anchor) {
      unsigned char name[256] = {0};
      if (linked && TextAnchorName(r->box, t->begin, name)) WriteAnchor(*t, name);
    } else if (t == &g.link) {
      hyperlinkrec rec{};
      if (linked && TextLinkRecord(r->box, t->begin, &rec)) WriteTextLink(*r, text, *t, rec, s);
    } else if (isList) {
      ListData d = ReadListData(text, length, t->end);
      const int16_t target = d.ok ? gPageList.getExportedPage(getpageseq(0x7FFF, d.page)) : 0;
      if (d.ok && (s.flags16 & 0x20) && g.createBookmark) ListBookmark(text, length, r->offset, d, target, s);
      g.createBookmark = false;
      if (linked && d.ok) WriteEntryLinks(*r, *t, target, s);
    } else {
      unsigned char data[2] = {0, 0};
      int16_t target = 0;
      if (MarkerData(text, t->end, length, data, 2) == 2) target = gPageList.getExportedPage(int16_t((data[0] << 8) | data[1]));
      if (linked) WriteEntryLinks(*r, *t, target, s);
    }
    if (done) *t = {};
  }
  DisposeHandle(copy);
  return 0;
}

namespace {

// A turn by `degrees` counter-clockwise on the page about (cy, cx), in the
// page's top-down coordinates.
struct Turn {
  double c, s, cy, cx;
  void apply(double v, double h, double& ov, double& oh) const {
    const double x = h - cx, y = v - cy;
    oh = cx + x * c + y * s;
    ov = cy - x * s + y * c;
  }
};

Turn MakeTurn(double degrees, double cy, double cx) {
  // Whole quarter turns exactly: the bounds of a turned line stay degenerate.
  const double q = degrees / 90.0;
  if (q == std::floor(q)) {
    static const double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    const int k = int(((int64_t(q) % 4) + 4) % 4);
    return {kCos[k], kSin[k], cy, cx};
  }
  const double a = degrees * M_PI / 180.0;
  return {std::cos(a), std::sin(a), cy, cx};
}

struct Bounds {
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};  // (v, h)
  void add(double v, double h) {
    lo[0] = std::min(lo[0], v), hi[0] = std::max(hi[0], v);
    lo[1] = std::min(lo[1], h), hi[1] = std::max(hi[1], h);
  }
  bool empty() const { return lo[0] > hi[0]; }
};

// Where one coordinate of a cubic Bezier curve turns back, for t in (0, 1).
void CurveExtremes(const double p[4], std::vector<double>& ts) {
  const double a = p[1] - p[0], b = p[2] - p[1], c = p[3] - p[2];
  const double qa = a - 2 * b + c, qb = 2 * (b - a), qc = a;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) ts.push_back(t);
  };
  if (std::fabs(qa) < 1e-12) {
    if (std::fabs(qb) > 1e-12) keep(-qc / qb);
    return;
  }
  const double d = qb * qb - 4 * qa * qc;
  if (d < 0) return;
  const double r = std::sqrt(d);
  keep((-qb + r) / (2 * qa));
  keep((-qb - r) / (2 * qa));
}

// The bounds of a shape path (adshape 1671's form) turned as `turn` says:
// a curve by the extremes of the turned curve itself, not by its control
// points, so that a turned oval's link fits the oval.
Bounds TurnedPathBounds(Handle shape, const Turn& turn) {
  Bounds out;
  if (!shape || !*shape) return out;
  ForEachShapeSubpath(reinterpret_cast<const uint8_t*>(*shape), GetHandleSize(shape), [&](bool bezier, int32_t count,
                                                                                          const uint8_t* points) {
    std::vector<double> v(size_t(std::max(count, 0))), h(v.size());
    for (int32_t k = 0; k < count; ++k) {
      Fixed p[2];
      std::memcpy(p, points + 8 * k, sizeof p);
      turn.apply(double(p[0]) / 65536.0, double(p[1]) / 65536.0, v[size_t(k)], h[size_t(k)]);
    }
    if (!bezier) {
      for (size_t k = 0; k < v.size(); ++k) out.add(v[k], h[k]);
      return;
    }
    // Anchors at 1, 4, 7, ...; the curve from anchor 3k + 1 runs through
    // controls 3k + 2 and 3k + 3 to anchor 3k + 4.
    const int32_t n = count / 3 - 1;
    if (count >= 2) out.add(v[1], h[1]);
    for (int32_t k = 0; k < n && 4 + 3 * k < count; ++k) {
      const size_t j = size_t(1 + 3 * k);
      const double pv[4] = {v[j], v[j + 1], v[j + 2], v[j + 3]}, ph[4] = {h[j], h[j + 1], h[j + 2], h[j + 3]};
      out.add(pv[3], ph[3]);
      std::vector<double> ts;
      CurveExtremes(pv, ts);
      CurveExtremes(ph, ts);
      for (double t : ts) {
        const double u = 1 - t, w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        out.add(w0 * pv[0] + w1 * pv[1] + w2 * pv[2] + w3 * pv[3], w0 * ph[0] + w1 * ph[1] + w2 * ph[2] + w3 * ph[3]);
      }
    }
  });
  return out;
}

// A rectangle turned through the geometry group's transform: the bounds of
// its turned corners.
bool TurnedRectBounds(const Fixed b[4], const Turn& turn, Fixed out[4]) {
  auto fixed = [](double v) { return Fixed(std::lround(v * 65536.0)); };
  // x' = a x + c y + tx, y' = b x + d y + ty, turning about the centre.
  const double cy = turn.cy, cx = turn.cx;
  const xform m{4, fixed(turn.c), fixed(-turn.s), fixed(turn.s), fixed(turn.c),
                fixed(cx - (turn.c * cx + turn.s * cy)), fixed(cy - (-turn.s * cx + turn.c * cy))};
  Handle poly = ad::adgeometry_796(b[0], b[1], b[2], b[3], &m);
  if (!poly) return false;
  const bool whole = GetHandleSize(poly) >= 18;
  if (whole) std::memcpy(out, *poly + 2, 4 * sizeof(Fixed));
  DisposeHandle(poly);
  return whole;
}

}  // namespace

int32_t drawbox_cb(addrawboxrec* r) {
  if (!r || r->stage != 2) return 0;
  Handle copy = nullptr;
  if (getdocslug(&copy) != 0 || !copy) return 0;
  const PDFSettingsRec s = *reinterpret_cast<const PDFSettingsRec*>(*copy);
  DisposeHandle(copy);
  Fixed angle = 0, lineWidth = 0;
  uint8_t shape = 0;
  int32_t shapeValue = 0;
  if (auto* rec = static_cast<adpictboxrec*>(ad::adadbox_4640(0, r->box, 0))) {
    angle = rec->angle;
    shape = rec->shapeKind;
    shapeValue = rec->shapeValue;
    lineWidth = rec->lineWidth;
    ad::adadbox_4641(rec, 1);
  }
  using BoxRef = int32_t(int32_t, int32_t*);
  using BoxName = int32_t(int32_t, unsigned char*);
  using Record = int32_t(int32_t, int32_t, hyperlinkrec*);
  BoxRef* refOf = HyperlinkWord<BoxRef>(gHLReferenceFuncGrpH, 5);
  BoxName* nameOf = HyperlinkWord<BoxName>(gHLReferenceFuncGrpH, 7);
  Record* record = HyperlinkWord<Record>(gHyperlinksFunc1Hndl, 2);
  if (!refOf || !nameOf || !record) return 0;
  hyperlinkrec link{};
  int32_t ref = 0;
  const bool linked = refOf(r->box, &ref) == 0 && record(ad::adadbox_4501(r->box), ref, &link) == 0;
  unsigned char name[256] = {0};
  const int32_t asked = nameOf(r->box, name);
  if (!linked && asked != 0) return asked;
  // The box's bounds on its page (the host's are the spread's).
  int16_t page = 0;
  adget_curpage(&page);
  Rect pr{};
  getpagerect(page, &pr);
  Fixed b[4] = {0, 0, 0, 0};  // top, left, bottom, right
  ad::adbox_234(r->box, b, 0, 0);
  b[0] -= Fixed(pr.top) << 16, b[2] -= Fixed(pr.top) << 16;
  b[1] -= Fixed(pr.left) << 16, b[3] -= Fixed(pr.left) << 16;
  const Fixed top = b[0], left = b[1];  // the anchor's place: the box's own corner
  if (asked == 0) {
    static const unsigned char kHash[] = {2, '/', '#'};
    postsendpdfmark(1, 6);
    postsendpdfmark(36, 66);
    ad::adutility_2029(kHash);
    SendAnchorName(name);
    PostSendLinkDestViewInfo(page, fixedpoint{top, left});
    postsendpdfmark(37, 66);
    postsendpdfmark(2, 8);
  }
  if (!linked || !(s.flags16 & 0x04)) return 0;
  const bool shaped = shape == 3 || shape == 4 || shape == 10 || shape == 11;
  const double degrees = std::fmod(double(angle) / 65536.0, 360.0);
  const bool turned = degrees != 0 && std::fabs(degrees) != 180;
  const Fixed frame[4] = {b[0], b[1], b[2], b[3]};
  // Diagonal lines and ovals cover the bounds of their shape.
  if (shaped) {
    Fixed bounds[4];
    if (ad::adshape_1613(r->box, bounds) == 0) {
      for (int k = 0; k < 4; ++k) b[k] = bounds[k] - (Fixed(k % 2 ? pr.left : pr.top) << 16);
    }
  }
  // A box turned by other than a half turn: about its frame's centre, a
  // shape by the bounds of the turned shape itself, anything else by its
  // turned corners.
  if (turned) {
    const Turn turn = MakeTurn(degrees, (double(frame[0]) + frame[2]) / 2 / 65536.0,
                               (double(frame[1]) + frame[3]) / 2 / 65536.0);
    Bounds path;
    if (shaped) {
      Handle outline = ad::adshape_1671(r->box, shapeValue, 1, 0, 0);
      path = TurnedPathBounds(outline, turn);
      if (outline) ad::adshape_1645(&outline);
    }
    if (!path.empty()) {
      b[0] = Fixed(std::lround(path.lo[0] * 65536.0)), b[2] = Fixed(std::lround(path.hi[0] * 65536.0));
      b[1] = Fixed(std::lround(path.lo[1] * 65536.0)), b[3] = Fixed(std::lround(path.hi[1] * 65536.0));
    } else {
      Fixed out[4];
      if (TurnedRectBounds(b, turn, out)) std::memcpy(b, out, sizeof out);
    }
  }
  // A line covers its stroke: half its width on each side, across its run.
  // Along an axis that widens only the zero-width direction; a slanted
  // line's bounds grow by the part of the half width that lies along each
  // axis.
  if (shape >= 1 && shape <= 4 && lineWidth > 0) {
    const double dv = double(b[2] - b[0]), dh = double(b[3] - b[1]), run = std::hypot(dv, dh);
    const double half = double(lineWidth) / 2;
    const double wh = run > 0 ? half * dv / run : half, wv = run > 0 ? half * dh / run : half;
    b[0] -= Fixed(std::lround(wv)), b[2] += Fixed(std::lround(wv));
    b[1] -= Fixed(std::lround(wh)), b[3] += Fixed(std::lround(wh));
  }
  SendLinkAnnotation(b[1], b[0], b[3], b[2], link, s);
  return 0;
}
