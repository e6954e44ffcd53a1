// The text of a Word 6/95 import: the run maps, then one chunk of at most
// 256 characters per read step, cut at every run end and at page, column
// and non-breaking characters, with the notes part after the main text and
// the header part skipped.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ImportAllowance.h"
#include "glue/Records/Filter.h"
#include "wordfilter/Encoding.h"
#include "wordfilter/Import.h"
#include "wordfilter/Properties.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Word6.h"

int32_t runcounter6 = 0, remainbytes6 = 0;
int16_t autonumber_foot6 = 1, autonumber_end6 = 1;
Boolean hasreturn6 = 0, footenoteflag6 = 0, newcharstyle6 = 0;
Handle savedtabs6 = nullptr;

std::vector<fkprun6> characterrunmap6, paragraphrunmap6;
int32_t Characterruns6 = 0, Paragraphruns6 = 0, currentparagraphrun6 = 0, textlen6 = 0;
Boolean hiddentext6 = 0, nonbreaking6 = 0, alreadymapped6 = 0, hasdropcap6 = 0;
int32_t specialcharpos6 = -1;
uint8_t remaintext6[256];
uint8_t dropcapchars6 = 0, dropcaplines6 = 0;
int32_t dropcappararun6 = -1;

namespace {

constexpr int32_t kChunk = 256;
constexpr int16_t kConvTable = 20000;
int16_t fieldnest6 = 0;
Boolean infield6 = 0;
// What the walk hands the host and passes over, against what the stream
// holds.
ImportAllowance allowance6;
// The chunk's faces for the merge: the paragraph style's own, the base's,
// and whether the base is the paragraph style's own attributes.
uint16_t styleface6 = 0, baseface6 = 0;
bool ownbase6 = true;
// The size of the paragraph style's own attributes (the drop-cap fallback).
Fixed stylesize6 = 10 << 16;

int32_t WholeText() { return size6[2] + size6[3] + size6[4] + size6[5]; }

// The chunk's 16-bit characters narrowed to bytes (a double-byte character
// gives its lead and trail bytes): the unit each byte came from, so that
// bytes given back to the run are counted in units.
int32_t gUnitOf[kChunk * 2 + 1];
int32_t gNarrowBytes = 0, gUnits = 0;

// The encoding of the chunk's 8-bit text, from its font's character set:
// the trail bytes of a double-byte one are no break or non-breaking
// characters.
uint8_t gChunkEncoding = 0;

int32_t NarrowUnits(uint8_t* buf, int32_t bytes) {
  gUnits = bytes / 2;
  int32_t n = 0;
  std::vector<uint8_t> out;
  out.reserve(size_t(bytes));
  for (int32_t u = 0; u < gUnits; ++u) {
    const uint16_t c = uint16_t(buf[2 * u] | buf[2 * u + 1] << 8);
    if (c > 0xFF) {
      gUnitOf[n++] = u;
      out.push_back(uint8_t(c >> 8));
    }
    gUnitOf[n++] = u;
    out.push_back(uint8_t(c));
  }
  gUnitOf[n] = gUnits;
  gNarrowBytes = n;
  std::memcpy(buf, out.data(), size_t(n));
  return n;
}

void Pages(bool para, std::vector<uint16_t>& pages) {
  int idx = para ? 8 : 7;
  pages = binpages6(offset6[idx], size6[idx], count6[para ? 1 : 0]);
}

// A run that reaches past the text ends the walk: it is read up to the
// text's end and the map stops there; one that starts outside the text is
// left out with all after it. No position the reader forms from a run then
// overflows or points past the text.
void MapPages(const std::vector<uint16_t>& pages, bool para, std::vector<fkprun6>& map, int32_t& n) {
  uint8_t page[kFkp6Bytes];
  const int64_t limit = std::min(textlimit6, streamsize6());
  for (uint16_t p : pages) {
    int32_t got = readdata6(int32_t(p) * kFkp6Bytes, kFkp6Bytes, page);
    if (fserr) return;
    if (got < kFkp6Bytes) std::memset(page + got, 0, size_t(kFkp6Bytes - got));
    std::vector<fkprun6> runs = para ? papfkpruns6(page) : chpfkpruns6(page);
    for (fkprun6& r : runs) {
      if (r.fcFirst < 0 || r.fcFirst > limit || r.fcLim < 0) return;
      const bool past = r.fcLim > limit;
      if (past) r.fcLim = int32_t(limit);
      map.push_back(std::move(r));
      ++n;
      if (past) return;
    }
  }
}

void ResetDropCap() {
  dropcapchars6 = dropcaplines6 = 0;
  dropcappararun6 = -1;
  hasdropcap6 = 0;
}

// The attributes a chunk starts from when no style of the file answers.
void Defaults(txtattrib* t, paraattrib* p) {
  *t = txtattrib{};
  t->size = 10 << 16;
  t->scale = 1 << 16;
  t->color = 1;
  t->shade = 1 << 16;
  *p = paraattrib{};
}

// Word's toggles against the paragraph style: over a character style a
// flag both have is off and one only one has is on, the caps exclusive of
// each other. Over the paragraph style's own attributes the run's sprms
// already toggled against it, so its faces stand.
void MergeFaces(uint16_t* face) {
  if (ownbase6) return;
  const uint16_t p = styleface6;
  auto merge = [&](uint16_t bit) {
    if ((*face & bit) != (p & bit)) *face |= bit;
    else *face &= uint16_t(~bit);
  };
  for (uint16_t bit : {uint16_t(0x0001), uint16_t(0x0002), uint16_t(0x0200), uint16_t(0x0008), uint16_t(0x0010)})
    merge(bit);
  constexpr uint16_t kSmall = 0x0800, kAll = 0x0400;
  if (((*face & kSmall) && (p & kAll)) || ((*face & kAll) && (p & kSmall))) {
    *face = uint16_t((*face & ~(kSmall | kAll)) | (baseface6 & (kSmall | kAll)));
  } else {
    merge(kSmall);
    merge(kAll);
  }
}

// The paragraph style of the chunk and the character base it gives.
void Style(adreadrec* r, int16_t istd) {
  parastylerec ps{};
  int32_t e = SM_funchndl ? SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(istd, &ps, true) : 3;
  if (e != 0 && e != 11) {
    ps = parastylerec{};
    Defaults(&ps.attributes, &ps.paragraph);
    ps.charstyle = -2;
  }
  int16_t number = r->parastyleid;
  if (SM_funchndl) SM_slot<SM_MapStyle_fn>(SM_MapStyle)(istd, 0, &number, true);
  r->parastyleid = number;
  *r->paraattr = ps.paragraph;
  Handle tabs = NewHandle(0);
  if (tabs && ps.tabs.count && ps.tabs.tabs) {
    Size n = std::min<Size>(Size(ps.tabs.count) * Size(sizeof(tabentry)), GetHandleSize(ps.tabs.tabs));
    SetHandleSize(tabs, n);
    if (!MemError()) std::memcpy(*tabs, *ps.tabs.tabs, size_t(n));
  }
  if (e == 11 && ps.tabs.tabs) DisposeHandle(ps.tabs.tabs);
  // A run dropped whole (a field code alone) sends the run loop round again:
  // the list this call made for it was never handed over.
  if (r->tabs && r->tabs != savedtabs6) DisposeHandle(r->tabs);
  r->tabs = tabs;
  txtattrib base = ps.attributes;
  styleface6 = ps.attributes.face;
  stylesize6 = ps.attributes.size;
  ownbase6 = ps.charstyle == -2;
  if (ps.charstyle == -2) {
    r->charstyleid = int16_t(-2);
  } else if (SM_funchndl) {
    txtstylerec cs{};
    int32_t ce = SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(ps.charstyle, &cs, false);
    if (ce == 0 || ce == 11) base = cs.attributes;
  }
  baseface6 = base.face;
  *r->textattr = base;
  r->textattr->runkind = 0;
}

// Where a break or non-breaking character at input k ends the chunk: the
// bytes not consumed go back to the run.
int32_t GiveBack(int32_t consumed, int32_t len, Boolean* chardone, Boolean* paradone) {
  int32_t back = len - consumed;
  if (extchars6) {
    const int32_t units = gUnits - gUnitOf[std::clamp(consumed, 0, gNarrowBytes)];
    runposition -= 2 * units;
    textlen6 -= units;
    *chardone = *paradone = 0;
    return back;
  }
  runposition -= back;
  textlen6 -= back;
  *chardone = *paradone = 0;
  return back;
}

}  // namespace

