// The import steps: the start step picks the interpreter by the version
// word, refuses password-protected documents and reads the prefix; each read
// step hands one chunk to the host after settling the paragraph's indents;
// the end step releases everything.
#include <cstring>

#include "carbonlite/FixMath.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/ImportAllowance.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"

// Runs an import as three host callbacks that hand state on through the globals below rather than
// through arguments. The start step loads text and para from the host's record, and each read step
// lets the chosen interpreter run, then writes both back. Failures travel in fserr, which the
// start step clears once and the callbacks return. The start step must come first, because gftype,
// docpos and the allowance it sets decide what later steps do.
int16_t gfnum = 0;
OSType gftype = 0;
txtattrib text{}, currtext{};
paraattrib para{}, currpara{};
int16_t currtstyleid = 0, currpstyleid = 0;
uint8_t getstyles = 0;
Handle newtstylehndl = nullptr, newpstylehndl = nullptr;
Handle tabs = nullptr, oldtabs = nullptr;
uint8_t indentflag = 0;
int16_t applyindentNum = 0;
uint8_t passwordprotected = 0;
uint8_t* buff = nullptr;
Handle convreshndl = nullptr;
Fixed ptperin = 72 << 16;
int32_t docpos = 0, size = -1;
uint8_t* prefix_indices = nullptr;
uint8_t kernchar = 0, impstate = 0, fontcount = 0, hiddentexton = 0, doduplikewise = 0, lasttimerenamed = 0;

namespace {
// The text handed to the host, against what the file holds.
ImportAllowance gAllowance;
constexpr OSType kWp6 = FourCC(".WP6"), kWp5 = FourCC("x5PW"), kWp3 = FourCC("WPD3"), kText = FourCC("TEXT");
constexpr Fixed k36 = 36 << 16;
uint16_t gIndexCount = 0;

uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

// A short read counts as failure, so a true result means all n bytes were filled.
bool ReadAt(int16_t ref, int32_t at, void* out, int32_t n) {
  int32_t got = n;
  return SetFPos(ref, fsFromStart, at) == noErr && FSRead(ref, &got, out) == noErr && got == n;
}

// The .WP6 and TEXT types let through the version words of all three families, so the file type
// alone does not settle the interpreter. A .WP6 file with version 0x0300 passes here and
// initimport then turns it into WPD3.
bool Accepted(OSType type, uint16_t v) {
  bool five = v == 0x0000 || v == 0x0001, six = v == 0x0200 || v == 0x0201, three = v == 0x0300 || v == 0x0301;
  if (type == kWp5) return five;
  if (type == kWp3) return three;
  if (type == kWp6 || type == kText) return five || six || three;
  return false;
}

// Takes the handle by reference and leaves it null, so a second call does nothing. WpForgetTabs6x
// gets the handle while it still exists.
void Release(Handle& h) {
  if (h) {
    WpForgetTabs6x(h);
    DisposeHandle(h);
  }
  h = nullptr;
}

// The tab list whose first and last entries the indents use; none when it
// holds no entry.
const tabentry* IndentTabs(size_t* n) {
  // Once the host has dropped its list, the copy in oldtabs stands in. The division in the count
  // ignores a partial entry at the end.
  Handle h = tabs ? tabs : oldtabs;
  *n = h && *h ? size_t(GetHandleSize(h)) / sizeof(tabentry) : 0;
  return *n ? reinterpret_cast<const tabentry*>(*h) : nullptr;
}
}  // namespace

uint16_t WpIndexCount() { return prefix_indices ? gIndexCount : 0; }

WpIndexEntry WpIndex(uint16_t i) {
  WpIndexEntry e{};
  // An index past the end yields an entry of zeros, not an error.
  if (i >= WpIndexCount()) return e;
  const uint8_t* p = prefix_indices + size_t(i) * kWpIndexEntry;
  e.flags = p[0];
  e.type = p[1];
  // The fields are packed at offsets 2, 4, 6 and 10, so they are copied out bytewise instead of
  // being read through a possibly misaligned pointer.
  std::memcpy(&e.count, p + 2, 2);
  std::memcpy(&e.count2, p + 4, 2);
  std::memcpy(&e.datasize, p + 6, 4);
  std::memcpy(&e.dataoffset, p + 10, 4);
  return e;
}

