// The 6.x document prefix: the block reader, function lengths, the font
// descriptors and the initial font, and the notes' positions.
#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"

// Turns the index packets of a 6.x document into lookup tables and steers where its text is read
// from. parse_prefix_60 needs the index loaded; it sizes the tables by the index count, so a
// packet number is also the subscript in them. read_file then delivers the text block by block
// from docpos, with size as the bytes left, and setnotepos points those same two variables at the
// next queued note. WpReleaseInterpreters empties the tables and the queue.
uint16_t init_font_pid = 0xFFFF;
int16_t init_font_size = 0;

namespace {
std::vector<WpFontInfo> finfo;
std::vector<uint8_t> fontknown;
std::vector<int16_t> styleids;
std::list<uint16_t> notes;

uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The top byte is widened before the shift: as an int, 0x80 or more moved up 24 bits would run
// into the sign.
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

// Reads exactly n bytes at `at`; fserr keeps a file error.
bool ReadAt(int32_t at, void* out, int32_t n) {
  OSErr e = SetFPos(gfnum, fsFromStart, at);
  int32_t got = n;
  if (!e) e = FSRead(gfnum, &got, out);
  // Reaching the end of the file makes the read fail but is not stored in fserr.
  if (e && e != eofErr) fserr = e;
  return !e && got == n;
}

bool Find(const unsigned char* name, int16_t* font, Handle list) {
  unsigned char copy[256];
  // The host call gets a copy, so the caller's name stays intact for the next lookup.
  std::memcpy(copy, name, size_t(name[0]) + 1);
  return ad::adfont_775(font, copy, 1, list) != 0;
}

// A font's host number: the name, then up to three shorter forms (its last
// word dropped each time), else a missing font.
int16_t FontFor(const unsigned char* name) {
  unsigned char tried[256];
  std::memcpy(tried, name, size_t(name[0]) + 1);
  int16_t font = 0;
  // "Times New Roman Bold" is looked up whole, then as "Times New Roman", "Times New" and "Times".
  // A name without a space gets one lookup.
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
  // The missing font is entered under the full name, not under the last shortened form.
  addmissingfont(&added, name, list);
  if (!list || !Find(name, &font, list)) font = added;
  return font;
}

bool ReadFont(uint16_t i, const WpIndexEntry& e) {
  constexpr uint32_t kMost = 24 + 2 * 255;
  // Enough for the 24 bytes before the name and 255 two-byte characters; a larger packet is read
  // only that far.
  uint32_t n = e.datasize < kMost ? e.datasize : kMost;
  uint8_t packet[kMost];
  if (n < 24) return true;  // no name: left as font 0, not known
  if (!ReadAt(int32_t(e.dataoffset), packet, int32_t(n))) return false;
  // The word at 22 is the name's length in bytes: 10 means five characters, at 24, 26 and on to
  // 32. Only the first byte of each pair is kept.
  uint32_t chars = LE16(packet + 22) / 2;
  unsigned char name[256] = {0};
  for (uint32_t k = 0; k < chars && k < 255 && 24 + 2 * k + 1 < n; ++k) {
    const uint8_t* c = packet + 24 + 2 * k;
    if (!c[0] && !c[1]) break;
    name[++name[0]] = c[0];
  }
  finfo[i] = {FontFor(name), 0};
  fontknown[i] = 1;
  return true;
}

bool ReadInitialFont(const WpIndexEntry& e) {
  if (e.datasize < 6) return false;
  uint8_t head[6];
  // The whole packet must be there; only its first six bytes are used.
  int32_t length = 0;
  // Added in 64 bits, since offset and size are both 32-bit values from the file and their sum
  // could wrap round to a small number.
  if (GetEOF(gfnum, &length) || uint64_t(e.dataoffset) + e.datasize > uint64_t(length)) return false;
  if (!ReadAt(int32_t(e.dataoffset), head, 6)) return false;
  init_font_pid = LE16(head + 2);
  init_font_size = int16_t(LE16(head + 4));
  return true;
}
}  // namespace

// A size of -1 means no limit, 0 nothing left, and a positive one the bytes still to come. eof is
// only ever set here, so the caller clears it beforehand.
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
  // The end of the file is no error: the bytes read before it are still handed back in count.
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

// Returns 0 where no length can be given: for bytes below 0x80, for 0xFF, and when the length word
// is not there yet. 0x80 to 0xCF are one byte long; D4 00 10 00 gives 16 from its word; 0xF0 gives
// 4 from the table. The result can exceed available, so the caller has to compare them.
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
  // Entry 0 describes no packet and is skipped. If several packets of type 0x25 exist, the last
  // one sets the initial font.
  for (uint16_t i = 1; i < n; ++i) {
    WpIndexEntry e = WpIndex(i);
    if (e.type == 0x55 && !ReadFont(i, e)) return 0;
  }
  for (uint16_t i = 1; i < n; ++i) {
    WpIndexEntry e = WpIndex(i);
    if (e.type == 0x25 && !ReadInitialFont(e)) return 0;
  }
  if (withstyles) ad::admenu_1032(-1);
  return 1;
}

WpFontInfo WpFont6x(uint16_t packet, bool* known) {
  *known = packet < fontknown.size() && fontknown[packet];
  return *known ? finfo[packet] : WpFontInfo{0, 0};
}

int16_t WpStyleId6x(uint16_t packet) { return packet < styleids.size() ? styleids[packet] : 0; }

void WpAddNote6x(uint16_t packet) { notes.push_back(packet); }

bool WpNotePending6x() { return !notes.empty(); }

// Notes are taken in the order they were added, one a call; with none queued the position stays as
// it is.
void setnotepos() {
  if (notes.empty()) return;
  uint16_t packet = notes.front();
  notes.pop_front();
  WpIndexEntry e = WpIndex(packet);
  uint8_t head[12];
  // A note that cannot be found reads as empty.
  size = 0;
  WpRestartText6x();
  if (!e.dataoffset || !ReadAt(int32_t(e.dataoffset), head, 12)) return;
  // The text's offset counts from the start of the packet: data at 1000 and an offset of 12 give
  // 1012. Masking the top bit of the length keeps size from becoming -1, which would read without
  // limit.
  docpos = int32_t(e.dataoffset + LE32(head + 4));
  size = int32_t(LE32(head + 8) & 0x7FFFFFFF);
}

void WpReleaseInterpreters(OSType) {
  finfo.clear();
  fontknown.clear();
  styleids.clear();
  notes.clear();
  // Clearing a vector keeps its storage, so it is asked to give that back; the list frees its
  // nodes when cleared.
  finfo.shrink_to_fit();
  fontknown.shrink_to_fit();
  styleids.shrink_to_fit();
}