int16_t fillrunmap6() {
  std::vector<uint16_t> chp, pap;
  Pages(false, chp);
  if (fserr) return fserr;
  Pages(true, pap);
  if (fserr) return fserr;
  characterrunmap6.clear();
  paragraphrunmap6.clear();
  textlen6 = currentparagraphrun6 = Paragraphruns6 = Characterruns6 = 0;
  ResetDropCap();
  allowance6.start(streamsize6());
  MapPages(pap, true, paragraphrunmap6, Paragraphruns6);
  if (!fserr) MapPages(chp, false, characterrunmap6, Characterruns6);
  return fserr;
}

void clearw6text() {
  std::vector<fkprun6>().swap(characterrunmap6);
  std::vector<fkprun6>().swap(paragraphrunmap6);
  textlen6 = currentparagraphrun6 = Paragraphruns6 = Characterruns6 = 0;
  fieldnest6 = 0;
  infield6 = 0;
  ResetDropCap();
}

int32_t filterstring6(uint8_t* text, int32_t len, Boolean* chardone, Boolean* paradone) {
  int32_t out = 0;
  bool endsreturn = len > 0 && text[len - 1] == 13;
  // A byte of a double-byte character (0xA0 in あ, 82 A0) is no character
  // of its own: cutting the chunk there would give the whole character back
  // to the run, and the chunk would start again at it.
  bool trail = false;
  for (int32_t k = 0; k < len; ++k) {
    uint8_t b = text[k];
    bool paired = trail;
    if (extchars6) {
      paired = (k > 0 && k < gNarrowBytes && gUnitOf[k] == gUnitOf[k - 1]) ||
               (k + 1 < gNarrowBytes && gUnitOf[k + 1] == gUnitOf[k]);
    } else {
      trail = !trail && k + 1 < len && IsLeadByteOf(gChunkEncoding, b);
      paired = paired || trail;
    }
    if (paired) {
      if (!infield6) text[out++] = b;
      continue;
    }
    if (alreadymapped6 && (b == 0xCA || b == 0x20)) {
      if (!infield6) text[out++] = b;
      continue;
    }
    switch (b) {
      case 0x13:
        if (infield6) ++fieldnest6;
        infield6 = 1;
        continue;
      case 0x14:
        infield6 = 0;
        fieldnest6 = 0;
        continue;
      case 0x15:
        if (fieldnest6 > 0) --fieldnest6;
        else infield6 = 0;
        continue;
      case 0x11:
      case 0x12:
        if (infield6) text[out++] = b;
        continue;
      default:
        break;
    }
    if (infield6) continue;
    switch (b) {
      case 0x00: case 0x01: case 0x03: case 0x04: case 0x05: case 0x08: case 0x0A: case 0x0F: case 0x10:
      case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D:
        continue;
      case 0x06:
        text[out++] = 0x5C;
        continue;
      case 0x07:
        text[out++] = 0x20;
        continue;
      case 0x0B:
        text[out++] = 0x07;
        continue;
      case 0x0C:
      case 0x0E:
        if (b == 0x0E && len == 1) {
          text[out++] = 0x0C;
          continue;
        }
        if (b == 0x0C) specialcharpos6 = out;
        if (b == 0x0C && endsreturn) {
          text[out++] = 0x0C;
          continue;
        }
        if (k == 0) {
          text[out++] = b == 0x0C ? 0x0C : 0x0B;
          GiveBack(1, len, chardone, paradone);
        } else {
          GiveBack(k, len, chardone, paradone);
        }
        return out;
      case 0x1E:
      case 0xA0:
      case 0xCA: {
        bool ordinary = b != 0x1E && (enSpaceMapped || readingSymbolChars || (docinfo6.chse == 0 && b == 0xCA) ||
                                      (docinfo6.chse == 256 && b == 0xA0));
        if (ordinary) {
          text[out++] = b;
          continue;
        }
        if (k == 0) {
          nonbreaking6 = 1;
          text[out++] = b == 0x1E ? '-' : ' ';
          if (len > 1) GiveBack(1, len, chardone, paradone);
        } else {
          GiveBack(k, len, chardone, paradone);
        }
        return out;
      }
      default:
        text[out++] = b;
        continue;
    }
  }
  if (infield6) hiddentext6 = 1;
  return out;
}