// The word at offset 14 gives the index position. The first entry there is a header whose word at
// 2 is the entry count, and that count includes the header, since the block is read from the same
// position.
bool init_index_6x(int16_t fileref) {
  uint8_t w[2];
  if (!ReadAt(fileref, 14, w, 2)) return false;
  // The word is taken as signed, so 0x9000 becomes negative and falls back to 16, as does anything
  // below 16.
  int32_t at = int16_t(LE16(w));
  if (at < 16) at = 16;
  uint8_t head[kWpIndexEntry];
  if (!ReadAt(fileref, at, head, kWpIndexEntry)) return false;
  uint16_t n = LE16(head + 2);
  if (!n) return false;
  auto* block = reinterpret_cast<uint8_t*>(NewPtr(Size(n) * kWpIndexEntry));
  if (!block) return false;
  if (!ReadAt(fileref, at, block, int32_t(n) * kWpIndexEntry)) {
    DisposePtr(reinterpret_cast<Ptr>(block));
    return false;
  }
  // Stored natively from here on.
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t* p = block + size_t(i) * kWpIndexEntry;
    uint16_t a = LE16(p + 2), b = LE16(p + 4);
    uint32_t c = LE32(p + 6), d = LE32(p + 10);
    std::memcpy(p + 2, &a, 2);
    std::memcpy(p + 4, &b, 2);
    std::memcpy(p + 6, &c, 4);
    std::memcpy(p + 10, &d, 4);
  }
  // The old index goes only after the new one is complete, so a failed read leaves the old block
  // and its count matching.
  if (prefix_indices) DisposePtr(reinterpret_cast<Ptr>(prefix_indices));
  prefix_indices = block;
  gIndexCount = n;
  return true;
}

void initstyles(adreadrec* r) {
  getstyles = uint8_t(r->readflags & 1);
  newtstylehndl = newpstylehndl = nullptr;
  if (getstyles) {
    // The native records: their attributes where the host looks for them.
    if ((newtstylehndl = NewHandleClear(sizeof(txtstylerec)))) {
      reinterpret_cast<txtstylerec*>(*newtstylehndl)->attributes = text;
      if ((newpstylehndl = NewHandleClear(sizeof(parastylerec)))) {
        reinterpret_cast<parastylerec*>(*newpstylehndl)->attributes = text;
        reinterpret_cast<parastylerec*>(*newpstylehndl)->paragraph = para;
      }
    }
    // Styles need both records. If the second allocation fails, the first handle stays set and the
    // end step frees it.
    if (!newtstylehndl || !newpstylehndl) getstyles = 0;
  }
  currtext = text;
  currpara = para;
  if (getstyles) {
    r->charstyleid = currtstyleid = 1;
    r->parastyleid = currpstyleid = 1;
  }
}

