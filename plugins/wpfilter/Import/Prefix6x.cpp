// The 6.x document prefix: the block reader, function lengths, the font
// descriptors and the initial font, and the notes' positions.
#include <algorithm>
#include <cstring>
#include <list>
#include <set>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"
#include "wpfilter/Styles.h"

uint16_t init_font_pid = 0xFFFF;
int16_t init_font_size = 0;

namespace {
std::vector<WpFontInfo> finfo;
std::vector<uint8_t> fontknown;
std::vector<int16_t> styleids;
std::list<uint16_t> notes;
// Every note packet met in this import: each is read once, so that a note
// whose text refers to itself (or notes referring to each other) cannot
// send the import round for ever.
std::set<uint16_t> notesMet;

uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }


bool Find(const unsigned char* name, int16_t* font, Handle list) {
  unsigned char copy[256];
  std::memcpy(copy, name, size_t(name[0]) + 1);
  return ad::adfont_775(font, copy, 1, list) != 0;
}

}  // namespace

// Reads exactly n bytes at `at`; fserr keeps a file error.
bool WpReadAt(int32_t at, void* out, int32_t n) {
  OSErr e = SetFPos(gfnum, fsFromStart, at);
  int32_t got = n;
  if (!e) e = FSRead(gfnum, &got, out);
  if (e && e != eofErr) fserr = e;
  return !e && got == n;
}

// A font's host number: the name, then up to three shorter forms (its last
// word dropped each time), else a missing font.
int16_t WpFontFor(const unsigned char* name) {
  unsigned char tried[256];
  std::memcpy(tried, name, size_t(name[0]) + 1);
  int16_t font = 0;
  for (int lookups = 0; lookups < 4; ++lookups) {
    if (Find(tried, &font, nullptr)) return font;
    int space = tried[0];
    while (space > 0 && tried[space] != ' ') --space;
    if (space <= 0) break;
    tried[0] = uint8_t(space - 1);
  }
  Handle list = nullptr;
  ad::adfont_771(&list);
  int16_t added = 0;
  addmissingfont(&added, name, list);
  if (!list || !Find(name, &font, list)) font = added;
  return font;
}