// Windows text becomes the host's: Roman through the filter's table, a
// Central European, Greek, Cyrillic or Hebrew font's text through its code
// page (the run takes that script when its font is of another), a Japanese,
// Chinese or Korean font's stays in its double-byte code.
void applyconv6(uint8_t* text, int32_t len, txtattrib* attributes) {
  if (readingSymbolChars || enSpaceMapped || len <= 0) return;
  bool ansi = charsetdef ? charsetchg != 0 : docinfo6.chse == 0;
  if (!ansi) return;
  uint8_t chs = attributes ? fontcharset6(attributes->font) : 255;
  TextEncoding own = 0;
  if (attributes && FMGetFontFamilyTextEncoding(attributes->font, &own) != noErr) own = 0;
  if (chs == 255) chs = ScriptToCharset(uint8_t(own));
  const uint8_t script = CharsetToScript(chs);
  if (script == 1 || script == 2 || script == 3 || script == 25 || script == 5 || script == 6 || script == 7 ||
      script == 29) {
    if (attributes && own != script) attributes->script = script;
    if (const uint8_t* t = CodePageTable(script, false))
      for (int32_t k = 0; k < len; ++k) text[k] = t[text[k]];
    return;
  }
  Handle conv = GetResource(FourCC("CONV"), kConvTable);
  if (!conv || GetHandleSize(conv) < 256) return;
  const auto* t = reinterpret_cast<const uint8_t*>(*conv);
  for (int32_t k = 0; k < len; ++k) text[k] = t[text[k]];
}

