// Dispatch of tokens to the current group's handler, the group contexts
// that save and restore formatting, and the control-word dispatcher.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "carbonlite/DateTime.h"
#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/HostFunctions.h"
#include "rtffilter/Reader.h"
#include "glue/TextHelpers.h"

// Turns tokens into text and attribute items in outputbuffer. dotext sends an opening brace to
// dogroup and other tokens to the handler of the top context: chformat where text is kept, chnull
// where it is skipped. dogroup saves a context, picks a reader by the group's first word, and
// restores the formatting that was in force before the group. A number arrives as a token of its
// own after its word, and a token read too far goes back through oldT. RtfInitTextRead must have
// set s_cbparam, outputbuffer, pSave and pSPtRec before tokens are dispatched.
adreadrec* s_cbparam = nullptr;
CBuffer* outputbuffer = nullptr;
// Top of a linked stack of open contexts. savecontext pushes a copy of the state beneath it and
// restorecontext pops it, so a change of state ends with its group.
rtfContextRec* pSave = nullptr;
// Maps the document's font numbers to host fonts, as pCRec does for colours. pSNRec maps a style
// number to the style of the paragraph that follows.
rtfMatchRecStruct* pFRec = nullptr;
rtfMatchRecStruct* pCRec = nullptr;
rtfMatchRecStruct* pSNRec = nullptr;
rtfStyleNode* pSPRec = nullptr;
// Newest first, with a new entry begun at each paragraph end; the head holds the style of the
// paragraph being read.
rtfStyleEntry* pSPtRec = nullptr;
rtfMissingFontRec* pMFRec = nullptr;
Handle tabs = nullptr;
bool wantstyles = false;
int32_t Fntnum = 1, Annonum = 1;
bool addedclosingparagraph = false;
// Counts nested calls of dogroup, SubGroup and infogrp, and is what the nesting limit is checked
// against.
int32_t groupdepth = 0;
// A cell has ended but its tab is not written yet. Holding the tab back keeps it off the last cell
// of a row: A, kCell, B, kCell, kRow gives A, tab, B, return.
bool pendingcell = false;

