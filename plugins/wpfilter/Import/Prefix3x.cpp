// The 3.x prefix: the font scan over the document area, the paragraph
// styles of the resource map ('Styl'), the codes a style holds, and the
// pending notes.
#include <cstring>
#include <list>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"
#include "wpfilter/Styles.h"

namespace {
struct FontNode {
  unsigned char name[256];
  int16_t number;
};
// Filled by the font scan in order of first appearance. addfontid_3x does not look for duplicates
// itself, so its caller asks getfontid_3x first.
std::vector<FontNode> fontlist3x;
struct NoteNode {
  int32_t position, size;
};
// First in, first out: WpAddNote3x appends and setnotepos_3x takes from the front.
std::list<NoteNode> notes_3x;

uint16_t BE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t BE24(const uint8_t* p) { return uint32_t((p[0] << 16) | (p[1] << 8) | p[2]); }
uint32_t BE32(const uint8_t* p) { return (uint32_t(BE16(p)) << 16) | BE16(p + 2); }

// The length-prefixed string at `at` of n bytes, cut to what is there.
void StringAt(const uint8_t* p, int32_t n, int32_t at, unsigned char* out) {
  out[0] = 0;
  if (at >= n) return;
  // With n 20, at 16 and a length byte of 10, only 3 characters lie inside the data, so out gets
  // length 3.
  int32_t len = p[at];
  if (len > n - at - 1) len = n - at - 1;
  out[0] = uint8_t(len);
  std::memcpy(out + 1, p + at + 1, size_t(len));
}

bool IsWPName(const unsigned char* name) { return name[0] >= 4 && std::memcmp(name + 1, "{WP}", 4) == 0; }

void SetName(stylehead& h, const unsigned char* name) {
  std::memset(h.name, 0, sizeof h.name);
  std::memcpy(h.name, name + 1, name[0] < 63 ? name[0] : 63);
}

}  // namespace

// Answers 0 for a byte that starts no function and for a variable-length one whose length word is
// not there yet. The result may exceed `available`, so callers compare the two before using the
// function's bytes.
int16_t fnctlen3x(const uint8_t* p, int32_t available) {
  static const int16_t kFixed[16] = {5, 8, 7, 4, 4, 7, 10, 7, 4, 5, 6, 6, 7, 9, 7, 4};
  if (available <= 0) return 0;
  uint8_t b = p[0];
  if (b >= 0x80 && b <= 0xBF) return 1;
  if (b >= 0xC0 && b <= 0xCF) return kFixed[b & 15];
  if (b >= 0xD0 && b <= 0xE3) {
    if (available < 4) return 0;
    // The length word leaves out the four bytes up to and including itself: a word of 16 means 20
    // bytes. The cap keeps a large sum from wrapping in int16_t; 65539 would otherwise come out as
    // 3.
    int32_t whole = BE16(p + 2) + 4;
    return int16_t(whole > 0x7FFF ? 0x7FFF : whole);
  }
  return 0;
}

void addfontid_3x(const unsigned char* name, int16_t number) {
  FontNode n{};
  ad::adnumstr_1093(n.name, name);
  n.number = number;
  fontlist3x.push_back(n);
}

// Leaves *number untouched when the name is not in the list.
uint8_t getfontid_3x(const unsigned char* name, int16_t* number) {
  for (const FontNode& n : fontlist3x)
    if (CompareString(n.name, name, nullptr) == 0) {
      *number = n.number;
      return 1;
    }
  return 0;
}