Fixed changesizesprms6(Fixed size, const std::vector<uint8_t>& group) {
  forsprms6(group, false, [&](uint8_t code, const uint8_t* op, int32_t len) {
    if (code == 99 && len >= 3) size = Fixed(int64_t(int16_t(op[0] | op[1] << 8)) * 65536 / 2);
    if (code == 80 && len >= 3) {
      newcharstyle6 = 1;
      charstyleistd6 = int16_t(op[0] | op[1] << 8);
      txtstylerec cs{};
      if (SM_funchndl && SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(charstyleistd6, &cs, false) != 3)
        size = cs.attributes.size;
    }
  });
  return size;
}

int16_t getrun6(adreadrec* r, Boolean* chardone) {
  auto* buf = reinterpret_cast<uint8_t*>(r->textbuf);
  Boolean paradone = 0;
  for (;;) {
    *chardone = 0;
    if (runcounter6 >= Characterruns6 || textlen6 >= WholeText()) {
      r->count = 0;
      return 0;
    }
    if (!footenoteflag6 && textlen6 >= size6[2] && (size6[3] || size6[5])) {
      autonumber_foot6 = autonumber_end6 = 1;
      footenoteflag6 = 1;
      int32_t n = hasreturn6 ? 1 : 2;
      std::memset(buf, 13, size_t(n));
      r->count = n;
      return 0;
    }
    // The paragraph run follows the character runs.
    const fkprun6& cr = characterrunmap6[size_t(runcounter6)];
    int32_t at = cr.fcFirst + runposition;
    while (currentparagraphrun6 < Paragraphruns6 &&
           paragraphrunmap6[size_t(currentparagraphrun6)].fcLim <= at)
      ++currentparagraphrun6;
    const fkprun6* pr = currentparagraphrun6 < Paragraphruns6 ? &paragraphrunmap6[size_t(currentparagraphrun6)] : nullptr;
    int32_t end = pr ? std::min(cr.fcLim, pr->fcLim) : cr.fcLim;
    // Wide text is read in whole units.
    if (extchars6 && (int64_t(end) - at) % 2) end = int32_t(int64_t(end) - 1);
    int64_t len = int64_t(end) - at;
    if (len <= 0) {
      // An empty or backward run: go on with the next.
      runposition = 0;
      ++runcounter6;
      continue;
    }
    bool whole = len <= kChunk;
    *chardone = whole && end == cr.fcLim;
    paradone = whole && pr && end == pr->fcLim;
    if (len > kChunk) len = kChunk;
    // Positions count bytes, the text's lengths characters.
    const int32_t unit = extchars6 ? 2 : 1;
    int32_t remaining = WholeText() - textlen6;
    if (len / unit > remaining) len = int64_t(remaining) * unit, *chardone = 0, paradone = 0;
    int32_t before = textlen6;
    textlen6 += int32_t(len / unit);
    int32_t hdd = size6[4];
    if (hdd && textlen6 > size6[2] + size6[3] && before < size6[2] + size6[3] + hdd) hiddentext6 = 1;
    const int32_t from = runposition;
    getdata6(at, int32_t(len), buf);
    runposition += int32_t(len);
    alreadymapped6 = enSpaceMapped = readingSymbolChars = 0;
    Style(r, pr ? pr->istd : 0);
    int32_t clen = extchars6 ? NarrowUnits(buf, int32_t(len)) : int32_t(len);
    if (!cr.grp.empty()) {
      maketextstyle6(cr.grp, r->textattr, buf, &clen, &r->paraattr->hyphlanguage);
      if (newcharstyle6) {
        // The run named a character style: it becomes the base, then the
        // run's own changes apply over it once more.
        txtstylerec cs{};
        if (SM_funchndl && SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(charstyleistd6, &cs, false) != 3) {
          *r->textattr = cs.attributes;
          baseface6 = cs.attributes.face;
        }
        ownbase6 = false;
        std::vector<uint8_t> again = cr.grp;
        int32_t unused = 0;
        maketextstyle6(again, r->textattr, nullptr, &unused, &r->paraattr->hyphlanguage);
        int16_t id = r->charstyleid;
        if (SM_funchndl) SM_slot<SM_MapStyle_fn>(SM_MapStyle)(0, charstyleistd6, &id, false);
        r->charstyleid = id;
        newcharstyle6 = 0;
      }
    }
    gChunkEncoding = extchars6 ? 0 : CharsetToScript(fontcharset6(r->textattr->font));
    int32_t n = filterstring6(buf, clen, chardone, &paradone);
    r->count = n;
    if (n) break;
    // A chunk that gives nothing costs what it moved on (at least 1): a walk
    // that goes round without moving is a damaged file.
    if (!allowance6.take(std::max(1, runposition - from))) return damagedfile();
    if (*chardone || runposition >= cr.fcLim - cr.fcFirst) {
      runposition = 0;
      ++runcounter6;
    }
    if (paradone) ++currentparagraphrun6;
    hiddentext6 = 0;
    *chardone = 0;
  }
  if (hasdropcap6) {
    hasdropcap6 = 0;
    dropcappararun6 = currentparagraphrun6;
  }
  if (const fkprun6* pr = currentparagraphrun6 < Paragraphruns6 ? &paragraphrunmap6[size_t(currentparagraphrun6)]
                                                                 : nullptr;
      pr && !pr->grp.empty()) {
    Handle tabs = r->tabs;
    makeparastyle6(pr->grp, r->paraattr, nullptr, &tabs, 0);
    r->tabs = tabs;
    if (hasdropcap6) {
      dropcaplines6 = r->paraattr->dropcaplines;
      int32_t kept = 0;
      for (int32_t k = 0; k < r->count; ++k)
        if (buf[k] != 13) buf[kept++] = buf[k];
      r->count = kept;
      if (!kept) {
        hiddentext6 = 1;
      } else {
        if (r->textattr->face & 0x0020) r->textattr->face &= uint16_t(~0x0020);
        else r->textattr->face &= uint16_t(~0x0040);
        // The size of the text that follows: its run's own size, else its
        // character style's, else the paragraph style's; 10 points when no
        // text follows.
        Fixed size = 10 << 16;
        for (const fkprun6& next : characterrunmap6)
          if (next.fcFirst >= pr->fcLim) {
            Fixed s6 = next.grp.empty() ? 0 : changesizesprms6(0, next.grp);
            if (!s6 && charstyleistd6 && SM_funchndl) {
              txtstylerec cs{};
              if (SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(charstyleistd6, &cs, false) != 3) s6 = cs.attributes.size;
            }
            size = s6 ? s6 : stylesize6;
            break;
          }
        r->textattr->size = size;
        dropcapchars6 = uint8_t(kept);
      }
    }
  }
  if (currentparagraphrun6 == dropcappararun6) {
    r->paraattr->dropcapchars = dropcapchars6;
    r->paraattr->dropcaplines = dropcaplines6;
  }
  MergeFaces(&r->textattr->face);
  if (*chardone) {
    characterrunmap6[size_t(runcounter6)].grp.clear();
    runposition = 0;
  }
  if (paradone) {
    paragraphrunmap6[size_t(currentparagraphrun6)].grp.clear();
    ++currentparagraphrun6;
  }
  return 0;
}