// Returns the file length, or -1 with the reason in fserr. An empty file gives -1 without touching
// fserr, so the start step then reports a count of 0 and no error.
int32_t initimport(int16_t version, int16_t fileref, OSType filetype) {
  int32_t length = 0;
  if (OSErr e = GetEOF(fileref, &length)) {
    fserr = e == eofErr ? int16_t(kWpCantRead) : e;
    return -1;
  }
  if (length <= 0) return -1;
  passwordprotected = 0;
  uint16_t v = uint16_t(version);
  if (!Accepted(filetype, v)) {
    fserr = kWpCantRead;
    return -1;
  }
  // The version replaces the caller's type: 0x0001 gives x5PW, 0x0201 gives .WP6 and 0x0301 gives
  // WPD3. The read and end steps branch on this value.
  gftype = v < 0x0200 ? kWp5 : v < 0x0300 ? kWp6 : kWp3;
  uint8_t head[30];
  if (!ReadAt(fileref, 0, head, 30)) {
    fserr = kWpCantRead;
    return -1;
  }
  if (head[12] | head[13]) {
    passwordprotected = 1;
    fserr = currpasserrnum;
    return -1;
  }
  passwordprotected = 0;
  convreshndl = GetResource(FourCC("CONV"), 1);
  if (!buff && !(buff = reinterpret_cast<uint8_t*>(NewPtr(kWpBlock)))) {
    fserr = MemError();
    return -1;
  }
  Fixed p = 0;
  ad::adprefs_1208(&p);
  // Computes 72 * (2 - p) in fixed point: p of 1.0 gives 72, p of 0.5 gives 108.
  ptperin = FixMul(72 << 16, (2 << 16) - p);
  // A size bit left over from an earlier document would stop setunsetsize from saving the new base
  // size.
  kernchar = impstate = fontcount = sizeattribs = missingfont = hiddentexton = 0;
  // The index must load first; the short circuit skips the prefix parser without it. An error
  // already in fserr is kept, and the general one fills in only when there is none.
  if (gftype == kWp6 && (!init_index_6x(fileref) || !parse_prefix_60(getstyles))) {
    if (!fserr) fserr = kWpCantRead;
    return -1;
  }
  if (gftype == kWp3 && (!parse_fonts_3x() || !parse_prefix_3x(getstyles))) {
    if (!fserr) fserr = kWpCantRead;
    return -1;
  }
  uint8_t w[4];
  if (!ReadAt(fileref, 4, w, 4)) {
    fserr = kWpCantRead;
    return -1;
  }
  docpos = int32_t(LE32(w));
  size = -1;
  // The file length starts the allowance that each chunk is later charged against.
  gAllowance.start(length);
  doduplikewise = lasttimerenamed = 0;
  return length;
}

void deinitimport(OSType filetype) {
  if (buff) DisposePtr(reinterpret_cast<Ptr>(buff));
  // Must become null, because initimport keeps any buffer it finds here.
  buff = nullptr;
  if (filetype == kWp6 && prefix_indices) {
    DisposePtr(reinterpret_cast<Ptr>(prefix_indices));
    prefix_indices = nullptr;
    gIndexCount = 0;
  }
  WpReleaseInterpreters(filetype);
  Release(newpstylehndl);
  Release(newtstylehndl);
  ad::admenu_1031(-1);
}

// Turns indentflag into paragraph indents: 1 moves the left edge, 2 makes a hanging first line, 3
// moves both edges, and other values clear all three. Without tab entries, multiples of 36 points
// stand in, so applyindentNum of 3 under flag 1 gives 108.
void processindent() {
  size_t n = 0;
  const tabentry* t = IndentTabs(&n);
  switch (indentflag) {
    case 1:
      para.rightindent = para.firstindent = 0;
      para.leftindent = t ? t[0].position : Fixed(applyindentNum * k36);
      break;
    case 2:
      para.rightindent = 0;
      if (t) {
        Fixed p = t[0].position;
        para.leftindent = p;
        unsigned char s[256] = {0};
        ad::adnumstr_1116(4, p, s);
        // A minus sign in front of the measurement, read back as the host reads it.
        if (s[0] < 255) {
          // The string carries its length in s[0]. "1.5" with length 3 shifts up one byte and
          // becomes "-1.5" with length 4; a length of 255 has no room for the sign.
          std::memmove(s + 2, s + 1, s[0]);
          s[1] = '-';
          ++s[0];
        }
        Fixed back = -p;
        if (ad::adnumstr_1114(4, 0, &back, s)) para.firstindent = back;
        else para.firstindent = -p;
      } else {
        para.leftindent = k36;
        para.firstindent = -k36;
      }
      break;
    case 3: {
      int32_t box = 0;
      ad::adbox_217(&box);
      Fixed rect[4] = {0, 0, 0, 0};
      if (t && box && ad::adbox_234(box, rect, 0, 0) == 0) {
        para.leftindent = t[0].position;
        // The right indent is the distance from the last tab to the far edge: a width of 500 with
        // the last tab at 450 gives 50.
        para.rightindent = (rect[3] - rect[1]) - t[n - 1].position;
      } else {
        para.leftindent = para.rightindent = k36;
      }
      break;
    }
    default:
      para.leftindent = para.firstindent = para.rightindent = 0;
  }
}