// Walks the whole document area once, so that each font name met there has a host number in
// fontlist3x. Answers 1 when the area ends, 0 when the start or a block cannot be read.
uint8_t parse_fonts_3x() {
  fontlist3x.clear();
  notes_3x.clear();
  WpReset3x();
  uint8_t w[4];
  if (!WpReadAt(4, w, 4)) return 0;
  // The area's file position is stored low byte first, unlike the function lengths and the
  // resource map. Size -1 lets read_file go on to the end of the file.
  docpos = int32_t(uint32_t(w[0] | (w[1] << 8) | (w[2] << 16)) | (uint32_t(w[3]) << 24));
  size = -1;
  if (!buff) return 0;
  int32_t count = 0;
  int16_t index = 0;
  uint8_t eof = 0, eob = 1;
  for (;;) {
    if (eob) {
      if (int16_t e = read_file(&count, &index, &eof, &eob)) {
        fserr = e;
        return 0;
      }
    }
    while (index < count && buff[index] >= 0x20 && buff[index] < 0x80) ++index;
    if (index >= count || buff[index] == 0) {
      // The end of the block, or a zero byte that ends its scan.
      eob = 1;
      // read_file can set eof together with the last bytes it delivers, so eof is looked at only
      // once that block has been scanned.
      if (eof) return 1;
      continue;
    }
    if (buff[index] < 0x20) {
      ++index;
      continue;
    }
    if (buff[index] >= 0xE4) {
      ++index;  // no length of its own: a single byte
      continue;
    }
    int32_t avail = count - index;
    int16_t len = fnctlen3x(buff + index, avail);
    if (len == 0 || len > avail) {
      // The length is taken uncapped because WpRefit moves docpos by it. With 100 bytes left, a
      // whole of 3004 exceeds a block and docpos moves on by 2904; a whole of 504 moves docpos
      // back by 100, and the next block starts at the function.
      const int32_t whole = buff[index] >= 0xD0 && avail >= 4 ? BE16(buff + index + 2) + 4 : 0;
      if (!WpRefit(whole, &index, count, &eof, &eob)) return 1;
      continue;
    }
    // A function of this code is at least 4 bytes long, so its second byte is present; StringAt
    // keeps the name within len.
    if (buff[index] == 0xD1 && buff[index + 1] == 1) {
      unsigned char name[256];
      StringAt(buff + index, len, 16, name);
      int16_t number = 0;
      // Looking the name up first keeps WpFontFor, which may add a missing font to the host, to
      // one call per name.
      if (name[0] && !getfontid_3x(name, &number)) addfontid_3x(name, WpFontFor(name));
    }
    index = int16_t(index + len);
  }
}

void impstyle3x(paraattrib* p, txtattrib* t, const uint8_t* codes, int32_t length, const tabspec* tabspec) {
  int32_t i = 0;
  while (i < length) {
    if (codes[i] < 0x80) {
      ++i;
      continue;
    }
    int16_t len = fnctlen3x(codes + i, length - i);
    // A function that is cut off, or a byte without a known length, ends the list; the codes
    // before it have already taken effect.
    if (len == 0 || len > length - i) return;
    process_style_fun_3x(codes, i, len, p, t, tabspec);
    if (fserr) return;
    i += len;
  }
}