namespace {
// Groups nested deeper than this are skipped whole: hostile input must not
// exhaust the stack.
constexpr int32_t kMaxDepth = 400;
// Stands for no style. registerstylechange returns at once for it, and the pair 222 to 222 that
// RtfInitTextRead puts in pSNRec lets an unstyled paragraph find its follower.
constexpr int16_t kNoStyle = 222;

Fixed Clamp(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Fixed has 16 fraction bits, so half a point is 32768: 24 half points give 786432, which is 12
// points. The product is formed in 64 bits and clamped because n comes straight from the document.
Fixed HalfPoints(int32_t n) { return Clamp(int64_t(n) * 32768); }

// Recorded with the host as kind 107 with the packed number.
void Record(int32_t number) { ad::aderror_626(int16_t(107), int32_t(0), number, nullptr, nullptr); }

// Looks one token ahead. Anything but a number goes back through oldT, so a word that stands alone
// does not swallow the text after it.
int16_t OptionalNumber(int32_t* n, bool* got) {
  Token t;
  *got = false;
  if (int16_t e = get_token(&t)) return e;
  if (t.code == kNumber) {
    *n = t.value;
    *got = true;
  } else {
    oldT = t;
  }
  return 0;
}

// Type 1 replaces the whole face, so the bits in force are read first and the one bit is merged
// into them.
void Face(uint16_t bit, bool on) {
  uint16_t f = curchars()->face;
  changechars(1, on ? f | bit : f & ~bit);
}

int16_t ParagraphEnd() {
  rtfputchar(13);
  int32_t current = pSPtRec ? pSPtRec->style : kNoStyle;
  int32_t next = matchxnum(pSNRec, current);
  if (next == -1) {
    registerstylebeg();
    return -1;
  }
  // A style that follows itself becomes kNoStyle, which makes registerstylechange do nothing, so
  // direct formatting carries over into the next paragraph. A different follower is applied in
  // full.
  if (next == current) next = kNoStyle;
  // The new entry has to exist first, because registerstylechange writes the style into the head
  // of the list.
  if (int16_t e = registerstylebeg()) return e;
  return registerstylechange(next);
}

// Tab stops reach the host: \tx appends one in position order.
void AddTab(int32_t twips) {
  if (!tabs || !pSave) return;
  tabentry e{};
  const rtfSTATESTUFF& s = pSave->state;
  e.kind = s.tabkind;
  if (s.tabkind == 3) e.alignchar = 1;
  uint8_t fill = ' ';
  if (s.tableader == int16_t(0xFF95)) fill = '.';
  else if (s.tableader == '-') fill = '-';
  else if (s.tableader == int16_t(0xFFD0) || s.tableader == '_') fill = '_';
  // The fill character goes into both bytes: a full stop, 0x2E, gives 0x2E2E.
  e.fill = uint16_t(fill << 8 | fill);
  e.position = MKPTS(twips);
  size_t n = size_t(GetHandleSize(tabs)) / sizeof(tabentry);
  if (n >= 256) return;
  // Growing the block may move it, so *tabs is read only after this has succeeded.
  SetHandleSize(tabs, Size((n + 1) * sizeof(tabentry)));
  if (MemError()) return;
  auto* list = reinterpret_cast<tabentry*>(*tabs);
  size_t at = n;
  // Insertion from the end: with stops at 36 and 108, a new one at 72 moves 108 up and lands
  // between them. A stop at an equal position goes after the one already there.
  while (at > 0 && list[at - 1].position > e.position) {
    list[at] = list[at - 1];
    --at;
  }
  list[at] = e;
  if (s_cbparam) s_cbparam->tabs = tabs;
}

// A rule style that the host has and may use.
int16_t RuleStyle(int16_t number) {
  uint8_t rec[172] = {};
  // Style 0, which the plain rules use too, is the fallback when the host does not have the style
  // or the last byte of its record is not zero.
  if (ad::adlandf_448(number, rec, int32_t(0)) && rec[171] == 0) return number;
  return 0;
}

void BothRules(Fixed width, int16_t style) {
  changepara(15, width);
  changepara(16, style);
  changepara(19, width);
  changepara(20, style);
}

int16_t NumberText(int32_t n, const unsigned char* after) {
  // Large enough for the longest case: 11 characters of number, 255 of Pascal string and the final
  // zero make 267.
  char b[300];
  int k = std::snprintf(b, sizeof b, "%d", int(n));
  if (after) std::snprintf(b + k, sizeof b - size_t(k), "%.*s", int(after[0]), reinterpret_cast<const char*>(after + 1));
  return rtfputchars(b);
}

int16_t PStringText(const unsigned char* s) {
  char b[257];
  std::memcpy(b, s + 1, s[0]);
  b[s[0]] = 0;
  return rtfputchars(b);
}

// The words that the reader ignores but that take a required parameter.
bool RequiresNumber(int16_t code) {
  return code == 54 || code == 55 || code == 92 || code == 108 || code == 113;
}
}  // namespace

txtattrib* curchars() { return outputbuffer->getlasttextattributes(s_cbparam->textattr); }
paraattrib* curpara() { return outputbuffer->getlastparagraphattributes(s_cbparam->paraattr); }
void changechars(int16_t type, int32_t value) { outputbuffer->changetextattributes(s_cbparam->textattr, type, value); }
void changepara(int16_t type, int32_t value) {
  outputbuffer->changeparagraphattributes(s_cbparam->paraattr, type, value);
}

int16_t requirenumber(int32_t* n) {
  Token t;
  if (int16_t e = get_token(&t)) return e;
  // Unlike OptionalNumber, this does not hand the wrong token back. Callers treat the failure as
  // an error in the group.
  if (t.code != kNumber) return -1;
  *n = t.value;
  return 0;
}

// New records go in front, so a later record hides an earlier one with the same key. The list is
// unchanged when memory runs out.
int16_t addmatchrec(rtfMatchRecStruct** list, int16_t key, int32_t value) {
  auto* r = new (std::nothrow) rtfMatchRecStruct{value, key, *list};
  if (!r) return -108;
  *list = r;
  return 0;
}

// -1 means not found, so it cannot be told apart from a stored value of -1.
int32_t matchxnum(rtfMatchRecStruct* list, int32_t key) {
  for (; list; list = list->next)
    if (list->key == key) return list->value;
  return -1;
}

int16_t delmatchrecs(rtfMatchRecStruct** list) {
  while (*list) {
    rtfMatchRecStruct* next = (*list)->next;
    delete *list;
    *list = next;
  }
  return 0;
}

// Opening braces are taken out here, so the handler does not have to deal with groups.
int16_t dotext(Token* t) {
  if (t->code == kGroupOpen) return dogroup();
  if (!pSave) return -1;
  return pSave->state.handler(t);
}

// Drops what it is given but still reports the end of the file, so that a group left open does not
// end as if it were complete. dogroup also compares the handler with this function to recognise a
// skipped group.
int16_t chnull(Token* t) { return t->code == kEnd ? -1 : 0; }

int16_t plaingrp() {
  Token t;
  for (;;) {
    if (int16_t e = get_token(&t)) return e;
    if (t.code == kGroupClose) return 0;
    // dotext looks the handler up again for each token, so a handler changed inside the group, as
    // token 5 does, applies from the next token on.
    if (int16_t r = dotext(&t)) return r;
  }
}

int16_t nullgrp() {
  // The opening brace has already been read, hence 1. For {a{b}c} the count goes 1, 2, 1, 0 and
  // the reader stops behind the outer brace. No context is saved and nothing recurses, so depth
  // costs no stack.
  int32_t depth = 1;
  Token t;
  for (;;) {
    if (int16_t e = get_token(&t)) return e;
    if (t.code == kEnd) return -1;
    if (t.code == kGroupOpen) ++depth;
    if (t.code == kGroupClose && --depth == 0) return 0;
  }
}

int16_t dogroup() {
  // Inside a skipped group (and beyond the nesting limit) a group is
  // skipped whole, destinations included.
  if (groupdepth >= kMaxDepth || (pSave && pSave->state.handler == chnull)) return nullgrp();
  const int32_t depth = bracedepth;
  // Saved before any reset below, so restorecontext can bring back the formatting that surrounds
  // the destination.
  if (int16_t e = savecontext()) return e;
  ++groupdepth;
  Token t;
  int16_t r = get_token(&t);
  bool dropped = false;  // a destination whose text is not kept
  // Token 5 marks a destination that may be skipped. With chnull in place a word the switch does
  // not know falls to plaingrp and loses its text, while readers for kept text set a handler of
  // their own.
  if (r == 0 && t.code == 5) {
    pSave->state.handler = chnull;
    dropped = true;
    r = get_token(&t);
  }
  if (r == 0) {
    // For destinations that start from default formatting instead of that of the text around them.
    auto reset = [] {
      setdefaultparafmt();
      setdefaultcharfmt();
    };
    switch (t.code) {
      case 87: reset(); r = fontgrp(); break;
      case 53: r = colorgrp(); break;
      case 238: reset(); r = stylesheetgrp(); break;
      case 118: r = infogrp(); break;
      case 185: r = pictgrp(); break;
      case 93: reset(); r = footnotegrp(); break;
      case 10: reset(); r = annotationgrp(); break;
      case 12: r = annotationiddest(); break;
      case 109: case 110: case 111: case 112: reset(); r = headergrp(); break;
      case 88: case 89: case 90: case 91: reset(); r = footergrp(); break;
      case 17: reset(); r = bkmkstartgrp(); break;
      case 16: reset(); r = bkmkendgrp(); break;
      case 78: r = fieldgrp(); break;
      case 283: reset(); r = xegrp(); break;
      case 242: reset(); r = tcgrp(); break;
      case 147: r = nextfiledest(); break;
      // Tables of revisions, lists, page styles, files, themes, data and the
      // old paragraph numbering (its text is the \pntext group's): no text.
      case 203: case 321: case 322: case 323: case 324: case 325: case 326: case 327: case 328: case 329:
      case 330: case 331: case 332:
        r = nullgrp();
        break;
      case 245: r = templatedest(); break;
      default:
        // The first token belongs to the group's content, so it goes back for plaingrp. In an
        // empty group it is the closing brace, which plaingrp needs to end.
        oldT = t;
        r = plaingrp();
        break;
    }
    // t still holds the destination word here, as the readers use tokens of their own. Errors -108
    // (out of memory) and -36 (read failure) are passed up, since skipping ahead cannot cure them.
    switch (t.code) {
      case 87: case 53: case 238: case 118: case 147: case 245: dropped = true; break;
    }
    // An error inside a table or a dropped destination ends the
    // destination alone: the rest of it is skipped, never read as text.
    if (dropped && r != 0 && r != -108 && r != -36) r = skiprest(depth);
  }
  --groupdepth;
  int16_t p = restorecontext();
  return r ? r : p;
}

int16_t savecontext() {
  auto* c = new (std::nothrow) rtfContextRec();
  if (!c) return -108;
  // The copy includes the label pointers, so contexts may share one label. Whoever frees it has to
  // clear or compare the other copies.
  if (pSave) c->state = pSave->state;
  // The new context keeps the formatting in force as its group opens (the
  // enclosing context's own saved formatting stays as it was).
  c->savearea.paragraph = *curpara();
  c->savearea.attributes = *curchars();
  c->savearea.tabs.tabs = nullptr;
  c->next = pSave;
  pSave = c;
  return 0;
}

int16_t restorecontext() {
  rtfContextRec* c = pSave;
  if (!c) return 0;
  // Popped first, because registerstylechange stores the style number in the context that is then
  // on top. The saved attributes are added after the style, whose own attributes would otherwise
  // replace them.
  pSave = c->next;
  int16_t r = registerstylechange(c->state.stylenum);
  if (r == 0) {
    outputbuffer->addparagraphattributes(&c->savearea.paragraph);
    outputbuffer->addtextattributes(&c->savearea.attributes);
  }
  // Labels that no text took go with their last context.
  if (c->state.notelabel && (!pSave || pSave->state.notelabel != c->state.notelabel)) DisposePtr(c->state.notelabel);
  if (c->state.noteseparator && (!pSave || pSave->state.noteseparator != c->state.noteseparator))
    DisposePtr(c->state.noteseparator);
  delete c;
  return r;
}

int16_t setdefaultparafmt() {
  // Style 0 comes first because applying a style replaces the paragraph attributes; the defaults
  // below then overwrite what it set. A missing style 0 is no error.
  int16_t r = registerstylechange(0);
  if (tabs) SetHandleSize(tabs, 0);
  s_cbparam->tabs = tabs;
  paraattrib p = *curpara();
  // The bits cleared add up to 0xBE, and 0x01 is set next, so 0x40 is the one flag in this byte
  // that keeps its value.
  p.paraflags &= uint8_t(~(0x04 | 0x02 | 0x80 | 0x10 | 0x08 | 0x20));
  p.paraflags |= 0x01;
  p.paraflags2 |= 0x40 | 0x20 | 0x80;
  p.ruleabove.color = p.rulebelow.color = 1;
  p.ruleabove.offset = p.rulebelow.offset = 0;
  p.ruleabove.left = p.ruleabove.right = p.rulebelow.left = p.rulebelow.right = 0;
  p.align = 0;
  p.leftindent = p.firstindent = p.rightindent = 0;
  p.leading = 0;
  p.spacebefore = p.spaceafter = 0;
  setparaattribs(&p);
  return r;
}

void setdefaultcharfmt() {
  txtattrib a = *curchars();
  if (pSave) {
    // A font or colour without an entry in its list leaves the current one in place. That is the
    // case at the start, before the tables have been read.
    int32_t f = matchxnum(pFRec, pSave->state.deffont);
    if (f != -1) a.font = int16_t(f);
    pSave->state.rtffont = pSave->state.deffont;
    pSave->state.hidden = 0;
  }
  int32_t c = matchxnum(pCRec, 0);
  if (c != -1) a.color = int16_t(c);
  a.size = 12 << 16;
  a.face = 0;
  a.track = 0;
  a.baseline = 0;
  outputbuffer->addtextattributes(&a);
}

void setparaattribs(paraattrib* p) { outputbuffer->addparagraphattributes(p); }

int16_t registerstylebeg() {
  auto* e = new (std::nothrow) rtfStyleEntry{kNoStyle, pSPtRec};
  if (!e) return -108;
  pSPtRec = e;
  return 0;
}

int16_t registerstylechange(int32_t n) {
  if (!pSPtRec || !pSave) return -108;
  if (n == kNoStyle) return 0;
  rtfStyleNode* s = pSPRec;
  while (s && s->rtfnum != n) s = s->next;
  if (!s) {
    // A document need not define style 0, so it falls back to no style. Another undefined number
    // is recorded with the host and fails.
    if (n == 0) {
      pSPtRec->style = kNoStyle;
      return 0;
    }
    Record(528);
    return -1;
  }
  auto* rec = reinterpret_cast<parastylerec*>(*s->style);
  // The style's attributes are added whole, so formatting words that came before the style word
  // lose their effect. Those after it refine the style.
  outputbuffer->addtextattributes(&rec->attributes);
  outputbuffer->addparagraphattributes(&rec->paragraph);
  outputbuffer->addstyleid(s->hostid);
  pSPtRec->style = n;
  pSave->state.stylenum = n;
  return 0;
}

int16_t rtfputchars(const char* text) {
  if (!pSave) return 0;
  // Tested before the label, so hidden text does not use the label up; it waits for text that
  // shows.
  if (pSave->state.hidden) return 0;
  char* label = pSave->state.notelabel;
  char* sep = pSave->state.noteseparator;
  if (label || sep) {
    if (label) outputbuffer->addtext(label);
    if (sep) outputbuffer->addtext(sep);
    // Contexts further down may hold the same pointers. Clearing them before the blocks are freed
    // keeps the label from being written twice or freed again by restorecontext.
    for (rtfContextRec* c = pSave; c; c = c->next) {
      if (c->state.notelabel == label) c->state.notelabel = nullptr;
      if (c->state.noteseparator == sep) c->state.noteseparator = nullptr;
    }
    if (label) DisposePtr(label);
    if (sep) DisposePtr(sep);
  }
  if (*text && pendingcell) {
    // The cell before this text has ended.
    pendingcell = false;
    outputbuffer->addtext("\t");
  }
  if (*text) outputbuffer->addtext(text);
  return 0;
}

// Goes through rtfputchars, so a single character also brings out a waiting label or tab. A zero
// byte makes an empty string and adds no text of its own.
int16_t rtfputchar(uint8_t c) {
  char b[2] = {char(c), 0};
  return rtfputchars(b);
}

// The handler for kept text. A nonzero result ends the group being read, so a word whose required
// number is missing returns -1, while words with an optional number carry on without it.
int16_t chformat(Token* t) {
  int32_t n = 0;
  bool got = false;
  const bool mac = Charset == kMac;
  switch (t->code) {
    case kEnd: return -1;
    case kText: return rtfputchars(TokenText(*t));
    // Character formatting.
    case 14: case 116: case 264: case 153: case 234: case 237: case 35: case 231: case 268: case 265: case 266: {
      uint16_t bit = 0;
      switch (t->code) {
        case 14: bit = 0x0001; break;
        case 116: bit = 0x0002; break;
        case 264: case 265: case 266: bit = 0x0004; break;
        case 153: bit = 0x0008; break;
        case 234: bit = 0x0010; break;
        case 237: bit = 0x0200; break;
        case 35: bit = 0x0400; break;
        case 231: bit = 0x0800; break;
        case 268: bit = 0x1000; break;
      }
      if (int16_t e = OptionalNumber(&n, &got)) return e;
      // The word alone or with a nonzero number turns the bit on; with 0 it turns the bit off.
      Face(bit, !got || n != 0);
      return 0;
    }
    case 267: Face(0x0004 | 0x1000, false); return 0;
    case 310: case 311: {
      Face(t->code == 310 ? 0x0020 : 0x0040, true);
      Token next;
      if (int16_t e = get_token(&next)) return e;
      oldT = next;
      return 0;
    }
    case 188: setdefaultcharfmt(); return 0;
    case 270:
      if (int16_t e = OptionalNumber(&n, &got)) return e;
      pSave->state.hidden = !got || n != 0;
      return 0;
    case 74: {
      if (requirenumber(&n)) return -1;
      int32_t f = matchxnum(pFRec, n);
      if (f == -1) {
        // The font number sits in the high 16 bits and 527 in the low ones: font 3 gives 3 * 65536
        // + 527 = 197135. The unsigned shift avoids signed overflow for large numbers.
        Record(int32_t(uint32_t(n) << 16) + 527);
        return -1;
      }
      changechars(0, f);
      // Keeps the document's number, not the host's, since the two numberings differ.
      pSave->state.rtffont = n;
      noteunknownfontusage(int16_t(n));
      return 0;
    }
    case 96:
      if (requirenumber(&n)) return -1;
      changechars(2, HalfPoints(n));
      return 0;
    case 39: {
      if (requirenumber(&n)) return -1;
      int32_t c = matchxnum(pCRec, n);
      if (c == -1) {
        Record(int32_t(uint32_t(n) << 16) + 529);
        return -1;
      }
      changechars(3, c);
      return 0;
    }
    case 269: case 63: {
      if (requirenumber(&n)) return -1;
      // The shift is stored as a fraction of the type size: 6 half points at 12 points give 3 /
      // 12, or 16384 in Fixed. It uses the size in force now, so a size set later does not change
      // the fraction.
      Fixed b = FixDiv(HalfPoints(n), curchars()->size);
      changechars(6, t->code == 269 ? Clamp(-int64_t(b)) : b);
      return 0;
    }
    case 73:
      if (requirenumber(&n)) return -1;
      if (mac) {
        n &= 63;
        if (n >= 57) n |= 192;
      }
      changechars(5, Clamp(int64_t(n) * 65536));
      return 0;
    case 303:
      if (requirenumber(&n)) return -1;
      changechars(8, n);
      return 0;
    case 59:
      if (requirenumber(&n)) return -1;
      pSave->state.deffont = n;
      return 0;
    case 45: {
      // The page-number character is a special run; the text after it is not.
      int32_t kind = curchars()->runkind;
      changechars(7, 6);
      rtfputchar(4);
      changechars(7, kind);
      return 0;
    }
    // Paragraph formatting.
    case 159: setdefaultparafmt(); return 0;
    case 221:
      if (requirenumber(&n)) return -1;
      return registerstylechange(n);
    case 207: changepara(8, 0); return 0;
    case 205: changepara(8, 1); return 0;
    case 208: changepara(8, 2); return 0;
    case 206: changepara(8, 3); return 0;
    case 126:
      if (requirenumber(&n)) return -1;
      // Left and first-line indent may not add up to less than zero. With a first-line indent of
      // -36 points, a left indent of 18 is raised to 36.
      changepara(9, std::max(MKPTS(std::max(n, 0)), Clamp(-int64_t(curpara()->firstindent))));
      return 0;
    case 77:
      if (requirenumber(&n)) return -1;
      // The same rule from the other side: with a left indent of 18 points, a first-line indent of
      // -36 is cut to -18.
      changepara(10, std::max(MKPTS(n), Clamp(-int64_t(curpara()->leftindent))));
      return 0;
    case 216:
      if (requirenumber(&n)) return -1;
      changepara(11, MKPTS(std::max(n, 0)));
      return 0;
    case 223: case 222:
      if (requirenumber(&n)) return -1;
      changepara(t->code == 223 ? 13 : 14, MKPTS(n));
      return 0;
    case 235: {
      if (requirenumber(&n)) return -1;
      if (n == 1000) {
        changepara(12, 0);
        changepara(1, 0);
      } else if (n >= 0) {
        Fixed size = curchars()->size;
        // A fifth of the type size is taken off before the comparison. If MKPTS gives 18 points
        // for 12-point type, tl is 15.6, so type 12 gets the 3.6 points beyond the size. If tl is
        // below the size, both values go back to 0.
        Fixed tl = Clamp(int64_t(MKPTS(n)) - size / 5);
        if (size > tl) {
          changepara(12, 0);
          changepara(1, 0);
        } else {
          changepara(1, 1);
          changepara(12, Clamp(int64_t(tl) - size));
        }
      } else {
        changepara(1, 0);
        // A negative number gives its magnitude. INT32_MIN has no positive counterpart, so the
        // largest value stands in for it.
        changepara(12, MKPTS(n == INT32_MIN ? INT32_MAX : -n));
      }
      return 0;
    }
    case 121: changepara(3, 1); changepara(2, 1); return 0;
    case 122: changepara(0, 1); return 0;
    case 19: changepara(4, 1); changepara(5, 1); return 0;
    case 29: changepara(4, 1); return 0;
    case 20: changepara(5, 1); return 0;
    case 27: BothRules(1 << 16, 0); return 0;
    case 30: BothRules(12 << 16, 0); return 0;
    case 24: BothRules(1 << 15, 0); return 0;
    case 22: BothRules(1 << 16, RuleStyle(5)); return 0;
    case 23: BothRules(1 << 16, RuleStyle(1)); return 0;
    case 28:
      changepara(17, 1 << 15);
      changepara(21, 0);
      changepara(16, 0);
      changepara(20, 0);
      return 0;
    case 31: {
      if (requirenumber(&n)) return -1;
      changepara(6, 0);
      changepara(7, 0);
      // The drawing font's metrics, as the export measures them.
      FontInfo fi{};
      GetFontInfo(&fi);
      Fixed scale = 1 << 16;
      // Falls back to a scale of 1.0 when the host gives none or one that is not positive, since
      // both offsets are divided by it.
      if (adget_docscale(&scale) || scale <= 0) scale = 1 << 16;
      changepara(18, Clamp(int64_t(MKPTS(n)) + FixDiv(Fixed(fi.ascent) << 16, scale)));
      changepara(22, Clamp(int64_t(MKPTS(n)) + FixDiv(Fixed(fi.descent) << 16, scale)));
      return 0;
    }
    case 262:
      if (requirenumber(&n)) return -1;
      // Kind and leader were set by words before this one. They apply to this stop and are reset
      // right after it, so the next stop starts plain.
      AddTab(n);
      pSave->state.tabkind = 0;
      pSave->state.tableader = ' ';
      return 0;
    case 252: pSave->state.tabkind = 1; return 0;
    case 254: pSave->state.tabkind = 2; return 0;
    case 253: pSave->state.tabkind = 3; pSave->state.tabalign = '.'; return 0;
    case 248: pSave->state.tableader = int16_t(0xFF95); return 0;
    case 249: pSave->state.tableader = '-'; return 0;
    case 250: pSave->state.tableader = int16_t(0xFFD0); return 0;
    case 251: pSave->state.tableader = '_'; return 0;
    // Characters.
    case kPar: case 232: return ParagraphEnd();
    case 127: return rtfputchar(7);
    case 240: return rtfputchar(9);
    case 154: return rtfputchar(12);
    case 56: return rtfputchar(11);
    case 68: return rtfputchar(0xD1);
    case 69: return rtfputchar(0xD0);
    case 136: return rtfputchar(0xD4);
    case 218: return rtfputchar(0xD5);
    case 125: return rtfputchar(0xD2);
    case 209: return rtfputchar(0xD3);
    case 32: return rtfputchar(mac ? 0xA5 : tomacroman(0x95));
    case 6: return rtfputchar(31);
    case 288: return rtfputchar(6);
    case 1: return rtfputdocbyte('{');
    case 2: return rtfputdocbyte('}');
    case 285: return rtfputdocbyte('\\');
    case 286: case 290:
      Face(0x0080, true);
      rtfputchar(t->code == 286 ? '-' : ' ');
      Face(0x0080, false);
      return 0;
    case 4: {
      Token next;
      if (int16_t e = get_token(&next)) return e;
      if (next.code != kText || TokenLength(next) < 2) return -1;
      // The two hex digits are the start of an ordinary text token. For e9t the byte is 0xE9, the
      // t moves to the front with its final zero, and the shortened token goes back to be read as
      // text.
      char* p = *next.text;
      char hex[3] = {p[0], p[1], 0};
      uint8_t b = 0;
      shextobin(&b, hex);
      std::memmove(p, p + 2, std::strlen(p + 2) + 1);
      if (*p) oldT = next;
      HostChar c;
      if (docbyte(currentcodepage(), b, &c) == 0) return 0;
      return rtfputhostchar(c);
    }
    case 291: {
      Token next;
      if (int16_t e = get_token(&next)) return e;
      if (next.code != kText) return -1;
      char* p = *next.text;
      size_t len = std::strlen(p);
      // Expects ASCII, two digits and a closing angle bracket, 8 characters in all. ASCII65>x puts
      // out byte 65 and hands x back; text of another shape is handed back whole.
      if (len >= 8 && std::strncmp(p, "ASCII", 5) == 0 && p[7] == '>') {
        if (p[5] < '0' || p[5] > '9' || p[6] < '0' || p[6] > '9') return -1;
        int v = (p[5] - '0') * 10 + (p[6] - '0');
        std::memmove(p, p + 8, len - 7);
        if (*p) oldT = next;
        return rtfputchar(uint8_t(v));
      }
      oldT = next;
      return 0;
    }
    case 41: {
      uint32_t now = 0;
      GetDateTime(&now);
      Str255 s;
      DateString(now, longDate, s, nullptr);
      return PStringText(s);
    }
    case 46: {
      uint32_t now = 0;
      GetDateTime(&now);
      Str255 s;
      TimeString(now, false, s, nullptr);
      return PStringText(s);
    }
    case 42: return NumberText(Fntnum, nullptr);
    case 40: {
      unsigned char s[256];
      // String 1, the separator that makeblocknote puts behind a label, follows the number here
      // too.
      return NumberText(Annonum, GETRTFS(s, 1));
    }
    // Met in the middle of a group, this drops what remains of it; the enclosing context still has
    // its own handler.
    case 5: pSave->state.handler = chnull; return 0;
    case 105:
      if (requirenumber(&n)) return -1;
      Fntnum = n;
      return 0;
    case 282:
      if (int16_t e = OptionalNumber(&n, &got)) return e;
      if (got) pSave->state.uc = std::clamp(n, 0, 255);
      return 0;
    case 312:
      if (requirenumber(&n)) return -1;
      // Replaces the code page that setcharset chose. A Macintosh document keeps its own, and zero
      // or negative numbers are ignored.
      if (Charset != kMac && n > 0) docCodepage = n;
      return 0;
    // Tables: a tab between the cells of a row, a paragraph end after it.
    case kCell: case kNestCell:
      // A tab still waiting means that no text came since the last cell ended. It is written now,
      // so A, kCell, kCell, C gives A, two tabs, C.
      if (pendingcell) {
        pendingcell = false;
        rtfputchar(9);  // an empty cell
      }
      pendingcell = true;
      return 0;
    case kRow: case kNestRow:
      // The last cell's tab is dropped, because the paragraph end takes its place.
      pendingcell = false;
      return ParagraphEnd();
    // Clears the two bits that tokens 310 and 311 set.
    case kNoSuperSub: Face(0x0020 | 0x0040, false); return 0;
    case kNumber: return 0;
    default:
      if (RequiresNumber(t->code)) return requirenumber(&n) ? -1 : 0;
      return OptionalNumber(&n, &got);
  }
}