namespace {

bool ReadFont(uint16_t i, const WpIndexEntry& e) {
  constexpr uint32_t kMost = 24 + 2 * 255;
  uint32_t n = e.datasize < kMost ? e.datasize : kMost;
  uint8_t packet[kMost];
  if (n < 24) return true;  // no name: left as font 0, not known
  if (!WpReadAt(int32_t(e.dataoffset), packet, int32_t(n))) return false;
  uint32_t chars = LE16(packet + 22) / 2;
  unsigned char name[256] = {0};
  for (uint32_t k = 0; k < chars && k < 255 && 24 + 2 * k + 1 < n; ++k) {
    const uint8_t* c = packet + 24 + 2 * k;
    if (!c[0] && !c[1]) break;
    name[++name[0]] = c[0];
  }
  finfo[i] = {WpFontFor(name), 0};
  fontknown[i] = 1;
  return true;
}

bool ReadInitialFont(const WpIndexEntry& e) {
  if (e.datasize < 6) return false;
  uint8_t head[6];
  // The whole packet must be there; only its first six bytes are used.
  int32_t length = 0;
  if (GetEOF(gfnum, &length) || uint64_t(e.dataoffset) + e.datasize > uint64_t(length)) return false;
  if (!WpReadAt(int32_t(e.dataoffset), head, 6)) return false;
  init_font_pid = LE16(head + 2);
  init_font_size = int16_t(LE16(head + 4));
  return true;
}
uint8_t pstyle = 0;

void Forget(Handle h) {
  if (!h) return;
  WpForgetTabs6x(h);
  DisposeHandle(h);
}

// The style's name: the first byte of each 16-bit character from +34 up to
// a zero character or the end of the head, at most 63 characters.
void StyleName(const uint8_t* head, unsigned char* name) {
  name[0] = 0;
  for (int at = 34; at + 1 < 60 && name[0] < 63; at += 2) {
    if (!head[at] && !head[at + 1]) break;
    name[++name[0]] = head[at];
  }
}

void SetName(stylehead& h, const unsigned char* name) {
  std::memset(h.name, 0, sizeof h.name);
  std::memcpy(h.name, name + 1, name[0] < 63 ? name[0] : 63);
}

// One style packet (number i). False when its head cannot be read.
bool ImportStyle(uint16_t i, const WpIndexEntry& e) {
  uint8_t head[60];
  docpos = int32_t(e.dataoffset);
  if (!WpReadAt(docpos, head, 60)) return false;
  uint32_t first = LE32(head + 12), second = LE32(head + 16);
  if (!first || (head[29] & 2) || !newpstylehndl || !newtstylehndl) return true;
  docpos = int32_t(e.dataoffset + LE32(head + 8));
  size = int32_t(first & 0x7FFFFFFF);
  pstyle = head[28] == 3;
  HLock(newpstylehndl);
  HLock(newtstylehndl);
  auto* ps = reinterpret_cast<parastylerec*>(*newpstylehndl);
  auto* ts = reinterpret_cast<txtstylerec*>(*newtstylehndl);
  ps->tabs = {};
  parastylerec p0{};
  txtstylerec t0{};
  bool haveP = getstylebyindex2(0, &p0, true), haveT = getstylebyindex2(0, &t0, false);
  if (haveP && p0.tabs.tabs) DisposeHandle(p0.tabs.tabs);
  if (pstyle) {
    if (haveP) ps->paragraph = p0.paragraph;
    if (haveT) ps->attributes = t0.attributes;
  } else if (haveT) {
    ts->attributes = t0.attributes;
  }
  txtattrib* t = pstyle ? &ps->attributes : &ts->attributes;
  Handle before = tabs;
  impstyle60(&ps->paragraph, t);
  if (second) {
    size = int32_t(second & 0x7FFFFFFF);
    impstyle60(&ps->paragraph, t);
  }
  Handle own = nullptr;
  if (tabs != before) {
    // The style's own tab list goes with it; the text starts without it.
    own = tabs;
    tabs = before;
    if (pstyle) {
      ps->tabs.count = uint16_t(GetHandleSize(own) / Size(sizeof(tabentry)));
      ps->tabs.tabs = own;
    }
  }
  HUnlock(newpstylehndl);
  HUnlock(newtstylehndl);
  unsigned char name[256];
  StyleName(head, name);
  Handle tmpl = pstyle ? newpstylehndl : newtstylehndl;
  stylehead& h = *reinterpret_cast<stylehead*>(*tmpl);
  SetName(h, name);
  union {
    parastylerec p;
    txtstylerec t;
  } existing{};
  int16_t index = 0;
  bool add = true;
  if (getstylebyname2(name, &existing, &index, pstyle)) {
    if (pstyle && existing.p.tabs.tabs) DisposeHandle(existing.p.tabs.tabs);
    add = !samestyles(*tmpl, &existing, pstyle) && wantdupstyle(*tmpl, &existing, pstyle);
    if (add) {
      renamedupstyle(name, pstyle);
      SetName(*reinterpret_cast<stylehead*>(*tmpl), name);
    } else {
      styleids[i] = index;
    }
  }
  if (add) {
    stylehead& nh = *reinterpret_cast<stylehead*>(*tmpl);
    if (pstyle) {
      reinterpret_cast<parastylerec*>(*tmpl)->charstyle = -2;
      nh.hostflags &= uint8_t(~0x04);
    } else {
      nh.hostflags |= 0x04;
    }
    int16_t position = 0;
    if (ad::adstyle_1840(&position, tmpl, pstyle)) styleids[i] = position;
  }
  if (pstyle) ps = reinterpret_cast<parastylerec*>(*newpstylehndl), ps->tabs = {};
  Forget(own);
  return true;
}
}  // namespace

void impstyle60(paraattrib* p, txtattrib* t) {
  int32_t count = 0;
  int16_t index = 0;
  uint8_t eof = 0, eob = 1;
  for (;;) {
    if (eob) {
      // A read error ends the list.
      if (read_file(&count, &index, &eof, &eob) || count == 0) return;
    }
    while (index < count && buff[index] < 0x80) ++index;
    if (index >= count) {
      eob = 1;
      if (eof) return;
      continue;
    }
    int32_t avail = count - index;
    int32_t len = fnctlen6x(buff + index, avail);
    uint8_t b = buff[index];
    if (b == 0xFF || (b >= 0xD0 && b < 0xF0 && avail >= 4 && len < 4)) {
      ++index;
      continue;
    }
    if (len == 0 || len > avail) {
      if (index == 0 || eof) return;  // never fits: the list ends
      docpos -= avail;
      if (size >= 0) size += avail;
      eob = 1;
      continue;
    }
    process_style_fun(index, len, p, t);
    index = int16_t(index + len);
  }
}