uint8_t parse_prefix_3x(bool withstyles) {
  if (!withstyles) return 1;
  uint8_t head[16];
  docpos = 16;
  if (!WpReadAt(16, head, 16)) return 0;
  // D (the data), M (the map) and L (the map's length) come from the header at 16. D and M count
  // from that header, hence the 16 added wherever they are used.
  const uint32_t D = BE32(head), M = BE32(head + 4), L = BE32(head + 12);
  int32_t fileLength = 0;
  if (GetEOF(gfnum, &fileLength)) return 0;
  // A map that cannot be in the file is a short read.
  if (uint64_t(M) + 16 + L > uint64_t(fileLength) || L > 0x7FFFFFFF) return 0;
  auto* map = reinterpret_cast<uint8_t*>(NewPtr(Size(L)));
  if (!map) {
    fserr = MemError();
    return 0;
  }
  // Every return from here on goes through drop, which releases the map.
  auto drop = [&](uint8_t result) {
    DisposePtr(reinterpret_cast<Ptr>(map));
    return result;
  };
  if (!WpReadAt(int32_t(M + 16), map, int32_t(L))) return drop(0);
  parastylerec p0{};
  txtstylerec t0{};
  // Style 0 supplies the attributes each imported style starts from. Its tab list is not used, so
  // it is released at once.
  bool haveP = getstylebyindex2(0, &p0, true), haveT = getstylebyindex2(0, &t0, false);
  if (haveP && p0.tabs.tabs) DisposeHandle(p0.tabs.tabs);
  // A map under 28 bytes puts T at L, which makes the type count below 0.
  const uint32_t T = L >= 28 ? BE16(map + 24) : L, names = L >= 28 ? BE16(map + 26) : L;
  // Counts are stored less one: 0xFFFF reads as -1 and gives 0 types. The reference count below
  // works the same way.
  int32_t types = T + 2 <= L ? int16_t(BE16(map + T)) + 1 : 0;
  for (int32_t i = 0; i < types && newpstylehndl && !fserr; ++i) {
    const uint32_t at = T + 2 + 8 * uint32_t(i);
    if (at + 8 > L) break;
    if (BE32(map + at) != FourCC("Styl")) continue;
    const int32_t refs = int16_t(BE16(map + at + 4)) + 1;
    const uint32_t list = T + BE16(map + at + 6);
    for (int32_t j = 0; j < refs; ++j) {
      const uint32_t r = list + 12 * uint32_t(j);
      if (r + 12 > L) break;
      unsigned char name[256] = {0};
      const uint16_t nameAt = BE16(map + r + 2);
      if (nameAt != 0xFFFF) {
        const uint32_t n = names + nameAt;
        // The length byte and all the characters it announces must lie inside the map.
        if (n >= L || n + 1 + map[n] > L) continue;
        std::memcpy(name, map + n, size_t(map[n]) + 1);
      }
      if (IsWPName(name)) continue;
      // With D 256 and an offset of 32, the length is at 304 and the data at 308.
      const uint64_t where = uint64_t(D) + BE24(map + r + 5) + 16;
      if (where + 4 > uint64_t(fileLength)) continue;
      uint8_t lengthBytes[4];
      if (!WpReadAt(int32_t(where), lengthBytes, 4)) return drop(0);
      const uint32_t length = BE32(lengthBytes);
      // The flag at 309 and the word at 310 are read below, and the codes start at 312, so shorter
      // data cannot hold a style.
      if (length < 312 || where + 4 + length > uint64_t(fileLength)) continue;
      auto* data = reinterpret_cast<uint8_t*>(NewPtr(Size(length)));
      if (!data) {
        fserr = MemError();
        return drop(0);
      }
      if (!WpReadAt(int32_t(where + 4), data, int32_t(length))) {
        DisposePtr(reinterpret_cast<Ptr>(data));
        return drop(0);
      }
      const uint32_t codes = BE16(data + 310);
      if (data[309] && 312 + codes <= length) {
        // ps points into the block, which must not move while the codes are being interpreted.
        HLock(newpstylehndl);
        auto* ps = reinterpret_cast<parastylerec*>(*newpstylehndl);
        ps->tabs = {};
        if (haveP) ps->paragraph = p0.paragraph;
        if (haveT) ps->attributes = t0.attributes;
        Handle before = tabs;
        impstyle3x(&ps->paragraph, &ps->attributes, data + 312, int32_t(codes), &ps->tabs);
        // A tab list the codes set goes with the style; the text starts
        // without it.
        Handle own = nullptr;
        if (tabs != before) {
          own = tabs;
          tabs = before;
          ps->tabs.host0 = 0;
          ps->tabs.count = uint16_t(GetHandleSize(own) / Size(sizeof(tabentry)));
          ps->tabs.tabs = own;
        }
        HUnlock(newpstylehndl);
        if (fserr) {
          // The style's codes refused the file: it is not added.
          reinterpret_cast<parastylerec*>(*newpstylehndl)->tabs = {};
          if (own) {
            WpForgetTabs6x(own);
            DisposeHandle(own);
          }
          DisposePtr(reinterpret_cast<Ptr>(data));
          // This leaves only the reference loop; the type loop then stops on fserr.
          break;
        }
        SetName(ps->head, name);
        parastylerec existing{};
        int16_t index = 0;
        bool add = true;
        if (ad::adstyle_1845(ps, &existing, &index)) {
          if (existing.tabs.tabs) DisposeHandle(existing.tabs.tabs);
          existing.tabs.tabs = nullptr;
          // The user is asked only when the two styles differ; an identical one is passed over
          // silently.
          add = !samestyles(ps, &existing, 1) && wantdupstyle(ps, &existing, 1);
          if (add) {
            renamedupstyle(name, 1);
            SetName(reinterpret_cast<parastylerec*>(*newpstylehndl)->head, name);
          }
        }
        if (add) {
          // The block is unlocked and may have moved during the calls above, so the pointer is
          // taken again.
          ps = reinterpret_cast<parastylerec*>(*newpstylehndl);
          ps->charstyle = -2;
          ps->head.hostflags &= uint8_t(~0x04);
          int16_t position = 0;
          ad::adstyle_1840(&position, newpstylehndl, 1);
        }
        reinterpret_cast<parastylerec*>(*newpstylehndl)->tabs = {};
        if (own) {
          // The reader's record of the list must go before the handle does, or the final release
          // would dispose of it a second time.
          WpForgetTabs6x(own);
          DisposeHandle(own);
        }
      }
      DisposePtr(reinterpret_cast<Ptr>(data));
    }
  }
  ad::admenu_1032(-1);
  if (newpstylehndl) {
    WpForgetTabs6x(newpstylehndl);
    DisposeHandle(newpstylehndl);
  }
  newpstylehndl = nullptr;
  return drop(fserr ? 0 : 1);
}

void WpAddNote3x(int32_t position, int32_t size) { notes_3x.push_back({position, size}); }

bool WpNotePending3x() { return !notes_3x.empty(); }

// Points the block reader at the oldest pending note by setting docpos and size, then restarts the
// text reader. Without a pending note nothing changes.
void setnotepos_3x() {
  if (notes_3x.empty()) return;
  NoteNode n = notes_3x.front();
  notes_3x.pop_front();
  size = n.size;
  docpos = n.position;
  WpRestartText3x();
}

void WpReleaseFonts3x() {
  fontlist3x.clear();
  fontlist3x.shrink_to_fit();
  notes_3x.clear();
}