int32_t readstuff_callback6(adreadrec* r) {
  r->textattr->face &= uint16_t(~0x0080);
  r->textattr->runkind = 0;
  nonbreaking6 = 0;
  auto* buf = reinterpret_cast<uint8_t*>(r->textbuf);
  if (remainbytes6) {
    std::memcpy(buf, remaintext6, size_t(remainbytes6));
    r->count = remainbytes6;
    remainbytes6 = 0;
    return 0;
  }
  if (savedtabs6 && !r->tabs) {
    DisposeHandle(savedtabs6);
    savedtabs6 = nullptr;
  }
  specialcharpos6 = -1;
  int guard = 0;
  bool damaged = false;
  do {
    hiddentext6 = 0;
    Boolean chardone = 0;
    damaged = getrun6(r, &chardone) != 0;
    if (chardone) ++runcounter6;
    if (savedtabs6 && savedtabs6 != r->tabs) DisposeHandle(savedtabs6);
    savedtabs6 = r->tabs;
  } while (hiddentext6 && r->count && !damaged && ++guard < (1 << 24));
  if (damaged || !allowance6.take(r->count)) {
    r->count = remainbytes6 = 0;
    return damagedfile();
  }
  if (hiddentext6) r->count = 0;
  applyconv6(buf, r->count, r->textattr);
  charsetdef = charsetchg = 0;
  if (nonbreaking6) r->textattr->face |= 0x0080;
  hasreturn6 = r->count > 0 && buf[r->count - 1] == 13;
  if (specialcharpos6 >= 0 && hasreturn6 && specialcharpos6 + 1 < r->count) {
    int32_t keep = specialcharpos6 + 1;
    remainbytes6 = r->count - keep;
    std::memcpy(remaintext6, buf + keep, size_t(remainbytes6));
    r->count = keep;
  }
  return 0;
}