int16_t read_file(int32_t* count, int16_t* index, uint8_t* eof, uint8_t* eob) {
  *index = 0;
  if (size == 0) {
    *eof = 1;
    *count = 0;
    return 0;
  }
  int32_t n = size == -1 || size >= kWpBlock ? kWpBlock : size;
  OSErr e = SetFPos(gfnum, fsFromStart, docpos);
  if (e == eofErr) {
    *eof = 1;
    *count = 0;
    return 0;
  }
  if (e) return e;
  e = FSRead(gfnum, &n, buff);
  if (e == eofErr) *eof = 1;
  else if (e) return e;
  *count = n;
  int32_t at = 0;
  GetFPos(gfnum, &at);
  docpos = at;
  *eob = 0;
  if (size > 0) size = size > n ? size - n : 0;
  return 0;
}

bool WpRefit(int32_t whole, int16_t* index, int32_t count, uint8_t* eof, uint8_t* eob) {
  const int32_t rest = count - *index;
  if (whole > kWpBlock) {
    const int32_t beyond = whole - rest;
    docpos += beyond;
    if (size > 0) size = size > beyond ? size - beyond : 0;
    *eob = 1;
    return true;
  }
  if (*index == 0 || *eof) {
    size = 0;
    *eof = 1;
    *index = int16_t(count);
    return false;
  }
  docpos -= rest;
  if (size >= 0) size += rest;
  *eob = 1;
  return true;
}

int16_t fnctlen6x(const uint8_t* p, int32_t available) {
  static const int16_t kFixed[16] = {4, 5, 3, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 8, 8, 0};
  if (available <= 0) return 0;
  uint8_t b = p[0];
  if (b < 0x80) return 0;
  if (b < 0xD0) return 1;
  // Longer than any block: the most an int16 holds says as much.
  if (b < 0xF0) return available >= 4 ? int16_t(std::min<uint16_t>(LE16(p + 2), 0x7FFF)) : 0;
  return kFixed[b & 15];
}

uint8_t parse_prefix_60(bool withstyles) {
  uint16_t n = WpIndexCount();
  if (!n) return 0;
  finfo.assign(n, WpFontInfo{0, 0});
  fontknown.assign(n, 0);
  styleids.assign(n, 0);
  init_font_pid = 0xFFFF;
  init_font_size = 0;
  for (uint16_t i = 1; i < n; ++i) {
    WpIndexEntry e = WpIndex(i);
    if (e.type == 0x55 && !ReadFont(i, e)) return 0;
  }
  for (uint16_t i = 1; i < n; ++i) {
    WpIndexEntry e = WpIndex(i);
    if (e.type == 0x25 && !ReadInitialFont(e)) return 0;
    if (e.type == 0x30 && withstyles && !ImportStyle(i, e)) return 0;
  }
  if (withstyles) {
    // Nothing needs the templates after the prefix.
    if (newpstylehndl) DisposeHandle(newpstylehndl);
    if (newtstylehndl) DisposeHandle(newtstylehndl);
    newpstylehndl = newtstylehndl = nullptr;
    ad::admenu_1032(-1);
  }
  return 1;
}

WpFontInfo WpFont6x(uint16_t packet, bool* known) {
  *known = packet < fontknown.size() && fontknown[packet];
  return *known ? finfo[packet] : WpFontInfo{0, 0};
}

int16_t WpStyleId6x(uint16_t packet) { return packet < styleids.size() ? styleids[packet] : 0; }

bool WpAddNote6x(uint16_t packet) {
  if (!notesMet.insert(packet).second) return false;
  notes.push_back(packet);
  return true;
}

bool WpNotePending6x() { return !notes.empty(); }

void setnotepos() {
  if (notes.empty()) return;
  uint16_t packet = notes.front();
  notes.pop_front();
  WpIndexEntry e = WpIndex(packet);
  uint8_t head[12];
  // A note that cannot be found reads as empty.
  size = 0;
  WpRestartText6x();
  if (!e.dataoffset || !WpReadAt(int32_t(e.dataoffset), head, 12)) return;
  docpos = int32_t(e.dataoffset + LE32(head + 4));
  size = int32_t(LE32(head + 8) & 0x7FFFFFFF);
}

void WpReleaseInterpreters(OSType) {
  WpReleaseFonts3x();
  finfo.clear();
  fontknown.clear();
  styleids.clear();
  notes.clear();
  notesMet.clear();
  finfo.shrink_to_fit();
  fontknown.shrink_to_fit();
  styleids.shrink_to_fit();
}