int32_t inittextread_callback(adreadrec* r) {
  fserr = 0;
  gfnum = r->fileref;
  tabs = r->tabs;
  text = *r->textattr;
  para = *r->paraattr;
  // Needs text and para already loaded, since it copies them into the style records and the
  // current attributes.
  initstyles(r);
  int32_t n = initimport(wpver, r->fileref, gftype);
  r->count = n < 0 ? 0 : n;
  indentflag = 0;
  oldtabs = nullptr;
  return fserr;
}

int32_t readstuff_callback(adreadrec* r) {
  gfnum = r->fileref;
  if (tabs && !r->tabs) {
    // The host let go of the list: keep a copy for the indents.
    Release(oldtabs);
    // If this allocation fails, oldtabs stays null and the indents use their 36-point defaults.
    if ((oldtabs = NewHandle(0))) ad::admemory_1026(tabs, oldtabs);
    Release(tabs);
  }
  tabs = r->tabs;
  if (passwordprotected) {
    r->count = 0;
    return kWpCantRead;
  }
  int32_t count = 0;
  if (gftype == kWp6) {
    count = importwp6x(r, getstyles != 0);
    // An empty read with a note pending is not the end: the position moves and the reader gets one
    // more try within the same call.
    if (!count && WpNotePending6x()) {
      setnotepos();
      count = importwp6x(r, getstyles != 0);
    }
  } else if (gftype == kWp3) {
    count = importwp3x(r, getstyles != 0);
    if (!count && WpNotePending3x()) {
      setnotepos_3x();
      count = importwp3x(r, getstyles != 0);
    }
  } else {
    // 5.x: recognised, never read; the refusal says so in the filter's words.
    fserr = int16_t(gftype == kWp5 ? WpFiveRefusal() : kWpCantRead);
  }
  // Text beyond the allowance becomes a read error, and the count is then zeroed so that no part
  // of the chunk reaches the host.
  if (!fserr && !gAllowance.take(count)) fserr = kWpCantRead;
  if (fserr) count = 0;
  r->count = count;
  // The 3.x codes set the indents themselves; indentflag is the 6.x reader's.
  if (gftype != kWp3) processindent();
  if (count > 0) std::memcpy(r->textbuf, tmpstr, size_t(count));
  r->charstyleid = currtstyleid;
  r->parastyleid = currpstyleid;
  *r->textattr = text;
  *r->paraattr = para;
  if (tabs) r->tabs = tabs;
  WpRecordTabs6x(r->tabs);
  // A carriage return at the end of the chunk closes the paragraph. The reset must follow
  // processindent, or the closing chunk would lose its indent; a paragraph split over several
  // chunks keeps its flag until then.
  if (count > 0 && tmpstr[count - 1] == 13) {
    indentflag = 0;
    applyindentNum = 0;
  }
  return fserr;
}

int32_t deinittextread_callback(adreadrec* r) {
  gfnum = r->fileref;
  if (passwordprotected) {
    // Nothing but the style templates was made before the password check.
    Release(newpstylehndl);
    Release(newtstylehndl);
    r->count = 0;
    return kWpCantRead;
  }
  deinitimport(gftype);
  // Set by addmissingfont when it has added a font to a list; cleared here before the document is
  // recalculated.
  if (missingfont) {
    int32_t doc = 0;
    ad::addoc_509(&doc);
    ad::adfont_766(doc);
    missingfont = 0;
    recalcdoc(1);
  }
  WpReleaseTabs6x();
  Release(tabs);
  Release(oldtabs);
  return 0;
}
