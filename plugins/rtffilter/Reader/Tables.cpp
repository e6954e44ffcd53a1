// The font, colour and style tables: maps from the document's numbers to
// the host's, the fonts the system lacks, and the host style sheets.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "rtffilter/Reader.h"

namespace {
// The document's number for "no style": the default for basedon, which dostyles maps to host id 0.
constexpr int16_t kNoStyle = 222;

// Builds a string with its length in the first byte, so most may not exceed 255 and out needs room
// for one byte more than the text.
void PString(unsigned char* out, const std::string& s, size_t most) {
  size_t n = std::min(s.size(), most);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

// Keywords that fontdest accepts and ignores instead of passing them to dotext.
bool IsFontFamilyWord(int16_t code) {
  return code == 76 || code == 85 || code == 86 || code == 95 || code == 97 || code == 98 || code == 99;
}
}  // namespace

// Reads entries up to the brace that closes the table. The token that starts an entry is already
// consumed here, so it is passed on to fontdest. Reaching the end of the document first is an
// error.
int16_t fontgrp() {
  pSave->state.handler = chnull;
  Token t;
  if (int16_t e = get_token(&t)) return e;
  while (t.code != kGroupClose) {
    if (t.code == kEnd) return -1;
    if (int16_t r = fontdest(&t)) return r;
    if (int16_t e = get_token(&t)) return e;
  }
  return 0;
}

int16_t fontdest(Token* first) {
  const bool braced = first->code == kGroupOpen;
  // In an entry without braces the first token is part of its content, so it is put back for the
  // loop below to read.
  if (!braced) oldT = *first;
  int32_t number = -1, codepage = 0, n = 0;
  bool pagegiven = false;
  std::string name;
  bool named = false;
  Token t;
  int16_t r = 0;
  for (;;) {
    if ((r = get_token(&t))) return r;
    if (t.code == kGroupClose) break;
    if (t.code == 74) {
      if (requirenumber(&number)) return -1;
    } else if (t.code == 301 || t.code == 295) {
      // The font's own character set (\cpg names the code page itself).
      if (requirenumber(&n)) return -1;
      // A positive number from code 295 takes precedence over one from code 301, whichever comes
      // first.
      if (t.code == 295 && n > 0) codepage = n, pagegiven = true;
      else if (!pagegiven) codepage = charsetcodepage(n);
    } else if (IsFontFamilyWord(t.code)) {
    } else if (t.code == kText) {
      std::string s = TokenText(t);
      if (s == ";") continue;
      if (!s.empty() && s.back() == ';') {
        s.pop_back();
        // Without braces the ";" is what ends the entry. A group close is put back in oldT so that
        // the loop leaves at its next get_token, and the table's real brace is left for fontgrp.
        if (!braced) {
          oldT = Token();
          oldT.code = kGroupClose;
        }
      }
      name += s;
      named = true;
    } else if ((r = dotext(&t))) {
      return r;
    }
  }
  if (number != -1) setfontcodepage(number, codepage);
  // An entry without a name gets no host font, though its code page has been recorded by now.
  if (!named) return 0;
  Str255 pname;
  PString(pname, name, 255);
  int16_t font = 0;
  GetFNum(pname, &font);
  // GetFNum gives 0 for a name it does not know, so the name is then tried as a PostScript name if
  // the host offers that lookup.
  if (font == 0 && ADGetFontNumByPSName) {
    int16_t style = 0;
    using Fn = ad::HostFn<ad::G_adfont, 5133>::Type;
    reinterpret_cast<Fn>(ADGetFontNumByPSName)(pname, &font, &style);
  }
  if (font == 0) {
    Str255 sys;
    GetFontName(0, sys);
    if (sys[0] == 0) return errMissingFont;
    // The system font's own name also yields 0, so an exact match with it is not recorded as a
    // missing font.
    if (!(sys[0] == pname[0] && std::memcmp(sys + 1, pname + 1, sys[0]) == 0)) {
      if (int16_t e = addunknownfont(int16_t(number), pname)) return e;
    }
    // The system font stands in for the missing one, and the document's number is mapped to it
    // below.
    GetFNum(sys, &font);
  }
  if (int16_t e = addmatchrec(&pFRec, int16_t(number), font)) return e;
  if (pSave && number == pSave->state.deffont) changechars(0, font);
  return 0;
}

// The name is copied with its length byte. The record goes to the front of the list, unused until
// noteunknownfontusage marks it.
int16_t addunknownfont(int16_t number, const unsigned char* name) {
  auto* m = new (std::nothrow) rtfMissingFontRec();
  if (!m) return -108;
  m->number = number;
  m->used = 0;
  std::memcpy(m->name, name, size_t(name[0]) + 1);
  m->next = pMFRec;
  pMFRec = m;
  return 0;
}

// Marks the most recently added record with this number. A number that is not in the list is no
// error, since it belongs to a font that was found.
int16_t noteunknownfontusage(int16_t number) {
  for (rtfMissingFontRec* m = pMFRec; m; m = m->next)
    if (m->number == number) {
      m->used = 1;
      break;
    }
  return 0;
}

int16_t delunknownfontrecs() {
  while (pMFRec) {
    rtfMissingFontRec* next = pMFRec->next;
    delete pMFRec;
    pMFRec = next;
  }
  return 0;
}

// Each ";" completes an entry, and counter numbers the entries from 0. A table that begins with
// ";" thus maps index 0 while red, green and blue are still 0.
int16_t colorgrp() {
  pSave->state.handler = chnull;
  rgbrec reg{0, 0, 0};
  int16_t counter = 0;
  Token t;
  for (;;) {
    if (int16_t e = get_token(&t)) return e;
    if (t.code == kGroupClose) return 0;
    int32_t n = 0;
    switch (t.code) {
      case 210: case 107: case 18:
        if (requirenumber(&n)) return -1;
        (t.code == 210 ? reg.red : t.code == 107 ? reg.green : reg.blue) = uint16_t(n & 0xFFFF);
        break;
      case kText:
        if (TokenText(t)[0] != ';') return -1;
        RGB2VRGB(&reg);
        if (int16_t r = mapcolor(reg, counter)) return r;
        counter = int16_t(counter + 1);
        break;
      default:
        if (int16_t r = chformat(&t)) return r;
        break;
    }
  }
}

// Maps a colour to the nearest one in the host's list, or adds a new colour when none is near
// enough. The walk through the list ends at -4, which also serves as "no winner".
int16_t mapcolor(rgbrec c, int16_t index) {
  Handle list = ad::adcolor_343();
  if (!list) return -1;
  int64_t best = -1;
  int16_t winner = -4;
  for (int16_t k = ad::adcolor_358(list, int32_t(0)); k != -4; k = ad::adcolor_361(list, int32_t(0), k)) {
    rgbrec v{};
    if (!ad::adcolor_378(list, k, Fixed(1 << 16), &v) || ad::adcolor_384(list, k, int32_t(104))) continue;
    auto sq = [](uint16_t a, uint16_t b) {
      // Differences count in steps of 256. Components that each differ by 0x0A00 give 3 * 10 * 10
      // = 300, which the limit below still accepts as a match.
      int64_t d = (a > b ? a - b : b - a) / 256;
      return d * d;
    };
    int64_t dist = sq(c.red, v.red) + sq(c.green, v.green) + sq(c.blue, v.blue);
    if (best < 0 || dist < best) {
      best = dist;
      winner = k;
      if (dist == 0) break;
    }
  }
  // When adcolor_322 gives 2000 or more, the nearest colour is taken at any distance and no new
  // one is made.
  if (winner != -4 && (best <= 300 || ad::adcolor_322() >= 2000)) {
    rgbrec v{};
    if (!ad::adcolor_378(list, winner, Fixed(1 << 16), &v)) {
      ad::aderror_626(int16_t(107), int32_t(0), int32_t(uint32_t(uint16_t(winner)) << 16) + 528, nullptr, nullptr);
      return -1;
    }
    return addmatchrec(&pCRec, index, winner);
  }
  char name[64];
  // The name shows the high bytes in hexadecimal: red 0xFF00 with green and blue 0 gives "RTF
  // R(FF)G(0)B(0)".
  std::snprintf(name, sizeof name, "RTF R(%X)G(%X)B(%X)", unsigned(c.red >> 8), unsigned(c.green >> 8),
                unsigned(c.blue >> 8));
  Str255 pname;
  PString(pname, name, 255);
  uint16_t components[6] = {c.red, c.green, c.blue, 0, 0, 0};
  colorblock block{};
  ad::adcc_274(FourCC("VRGB"), static_cast<const uint16_t*>(components), &block);
  int16_t k = ad::adcolor_364(list, int32_t(0));
  if (k & 0x8000) return 71;
  if (!ad::adcolor_373(list, k, int32_t(1), FourCC("VRGB"), static_cast<const colorblock*>(&block))) return -1;
  if (!ad::adcolor_371(list, k, int32_t(0), static_cast<const uint8_t*>(pname))) return -1;
  if (int16_t e = addmatchrec(&pCRec, index, k)) return e;
  if (index == 0) changechars(3, k);
  return 0;
}

// Directly inside the style sheet only braced entries are accepted. Each is read between
// savecontext and restorecontext, because styledest changes the handler and the current
// formatting.
int16_t stylesheetgrp() {
  pSave->state.handler = chformat;
  Token t;
  int16_t r = 0;
  for (;;) {
    if ((r = get_token(&t))) break;
    if (t.code == kGroupClose) break;
    if (t.code != kGroupOpen) {
      r = -1;
      break;
    }
    if ((r = savecontext())) break;
    r = styledest();
    // The context is restored even if the entry failed; the entry's own error then takes
    // precedence over one from restoring.
    int16_t p = restorecontext();
    if (!r) r = p;
    if (r) break;
  }
  // Runs however the loop ended, so entries read before an error are still turned into host
  // styles.
  if (wantstyles) dostyles();
  return r;
}

// Reads one entry. Formatting words act on the current paragraph and characters, which start from
// the defaults and are copied into the style record at the end.
int16_t styledest() {
  pSave->state.handler = chformat;
  setdefaultparafmt();
  setdefaultcharfmt();
  int32_t number = 0, basedon = kNoStyle, next = -1;
  bool nextgiven = false, dropped = false, named = false;
  std::string name;
  Token t;
  int16_t r = 0;
  for (;;) {
    if ((r = get_token(&t))) break;
    if (t.code == kGroupClose) break;
    int32_t n = 0;
    if (t.code == 5) {
      // A starred entry (a character or table style, or one this reader
      // does not know) makes no paragraph style.
      dropped = true;
      // The entry is still read up to its closing brace, so that the next entry starts at the
      // right place.
      pSave->state.handler = chnull;
    } else if (t.code == 221 || t.code == 224 || t.code == 236 || t.code == 292 || t.code == 293 || t.code == kTs) {
      if (requirenumber(&n)) {
        r = -1;
        break;
      }
      if (t.code == 221) number = n;
      else if (t.code == 224) basedon = n;
      else if (t.code == 236) next = n, nextgiven = true;
      else dropped = true;
    } else if (t.code == kText) {
      if (dropped) continue;
      if (named) {
        r = -1;
        break;
      }
      name = TokenText(t);
      named = true;
    } else if ((r = dotext(&t))) {
      break;
    }
  }
  if (r || dropped) return r;
  if (named && !name.empty() && name.back() == ';') name.pop_back();
  // A name of nothing but its ";" is no name either.
  if (name.empty()) {
    unsigned char s[256];
    GETRTFS(s, 14);
    name.assign(reinterpret_cast<char*>(s + 1), s[0]);
  }
  // The memory must be cleared: zeros end the name, and SameStyle later compares the header byte
  // by byte, including what follows the name.
  Handle h = NewHandleClear(sizeof(parastylerec));
  if (!h) return MemError() ? MemError() : int16_t(-108);
  auto* rec = reinterpret_cast<parastylerec*>(*h);
  // The host's style group keeps names zero-terminated.
  std::memcpy(rec->head.name, name.data(), std::min<size_t>(name.size(), 63));
  rec->paragraph = *curpara();
  rec->attributes = *curchars();
  rec->head.basedon = int16_t(basedon);
  // A style number may be defined once; a second entry with the same number is an error.
  if (matchxnum(pSNRec, number) != -1) {
    DisposeHandle(h);
    return -1;
  }
  // A style that names no successor is followed by itself.
  int32_t nextstyle = nextgiven ? next : number;
  rec->head.nextstyle = int16_t(nextstyle);
  if (int16_t e = addmatchrec(&pSNRec, int16_t(number), nextstyle)) {
    DisposeHandle(h);
    return e;
  }
  // From here on the node owns the handle, and delstyleinfo disposes of it. Nodes go in front, so
  // dostyles meets the last entry first.
  auto* node = new (std::nothrow) rtfStyleNode{h, 0, 0, 0, int16_t(number), pSPRec};
  if (!node) {
    DisposeHandle(h);
    return -108;
  }
  pSPRec = node;
  return number == 0 ? registerstylechange(0) : 0;
}

namespace {
// The bytes 0 to 179 of the host's record, field by field.
bool SameStyle(const parastylerec& a, const parastylerec& b) {
  // Tab stops themselves are not compared. A style that has any is treated as different, so it is
  // not matched to an existing host style.
  return std::memcmp(&a.head, &b.head, sizeof a.head) == 0 && a.charstyle == b.charstyle && a.host86 == b.host86 &&
         a.host87 == b.host87 && a.tabs.host0 == b.tabs.host0 && a.tabs.count == b.tabs.count && a.tabs.count == 0 &&
         std::memcmp(&a.paragraph, &b.paragraph, offsetof(paraattrib, rulebelow) + 20) == 0;
}
}  // namespace

// Turns the entries into host styles. A style needs the host id of its base, so passes repeat
// while some still wait. If style 2 is based on 1, and 1 on nothing, but 2 comes first in the
// list, the first pass makes 1 and the second makes 2.
int16_t dostyles() {
  if (!wantstyles) return 0;
  std::vector<std::pair<int32_t, int16_t>> map = {{kNoStyle, 0}};
  auto host = [&map](int32_t rtf) -> int {
    for (auto& m : map)
      if (m.first == rtf) return m.second;
    return -1;
  };
  int made = 0, pass = 0;
  bool unresolved = true;
  while (unresolved) {
    unresolved = false;
    pass = 0;
    for (rtfStyleNode* s = pSPRec; s; s = s->next) {
      if (s->done) continue;
      if (s->rtfnum == kNoStyle) {
        s->done = 1;
        s->created = 0;
        continue;
      }
      auto* rec = reinterpret_cast<parastylerec*>(*s->style);
      int b = host(rec->head.basedon);
      if (b < 0) {
        unresolved = true;
        continue;
      }
      // The copy takes the host's numbers, while basedon in the stored record keeps the document's
      // number.
      parastylerec mine = *rec;
      mine.head.basedon = int16_t(b);
      int16_t index = 0;
      bool reuse = false;
      // A host style of the same name but other content is left alone. The name gains asterisks,
      // "Body" then "*Body" then "**Body", until the lookup finds nothing or an equal style can be
      // reused.
      for (int tries = 0; tries < 64; ++tries) {
        parastylerec existing{};
        if (!ad::adstyle_1845(static_cast<const parastylerec*>(&mine), &existing, &index)) break;
        parastylerec cmp = mine;
        // A style followed by itself carries the document's number here but a host number in the
        // existing style, so this difference is not counted.
        if (cmp.head.nextstyle == s->rtfnum) cmp.head.nextstyle = existing.head.nextstyle;
        bool same = SameStyle(cmp, existing);
        if (existing.tabs.tabs) DisposeHandle(existing.tabs.tabs);
        if (same) {
          reuse = true;
          break;
        }
        // "*" in front, the last character dropped when the name is full.
        size_t n = std::min<size_t>(strnlen(reinterpret_cast<char*>(mine.head.name), 63), 62);
        std::memmove(mine.head.name + 1, mine.head.name, n);
        mine.head.name[0] = '*';
        std::memset(mine.head.name + n + 1, 0, sizeof mine.head.name - n - 1);
      }
      if (!reuse) {
        if (mine.charstyle == 0) mine.charstyle = -2;
        // A successor that is the style itself, or that has no host id yet, is passed as 0.
        int next = mine.head.nextstyle == s->rtfnum ? 0 : host(mine.head.nextstyle);
        mine.head.nextstyle = int16_t(next < 0 ? 0 : next);
        Handle h = nullptr;
        if (PtrToHand(&mine, &h, sizeof mine) || !h) return -108;
        int32_t ok = ad::adstyle_1849(&index, h);
        DisposeHandle(h);
        if (!ok) continue;
      }
      // The index is one below the host id: index 4 becomes id 5.
      s->hostid = int16_t(index + 1);
      s->created = !reuse;
      s->done = 1;
      std::memcpy(rec->head.name, mine.head.name, sizeof rec->head.name);
      if (rec->head.nextstyle == s->rtfnum) rec->head.nextstyle = s->hostid;
      // From now on styles based on this one can be resolved, even later in the same pass.
      map.push_back({s->rtfnum, s->hostid});
      ++pass;
    }
    made += pass;
    // If a pass finishes no style, those still waiting have a base that is absent or based on them
    // in turn. Without this exit the loop would not end.
    if (pass == 0) break;
  }
  if (made > 0) {
    ad::admenu_1032(int32_t(-1));
    int16_t doc = -1;
    ad::addoc_507(&doc);
    ad::admenu_1032(int32_t(doc));
  }
  if (unresolved) {
    ad::aderror_626(int16_t(107), int32_t(0), int32_t(-65008), nullptr, nullptr);
    return errBadSymbol;
  }
  return 0;
}

int16_t delstyleinfo() {
  delmatchrecs(&pSNRec);
  while (pSPRec) {
    rtfStyleNode* next = pSPRec->next;
    if (pSPRec->style) DisposeHandle(pSPRec->style);
    delete pSPRec;
    pSPRec = next;
  }
  while (pSPtRec) {
    rtfStyleEntry* next = pSPtRec->next;
    delete pSPtRec;
    pSPtRec = next;
  }
  return 0;
}
