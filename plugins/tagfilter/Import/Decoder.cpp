// The tag decoder: one tag from its '<' to its '>', applied to the read
// record (text mode) or to the work records of a definition.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/Dialogs.h"
#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "Import/ImportState.h"
#include "tagfilter/FunctionGroups.h"
#include "glue/TextHelpers.h"

namespace tagimport {

namespace {

// Fixed is 16.16, so this is 1.0. Limits on percentages are scaled by it before the division by
// 100: a shade of 50 is min(50 * 65536, 100 * 65536) / 100 = 32768, which is 0.5.
constexpr Fixed kOne = 0x10000;
// Handlers return 0 to go on to the next item. This value makes decodetags show the corrupt-file
// warning; any other non-zero result ends the tag without that warning, because the handler has
// already dealt with the user.
constexpr int16_t kSyntax = -1;

// One call's targets and flags.
struct Targets {
  // Holds the caller's record during the item loop even in a definition, so a non-null value does
  // not mean that text may be written. Handlers test definition first and pass null to putbyte
  // when it is set.
  adreadrec* rec;
  bool definition;
  // Can change in the middle of a tag: ParagraphTag redirects it to the paragraph style's own
  // attributes. Read it again after calling that function.
  txtattrib* ct;
  paraattrib* pt;
  txtattrib normal;  // the definition mode's local character target
  bool* textflag;
  // Set by the x prefix for the one character style that follows, and makes ApplyStyle replace the
  // attributes whole.
  bool x = false;
  // Set when an item took its value from the style through $, which lets decodetags step over one
  // more $ behind it.
  bool usedefaultval = false;
};

Fixed Abs(Fixed v) { return v < 0 ? -v : v; }

// Enters a paragraph tag of a definition: from now on a paragraph style
// sheet is being defined.
void ParagraphTag(ImportState& st, Targets& t) {
  // Only the first paragraph item of a definition gets past this test. In text mode the paragraph
  // target is the read record and there is nothing to switch.
  if (!t.definition || st.parastyle) return;
  st.parastyle = true;
  // A charstyle of -2 means that the paragraph style carries its own character attributes. What
  // the tag has set so far is copied there and later items write there too: in B*L*C the B lands
  // in ct, and *L moves the whole set across.
  if (st.theparastyle.charstyle == -2) {
    st.theparastyle.attributes = *t.ct;
    t.ct = &st.theparastyle.attributes;
  }
}

// The fields the style comparison covers.
bool txtdiff(const txtattrib& a, const txtattrib& b) {
  // The low three bits of styleflags are left out here, and getOverrides keeps them in the target.
  // The two field lists must stay the same, or a difference would be detected that the copy does
  // not carry over.
  return a.font != b.font || a.face != b.face || a.size != b.size || a.scale != b.scale || a.color != b.color ||
         (a.styleflags & 0xF8) != (b.styleflags & 0xF8) || a.shade != b.shade || a.kern != b.kern ||
         a.track != b.track || a.baseline != b.baseline;
}

// Copies the fields that txtdiff compares and leaves the others, such as runkind, as the target
// has them.
void getOverrides(txtattrib& target, const txtattrib& n) {
  target.font = n.font;
  target.face = n.face;
  target.size = n.size;
  target.scale = n.scale;
  target.color = n.color;
  // Takes the top five bits from the new style and keeps the target's low three: target 0x85 with
  // new 0x1A gives 0x05 | 0x18 = 0x1D.
  target.styleflags = uint8_t((target.styleflags & 0x07) | (n.styleflags & 0xF8));
  target.shade = n.shade;
  target.kern = n.kern;
  target.track = n.track;
  target.baseline = n.baseline;
}

// Compares the target with the style applied last. If they still agree, or x was given, the new
// style replaces everything; if they have drifted apart, only the fields of getOverrides are
// taken.
void ApplyStyle(ImportState& st, Targets& t, const txtattrib& n) {
  if (!t.x && txtdiff(*t.ct, st.currtext)) getOverrides(*t.ct, n);
  else *t.ct = n;
  // Must come after the comparison, which needs the previous style. From here on this is the base
  // for the next comparison and the source for $$ references.
  st.currtext = n;
}

// Gets a colour name, either quoted or through a one-letter shorthand, and looks it up in the
// colour list. The result is never negative: with no list, or a name that is not in it, the number
// is 1.
int16_t getcolorid(ImportState& st) {
  unsigned char name[256];
  name[0] = 0;
  if (isquote(cur(st))) {
    getname(st, name, 256);
  } else {
    // Entry 3 serves every letter not named in the switch, and is also the fallback below for a
    // quoted name that reads as empty.
    int k = 3;
    switch (cur(st)) {
      case 'C': case 'c': k = 0; break;
      case 'M': case 'm': k = 1; break;
      case 'Y': case 'y': k = 2; break;
      case 'W': case 'w': k = 4; break;
      default: break;
    }
    // The strings are length-prefixed, so the length byte is copied along with the characters.
    std::memcpy(name, st.colorstrs[k], size_t(st.colorstrs[k][0]) + 1);
    adv(st);
  }
  if (!name[0]) std::memcpy(name, st.colorstrs[3], size_t(st.colorstrs[3][0]) + 1);
  Handle list = ad::adcolor_343();
  int16_t c = list ? ad::adcolor_363(list, name, 0) : -4;
  return c < 0 ? 1 : c;
}

// The value source of a character attribute: 0 a number follows, 1 `$`,
// 2 `$$`.
int StyleRef(ImportState& st, Targets& t) {
  if (cur(st) != '$') return 0;
  adv(st);
  // Set for both forms. Callers that must not lose a following $ have to clear it again, as the $
  // item in Item does.
  t.usedefaultval = true;
  if (cur(st) == '$') {
    adv(st);
    return 2;
  }
  return 1;
}

// $$ means the character style applied last, a single $ the character attributes of the paragraph.
// Call it only with a non-zero result from StyleRef.
const txtattrib& RefAttr(ImportState& st, int ref) { return ref == 2 ? st.currtext : st.paratext; }

// Flips one face bit and, only when that turned it on, clears its rival. With face 0x0040 the item
// + gives 0x0060 and then 0x0020; a second + gives 0 and does not bring 0x0040 back.
void Toggle(txtattrib* ct, uint16_t bit, uint16_t clears) {
  ct->face ^= bit;
  if (ct->face & bit) ct->face &= uint16_t(~clears);
}

int16_t Version(ImportState& st, Targets& t) {
  uint32_t major = 0, minor = 0;
  int digits = 0;
  bool point = false;
  while (st.tag_count > 0) {
    uint8_t b = cur(st);
    if (b >= '0' && b <= '9') {
      // At most two digits count on each side of the point; a third one ends the number and stays
      // unread.
      if (digits == 2) break;
      // Both pairs hold one digit per four bits. The first minor digit goes to the high half, so
      // 1.5 and 1.50 both give 0x50, while a single major digit stays in the low half.
      if (!point) major = major * 16 + uint32_t(b - '0');
      else minor |= uint32_t(b - '0') << (digits == 0 ? 4 : 0);
      ++digits;
    } else if (b == '.' && !point) {
      point = true;
      digits = 0;
    } else {
      break;
    }
    if (!adv(st)) return kSyntax;
  }
  st.filevers = (major & 0xFF) << 24 | (minor & 0xFF) << 16;
  // The suffix EA is looked for only from 2.0 on; in an older file an E would be left for Item to
  // read.
  if (st.filevers >= 0x02000000 && cur(st) == 'E') {
    if (!adv(st) || cur(st) != 'A') return kSyntax;
    if (!adv(st)) return kSyntax;
    if (!st.warningshown && !askquestion(4, warnstatus.ea.show, warnstatus.ea.answer)) {
      // The user declined. The record is marked as cancelled, and -2 is returned instead of
      // kSyntax so that no corrupt-file warning follows the answer.
      st.fserr = 0;
      t.rec->cancelled = 1;
      return -2;
    }
  }
  // From 2.0 on the version has to be the last thing in its tag. Older files may have more items
  // behind it.
  if (st.filevers >= 0x02000000 && cur(st) != '>') return kSyntax;
  // A version of zero raises no question. Otherwise the user is asked only when the file is newer
  // than this filter's own version.
  if (st.filevers && st.filevers > filtervers && !askquestion(3, warnstatus.version.show, warnstatus.version.answer)) {
    st.fserr = 0;
    t.rec->cancelled = 1;
    return -2;
  }
  return 0;
}

// Turns the letter after a backslash into one byte of text. A ! before it asks for the
// non-breaking variant, which is the same byte with face bit 0x0080 set on the current attributes.
int16_t Special(ImportState& st, Targets& t) {
  bool nb = false;
  if (cur(st) == '!') {
    nb = true;
    if (!adv(st)) return 0;
  }
  uint8_t b = cur(st);
  uint8_t put = 0;
  bool variant = false, mark = false;
  // The flag variant means that ! has an effect on the byte, and mark that the bit is set even
  // without it. The letters d, h, i and n have neither, so a ! before them is accepted and changes
  // nothing.
  switch (b) {
    case 't': put = 9, mark = true; break;
    case 9: put = 9, variant = true; break;
    case 's': case ' ': put = 32, variant = true; break;
    case '-': put = 45, variant = true; break;
    case 'f': put = 0xCA, variant = true; break;
    case 'm': put = 0xD1, variant = true; break;
    case 'p': put = 0x10, variant = true; break;
    case 'q': put = 0x0F, variant = true; break;
    case 'b': case 'c':
      adv(st);
      // The null flag pointer keeps a break from being reported as text to the caller.
      putbyte(st, t.definition ? nullptr : t.rec, b == 'b' ? 0x0C : 0x0B, nullptr);
      // Has to follow putbyte, which sets lstchr to the byte just written; after a break the last
      // character must count as a return.
      st.lstchr = 13;
      return 0;
    case 'd': put = 0x1D; break;
    case 'h': put = 0x1F; break;
    case 'i': put = 0x1E; break;
    case 'n': put = 7; break;
    case '<': case '>': case '@': case '\\': put = b; break;
    case '#': {
      if (!adv(st)) return 0;
      uint8_t v = 0;
      getascii(st, &v);
      // With a conversion table loaded, codes from 128 up are translated and the non-breaking test
      // is skipped. Codes 0xCA and 0xD1 can therefore be marked by ! only while no table is
      // loaded; 32 and 45 can be marked in either case.
      if (v >= 128 && st.charsethndl) {
        v = uint8_t((*st.charsethndl)[v]);
      } else if (nb && (v == 32 || v == 45 || v == 0xCA || v == 0x0F || v == 0x10 || v == 0xD1)) {
        t.ct->face |= 0x0080;
        st.nobreakchar = true;
      }
      putbyte(st, t.definition ? nullptr : t.rec, v, t.textflag);
      return 0;
    }
    case '2': case '3': case '4':
      if (!adv(st)) return 0;
      // Counts as a placeholder only if it ends the tag: 2, 3 and 4 give runkind 5, 6 and 7, and
      // byte 4 stands in the text. With anything else behind the digit a # is written and one byte
      // is passed over. The > is left for decodetags.
      if (cur(st) == '>') {
        t.ct->runkind = 5 + (b - '2');
        putbyte(st, t.definition ? nullptr : t.rec, 4, t.textflag);
        st.pseudochars = true;
      } else {
        putbyte(st, t.definition ? nullptr : t.rec, '#', t.textflag);
        adv(st);
      }
      return 0;
    default:
      return 0;  // read as the next tag letter
  }
  // The result is ignored on purpose of order: the byte is already chosen and is still written
  // when the tag ends right here.
  adv(st);
  if (mark || (variant && nb)) {
    t.ct->face |= 0x0080;
    st.nobreakchar = true;
  }
  putbyte(st, t.definition ? nullptr : t.rec, put, t.textflag);
  return 0;
}

// Handles the part after @: a name, $ for the default style, $p for the style of the current
// paragraph, or nothing. The style numbers it stores are 1-based, and 0 stands for no style.
int16_t CharStyle(ImportState& st, Targets& t) {
  unsigned char name[256];
  if (!adv(st)) return 0;
  // In append mode the names are only collected. A style not yet in the list is entered from
  // Normal, and neither the text attributes nor the current style number change.
  if (st.appendinfo) {
    if (cur(st) != '>' && cur(st) != '$' && getcharname(st, name) && styleundefined(st, name, false, nullptr))
      defstyle(st, name, 2, t.rec);
    return 0;
  }
  // A bare @ drops the link to the style but leaves the attributes as they are.
  if (cur(st) == '>') {
    st.curr_textstyleid = 0;
    return 0;
  }
  if (cur(st) == '$') {
    adv(st);
    if (cur(st) == 'p') {
      adv(st);
      parastylerec p{};
      // The fetched record supplies only the style number; the attributes come from st.paratext.
      // Its tabs belong to this call and have to be released here.
      if (fetchpara(st.curr_parastyleid, &p)) {
        st.curr_textstyleid = p.charstyle;
        ApplyStyle(st, t, st.paratext);
        releasetabs(p.tabs);
      }
      return 0;
    }
    ApplyStyle(st, t, st.defaulttextstyle.attributes);
    st.curr_textstyleid = 1;
    return 0;
  }
  if (!getcharname(st, name)) return 0;
  int16_t i = 0;
  bool found = getstylebyname2(name, &st.thetextstyle, &i, false);
  if (!found) {
    // A name used before its definition is created from Normal. defstyle does not hand back the
    // number, so the lookup is repeated; if the style still cannot be found, the default style is
    // used below.
    if (int16_t e = defstyle(st, name, 2, t.rec)) return e;
    found = getstylebyname2(name, &st.thetextstyle, &i, false);
  }
  if (found) {
    ApplyStyle(st, t, st.thetextstyle.attributes);
    // The lookup gives a 0-based position, while the current style is held 1-based.
    st.curr_textstyleid = int16_t(i + 1);
  } else {
    ApplyStyle(st, t, st.defaulttextstyle.attributes);
    st.curr_textstyleid = 1;
  }
  return 0;
}

// Takes over the list handle in each mode: it is stored in the style, stored in the read record,
// or disposed of. The caller must not touch it afterwards.
void SetTabs(ImportState& st, Targets& t, Handle list, uint16_t count) {
  if (t.definition) {
    // The style's previous tabs go first, since the handle is overwritten below.
    releasetabs(st.theparastyle.tabs);
    st.theparastyle.tabs.host0 = 0;
    st.theparastyle.tabs.count = count;
    // A style with no tabs holds a null handle, so a handle that came with a count of zero is
    // freed here.
    if (count == 0 && list) DisposeHandle(list), list = nullptr;
    st.theparastyle.tabs.tabs = list;
    return;
  }
  if (st.appendinfo) {
    if (list) DisposeHandle(list);
    return;
  }
  if (t.rec->tabs) {
    // savedtabs may be the same handle as the one about to be disposed of. Clearing it keeps it
    // from pointing at freed memory.
    if (t.rec->tabs == st.savedtabs) st.savedtabs = nullptr;
    DisposeHandle(t.rec->tabs);
  }
  t.rec->tabs = list;
}

// Consumes through the next ')'.
void SkipParen(ImportState& st) {
  while (st.tag_count > 0 && cur(st) != ')')
    if (!adv(st)) return;
  adv(st);
}

// Reads a list of position, kind and fill entries in parentheses and replaces the target's tabs
// with it. A list without one usable entry leaves the target with no tabs.
int16_t Tabs(ImportState& st, Targets& t) {
  if (cur(st) == '$') {
    adv(st);
    t.usedefaultval = true;
    // The target gets its own copy, because SetTabs takes ownership and st.currtabs has to keep
    // its handle.
    SetTabs(st, t, copytabs(st.currtabs), st.currtabs.count);
    return 0;
  }
  if (cur(st) == '(' && !adv(st)) return 0;
  std::vector<tabentry> list;
  Fixed last = 0;
  for (int guard = 0; guard < 4096 && st.tag_count > 0; ++guard) {
    if (cur(st) == ')') {
      adv(st);
      break;
    }
    if (cur(st) == '>') break;
    Fixed pos = 0;
    // When a position cannot be read, the rest of the list is skipped up to its closing
    // parenthesis. The entries read before it are kept.
    if (!buf2fixed(st, 12, &pos)) {
      SkipParen(st);
      break;
    }
    tabentry e{};
    e.position = pos;
    if (cur(st) == ',') {
      if (!adv(st)) break;
      uint8_t b = cur(st);
      if (b >= '0' && b <= '9') {
        // The digit is not consumed here; the step before the fill does that. Digits without a
        // case of their own, such as 0, leave kind at zero.
        if (b == '1') e.kind = 1;
        else if (b == '2') e.kind = 2;
        else if (b == '3' || b == '4') e.kind = 3, e.alignchar = 1;
        else if (b == '5') e.kind = 3, e.alignchar = 2;
      } else if (isquote(b)) {
        if (!adv(st)) break;
        uint8_t ch = cur(st);
        if (!adv(st)) break;
        if (isquote(cur(st)) && !adv(st)) break;
        // In files up to version 1.50, and in those without a version, a quoted point or comma
        // means the same as the digits 3 and 5. They are turned into the same codes 1 and 2.
        if (st.filevers <= 0x01500000 && ch == '.') ch = 1;
        else if (st.filevers <= 0x01500000 && ch == ',') ch = 2;
        e.kind = 3;
        e.alignchar = ch;
      }
    }
    // Moves to the first byte inside the fill's quotes. After a quoted alignment character the
    // cursor is on the comma, so comma and quote make 2; after a kind digit the digit itself is
    // still to be passed, which makes 3.
    if (!adv(st, cur(st) == ',' ? 2 : 3)) break;
    uint8_t f = cur(st);
    // From 1.70 on the fill starts with a digit. After 2 come two characters, packed high byte
    // first: 2ab gives 0x6162. After another digit comes one character. A space at this place
    // means the older form without a digit.
    if (st.filevers >= 0x01700000 && f != ' ') {
      if (!adv(st)) break;
      if (f == '2') {
        uint8_t f1 = cur(st);
        if (!adv(st)) break;
        uint8_t f2 = cur(st);
        if (!adv(st)) break;
        e.fill = uint16_t(f1 << 8 | f2);
      } else {
        e.fill = cur(st);
        if (!adv(st, 2)) break;
      }
    } else {
      e.fill = f;
      if (!adv(st)) break;
      // The older form may hold a second fill character before the closing quote; it is passed
      // over and only the first is used.
      if (!isquote(cur(st)) && !adv(st)) break;
    }
    if (isquote(cur(st)) && !adv(st)) break;
    if (cur(st) == ',' && !adv(st)) break;
    // Only positions that rise strictly from above zero are kept. Of 72, 36 and 144 the 36 is
    // dropped, but its entry has been read in full so that the cursor stands at the next one.
    if (pos > 0 && pos > last) {
      list.push_back(e);
      last = pos;
    }
  }
  Handle h = nullptr;
  // If the memory cannot be had, the handle is null and the count passed on is 0, so the two
  // always agree.
  if (!list.empty() && PtrToHand(list.data(), &h, Size(list.size() * sizeof(tabentry)))) h = nullptr;
  if (t.definition) st.theparastyle.tabs.host0 = 0;
  SetTabs(st, t, h, h ? uint16_t(list.size()) : 0);
  return 0;
}

// Reads six measures, then the grid flag and the hyphenation language. A $ in place of the list
// copies the whole current paragraph format, and a $ for one measure copies just that one.
int16_t ParaFormat(ImportState& st, Targets& t) {
  paraattrib* pt = t.pt;
  if (cur(st) == '$') {
    adv(st);
    t.usedefaultval = true;
    *pt = st.currpara;
    return 0;
  }
  if (cur(st) == '(' && !adv(st)) return 0;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      // A measure without a comma in front of it keeps its old value. One byte is passed over and
      // the loop goes on with the next measure.
      if (cur(st) != ',') {
        if (!adv(st)) return 0;
        continue;
      }
      if (!adv(st)) return 0;
    }
    // An empty entry is an error here, and it makes decodetags give up the whole tag.
    if (cur(st) == ',') return kSyntax;
    // This array and the one below must keep the same order. The tests for 1 (first indent) and 3
    // (leading) depend on it too.
    Fixed* field[6] = {&pt->leftindent, &pt->firstindent, &pt->rightindent, &pt->leading, &pt->spacebefore,
                       &pt->spaceafter};
    const Fixed* style[6] = {&st.currpara.leftindent, &st.currpara.firstindent, &st.currpara.rightindent,
                             &st.currpara.leading, &st.currpara.spacebefore, &st.currpara.spaceafter};
    if (cur(st) == '$') {
      adv(st);
      *field[i] = *style[i];
      if (i == 3) pt->paraflags = uint8_t((pt->paraflags & ~0x20) | (st.currpara.paraflags & 0x20));
      continue;
    }
    // Has to be noted before the number is read, since a sign in front of the leading makes it
    // relative: +2 sets flag 0x20, while 14 clears it.
    bool sign = cur(st) == '+' || cur(st) == '-';
    Fixed v = 0;
    if (!buf2fixed(st, 12, &v)) continue;
    // Leading and first indent may be negative. The other four measures are raised to at least 0.
    if (i == 3) {
      pt->paraflags = uint8_t(sign ? pt->paraflags | 0x20 : pt->paraflags & ~0x20);
      *field[i] = v;
    } else if (i == 1) {
      *field[i] = v;
    } else {
      *field[i] = std::max(v, 0);
    }
  }
  if (cur(st) == ',' && !adv(st)) return 0;
  // An entry that is neither G nor $ clears the flag, so it never keeps the value it had before
  // this tag.
  if (cur(st) == 'G') pt->paraflags |= 0x40;
  else if (cur(st) == '$') pt->paraflags = uint8_t((pt->paraflags & ~0x40) | (st.currpara.paraflags & 0x40));
  else pt->paraflags &= uint8_t(~0x40);
  if (!adv(st)) return 0;
  // A language name is only looked for in files that gave a version. Without one, or with an entry
  // that is neither quoted nor $, the document's language is used.
  if (st.filevers) {
    if (cur(st) == ',') {
      if (!adv(st)) return 0;
      if (isquote(cur(st))) pt->hyphlanguage = gethyphlang(st);
      else if (cur(st) == '$') pt->hyphlanguage = st.currpara.hyphlanguage, adv(st);
      else pt->hyphlanguage = st.doclanguage;
    } else {
      pt->hyphlanguage = st.doclanguage;
    }
  } else {
    pt->hyphlanguage = st.doclanguage;
  }
  if (cur(st) == ')') adv(st);
  return 0;
}

// Each letter it knows calls ParagraphTag before it stores anything, which in a definition turns
// the line into a paragraph style. An unknown letter returns before that and leaves the definition
// as it was.
int16_t ParagraphItem(ImportState& st, Targets& t) {
  if (!adv(st)) return 0;
  paraattrib* pt = t.pt;
  uint8_t b = cur(st);
  switch (b) {
    case 'L': case 'C': case 'R': case 'J': case 'F':
      ParagraphTag(st, t), pt = t.pt;
      pt->align = b == 'L' ? 0 : b == 'C' ? 1 : b == 'R' ? 2 : b == 'J' ? 3 : 4;
      adv(st);
      return 0;
    case 'h': {
      ParagraphTag(st, t), pt = t.pt;
      if (!adv(st)) return 0;
      if (cur(st) == '$') {
        adv(st);
        t.usedefaultval = true;
        pt->hjindex = st.currpara.hjindex;
        return 0;
      }
      unsigned char name[256];
      if (!getname(st, name, 64)) return 0;
      hjrec h{};
      int16_t number = 0;
      // An unknown name leaves the paragraph's H&J set unchanged.
      if (ad::adhandj_910(name, &h, &number)) pt->hjindex = number;
      return 0;
    }
    case 'd': {
      ParagraphTag(st, t), pt = t.pt;
      if (!adv(st)) return 0;
      if (cur(st) == '0') {
        pt->dropcapchars = pt->dropcaplines = 0;
        adv(st);
        return 0;
      }
      if (cur(st) == '(' && !adv(st)) return 0;
      // Reads one of the two drop cap numbers, from the style for $ or as an amount without sign
      // of at most 8: 12 gives 8, and -3 gives 3.
      auto value = [&](uint8_t style, uint8_t* out) {
        if (cur(st) == '$') {
          adv(st);
          *out = style;
          return true;
        }
        Fixed v = 0;
        if (!buf2fixed(st, 2, &v)) return false;
        *out = uint8_t(std::min<int>(std::abs(whole(v)), 8));
        return true;
      };
      uint8_t chars = 0, lines = 0;
      if (value(st.currpara.dropcapchars, &chars)) {
        pt->dropcapchars = chars;
        if (cur(st) == ',') {
          if (!adv(st)) return 0;
          // Characters and lines belong together. If the line count cannot be read, the character
          // count is put back to 0, so that no half-set drop cap remains.
          if (value(st.currpara.dropcaplines, &lines)) pt->dropcaplines = lines;
          else pt->dropcapchars = 0;
        } else if (chars == 0) {
          pt->dropcaplines = 0;
        }
      }
      if (!adv(st)) return 0;
      if (cur(st) == ')') adv(st);
      return 0;
    }
    case 'k': {
      ParagraphTag(st, t), pt = t.pt;
      if (!adv(st)) return 0;
      uint8_t which = cur(st);
      if (!adv(st)) return 0;
      if (which == 't') {
        // Flags 0x10 and 0x08 work as a pair: A sets both, a range sets 0x10 and clears 0x08, and
        // 0 clears only 0x10. keepstart and keepend are written for a range or for $.
        if (cur(st) == 'A' || cur(st) == 'a') {
          pt->paraflags |= 0x18;
        } else if (cur(st) == '0') {
          pt->paraflags &= uint8_t(~0x10);
        } else if (cur(st) == '(') {
          if (!adv(st)) return 0;
          if (cur(st) == '$') {
            adv(st);
            pt->paraflags = uint8_t((pt->paraflags & ~0x18) | (st.currpara.paraflags & 0x18));
            pt->keepstart = st.currpara.keepstart;
            pt->keepend = st.currpara.keepend;
          } else {
            Fixed a = 0, e = 0;
            bool ok = buf2fixed(st, 2, &a);
            if (cur(st) == ',' && adv(st)) ok = buf2fixed(st, 2, &e) && ok;
            else ok = false;
            // Both numbers are needed; with one missing nothing changes. Each is held within 1 to
            // 50, so (0,60) is stored as 1 and 50.
            if (ok) {
              pt->keepstart = uint8_t(std::clamp<int>(whole(a), 1, 50));
              pt->keepend = uint8_t(std::clamp<int>(whole(e), 1, 50));
              pt->paraflags = uint8_t((pt->paraflags | 0x10) & ~0x08);
            }
          }
        }
      } else if (which == 'n') {
        if (cur(st) == '1') pt->paraflags |= 0x80;
        else if (cur(st) == '$') pt->paraflags = uint8_t((pt->paraflags & ~0x80) | (st.currpara.paraflags & 0x80));
        else pt->paraflags &= uint8_t(~0x80);
      } else {
        return 0;
      }
      adv(st);
      return 0;
    }
    case 'p':
      ParagraphTag(st, t), pt = t.pt;
      if (!adv(st)) return 0;
      return ParaFormat(st, t);
    case 'r': {
      ParagraphTag(st, t), pt = t.pt;
      if (!adv(st)) return 0;
      if (decoderules(st, pt, &st.currpara)) return kSyntax;
      if (cur(st) == ')') adv(st);
      return 0;
    }
    case 't':
      ParagraphTag(st, t), pt = t.pt;
      if (!adv(st)) return 0;
      return Tabs(st, t);
    default:
      return 0;  // read as the next tag letter
  }
}

// Reads one item, its letter and its value, and leaves the cursor behind it. The current byte is
// kept in b because the cursor moves on before the value is stored.
int16_t Item(ImportState& st, Targets& t) {
  txtattrib* ct = t.ct;
  uint8_t b = cur(st);
  switch (b) {
    // Clears all face bits, including the non-breaking mark 0x0080 that Special sets.
    case 'P': ct->face = 0; adv(st); return 0;
    case 'B': Toggle(ct, 0x0001, 0); adv(st); return 0;
    case 'I': Toggle(ct, 0x0002, 0); adv(st); return 0;
    // U and W exclude each other, as do + and -, and K and H. Each pair names the other's bit as
    // the one to clear.
    case 'U': Toggle(ct, 0x0004, 0x1000); adv(st); return 0;
    case 'O': Toggle(ct, 0x0008, 0); adv(st); return 0;
    case 'S': Toggle(ct, 0x0010, 0); adv(st); return 0;
    case '+': Toggle(ct, 0x0020, 0x0040); adv(st); return 0;
    case '-': Toggle(ct, 0x0040, 0x0020); adv(st); return 0;
    case 'V': Toggle(ct, 0x0100, 0); adv(st); return 0;
    case '/': Toggle(ct, 0x0200, 0); adv(st); return 0;
    case 'K': Toggle(ct, 0x0400, 0x0800); adv(st); return 0;
    case 'H': Toggle(ct, 0x0800, 0x0400); adv(st); return 0;
    case 'W': Toggle(ct, 0x1000, 0x0004); adv(st); return 0;
    case '$': {
      int ref = StyleRef(st, t);
      ct->face = RefAttr(st, ref).face;
      // StyleRef has already read both forms here, so a further $ is an item of its own and must
      // not be skipped by decodetags.
      t.usedefaultval = false;
      return 0;
    }
    case 'f': {
      if (!adv(st)) return 0;
      if (int ref = StyleRef(st, t)) ct->font = RefAttr(st, ref).font;
      else ct->font = getfontid(st);
      if (isquote(cur(st))) adv(st);
      return 0;
    }
    // These letters share one way of reading a value but differ when no number follows: shade and
    // scale go to 1.0 and track to 0, while size, kern and baseline keep their old values.
    case 'z': case 's': case 'h': case 'y': case 'k': case 't': case 'b': {
      if (!adv(st)) return 0;
      if (int ref = StyleRef(st, t)) {
        const txtattrib& s = RefAttr(st, ref);
        switch (b) {
          case 'z': ct->size = s.size; break;
          case 's': ct->shade = s.shade; break;
          case 'h': case 'y': ct->scale = s.scale, ct->setscalevertical(s.scalevertical()); break;
          case 'k': ct->kern = s.kern; break;
          case 't': ct->track = s.track; break;
          case 'b': ct->baseline = s.baseline; break;
        }
        return 0;
      }
      Fixed v = 0;
      bool ok = buf2fixed(st, 12, &v);
      switch (b) {
        case 'z':
          if (ok) ct->size = std::clamp(Abs(v), 2 * kOne, 720 * kOne);
          break;
        case 's':
          ct->shade = ok ? std::min(Abs(v), 100 * kOne) / 100 : kOne;
          break;
        case 'h': case 'y':
          if (ok) {
            // The percentage is limited to 25 to 400 and stored as a factor: 150 becomes 98304,
            // which is 1.5. The letters h and y use the same field and differ only in the
            // direction flag.
            ct->scale = std::clamp(Abs(v), 25 * kOne, 400 * kOne) / 100;
            ct->setscalevertical(b == 'y');
          } else {
            ct->scale = kOne;
          }
          break;
        case 'k':
          // Kern is taken as a whole number, whereas track below keeps its fraction.
          if (ok) ct->kern = std::clamp<int32_t>(whole(v), -500, 500) * kOne;
          break;
        case 't':
          ct->track = ok ? std::clamp(v, -500 * kOne, 500 * kOne) : 0;
          break;
        case 'b':
          if (ok) {
            // Stored as a fraction of the current size, so a z in the same tag has to come first
            // to count. A shift of 6 at size 12 gives 0.5. Files with a version have the opposite
            // sign, and the same 6 is stored as -0.5.
            Fixed f = FixDiv(v, ct->size);
            f = std::clamp(f, -3 * kOne, 3 * kOne);
            ct->baseline = st.filevers ? -f : f;
          }
          break;
      }
      return 0;
    }
    case 'c':
      if (!adv(st)) return 0;
      if (int ref = StyleRef(st, t)) ct->color = RefAttr(st, ref).color;
      else ct->color = getcolorid(st);
      return 0;
    case 'i': {
      if (!adv(st)) return 0;
      Fixed v = 0;
      if (buf2fixed(st, 12, &v)) {
        int s = whole(v);
        // Every script the host has; the others are Roman.
        ct->script = uint8_t(s == 1 || s == 2 || s == 3 || s == 5 || s == 6 || s == 7 || s == 25 || s == 29 ? s : 0);
      }
      return 0;
    }
    case 'a': {
      if (!adv(st)) return 0;
      int ref = StyleRef(st, t);
      if (ref == 2) {
        *ct = st.currtext;
      } else if (ref == 1 && !st.appendinfo) {
        parastylerec p{};
        // The fetch only tests whether the paragraph style exists, since the attributes come from
        // st.paratext. The tabs that came with the record are released at once.
        if (fetchpara(st.curr_parastyleid, &p)) *ct = st.paratext, releasetabs(p.tabs);
        else *ct = st.defaulttextstyle.attributes;
      }
      return 0;
    }
    case 'e': {
      if (!adv(st)) return 0;
      // The old table goes before the number is read. Any number other than 1 or 2 therefore
      // switches conversion off, and bytes are then taken as they stand.
      if (st.charsethndl) ReleaseResource(st.charsethndl);
      st.charsethndl = nullptr;
      Fixed v = 0;
      if (buf2fixed(st, 4, &v) && (whole(v) == 1 || whole(v) == 2)) {
        Handle h = GetResource(FourCC("CONV"), int16_t(20000 + whole(v) - 1));
        // The size must be exactly 256, because Special indexes the table with any byte value from
        // 128 to 255.
        if (h && GetHandleSize(h) == 256) st.charsethndl = h;
        else if (h) ReleaseResource(h);
      }
      return 0;
    }
    case 'x':
      if (!adv(st)) return 0;
      if (cur(st) != '@') return kSyntax;
      t.x = true;
      return CharStyle(st, t);
    case '@':
      return CharStyle(st, t);
    case '\\':
      if (!adv(st)) return 0;
      return Special(st, t);
    case '*':
      return ParagraphItem(st, t);
    case 'v':
      if (!adv(st)) return 0;
      return Version(st, t);
    case '\'':
      if (!adv(st)) return 0;
      while (st.tag_count > 0 && cur(st) != '\'' && cur(st) != '\\' && cur(st) != '>' && cur(st) != 13)
        if (!adv(st)) return 0;
      adv(st);
      return 0;
    case '?':
      if (!adv(st)) return 0;
      if (cur(st) == '-' && !adv(st)) return 0;
      adv(st);
      return 0;
    case '^':
      if (!adv(st)) return 0;
      if (cur(st) == 'f') {
        Fixed v = 0;
        if (!adv(st)) return 0;
        buf2fixed(st, 12, &v);
      }
      while (st.tag_count > 0 && cur(st) != ')' && cur(st) != 13 && cur(st) != '>')
        if (!adv(st)) return 0;
      adv(st);
      return 0;
    case '|':
      // Makes decodetags return success at once, with the rest of the tag unread.
      st.stopread = true;
      return 0;
    case 'A':
      if (!adv(st)) return 0;
      // If this sets hiddenflag, decodetags ends the tag there with success, without waiting for a
      // >.
      return starthidden(st, t.rec);
    case 'X': {
      if (!adv(st)) return 0;
      uint8_t k = cur(st);
      if (k == 'O') {
        if (!st.appendinfo) st.indexposhndl.push_back(*t.rec->textend);
        adv(st);
        return 0;
      }
      if (k == 'I' || k == 'C') {
        if (k == 'I' && !st.appendinfo) st.indexposhndl.push_back(*t.rec->textend);
        if (!adv(st)) return 0;
        if (int16_t e = decodeindex(st, t.rec)) {
          if (warnstatus.corrupt.show) ad::aderror_637(e);
          // The specific error has been shown already, if warnings are on, so -2 avoids the
          // general corrupt-file warning on top of it.
          return -2;
        }
        return 0;
      }
      return pluginpayload(st, t.rec);
    }
    case ',': case '.': case 13:
      adv(st);
      return 0;
    case ':':
      // A colon lets a tag go on over a line end, so a return right behind it is passed over too.
      if (adv(st) && cur(st) == 13) adv(st);
      return 0;
    default:
      return kSyntax;
  }
}

}  // namespace

// Adds one byte to the record's text. With a null record, or a record that is full, it does
// nothing at all: lstchr and the caller's flag also stay as they were. The highest index written
// is 245.
void putbyte(ImportState& st, adreadrec* rec, uint8_t b, bool* textflag) {
  // A tag never makes a record longer than the host takes.
  if (!rec || !rec->textbuf || st.index >= 246) return;
  rec->textbuf[st.index++] = char(b);
  st.lstchr = b;
  if (textflag) *textflag = true;
}

void corruptwarning() {
  if (!warnstatus.corrupt.show) return;
  unsigned char text[256];
  GetFilterString(5, text);
  ParamText(text, nullptr, nullptr, nullptr);
  ad::aderror_624(1, 0, nullptr);
}

// When the question is not to be shown, the stored answer is returned without a dialog. Otherwise
// only result 1 of the dialog counts as yes.
bool askquestion(int16_t item, uint8_t show, uint8_t answer) {
  if (!show) return answer != 0;
  unsigned char text[256];
  GetFilterString(item, text);
  ParamText(text, nullptr, nullptr, nullptr);
  return ad::aderror_624(2, 0, nullptr) == 1;
}

// Runs Item over one tag. It returns 0 with the cursor still on the closing >, which the caller
// has to pass, or early after a stop or hidden text. Every failure, and a tag that runs out,
// returns -1 with fserr cleared, so -1 is the only sign of it.
int16_t decodetags(ImportState& st, adreadrec* rec, bool* textflag, bool definitionmode) {
  Targets t{rec, definitionmode, nullptr, nullptr, st.defaulttextstyle.attributes, textflag};
  if (definitionmode) {
    t.pt = &st.theparastyle.paragraph;
    // With no character style being defined, the items write to a local copy of the default
    // attributes, which is dropped on return unless a paragraph item copies it into the paragraph
    // style first.
    t.ct = st.textstyle ? &st.thetextstyle.attributes : &t.normal;
    if (st.parastyle && st.theparastyle.charstyle == -2) t.ct = &st.theparastyle.attributes;
    t.rec = nullptr;
  } else {
    t.ct = rec->textattr;
    t.pt = rec->paraattr;
  }
  if (!definitionmode) t.rec = rec;
  if (!adv(st)) {
    st.fserr = 0;
    return -1;
  }
  // A doubled < is a literal one. In a definition nothing is written for it.
  if (cur(st) == '<') {
    putbyte(st, t.definition ? nullptr : t.rec, '<', textflag);
    return 0;
  }
  // Puts the record back for a definition as well, because the version and index items use it
  // directly.
  t.rec = rec;
  for (int guard = 0; guard < (1 << 24); ++guard) {
    // Both flags hold for one item only. A leftover x would make a later style in the same tag
    // replace everything.
    t.x = false;
    t.usedefaultval = false;
    if (st.tag_count <= 0) break;
    int16_t r = Item(st, t);
    if (r == kSyntax) {
      corruptwarning();
      st.fserr = 0;
      return -1;
    }
    if (r) {
      st.fserr = 0;
      return -1;
    }
    // Tested before the check for a used-up tag, so a stop sign as the very last byte still counts
    // as success.
    if (st.stopread) return 0;
    if (st.tag_count <= 0) break;
    // Items such as *t and *p read only one $ themselves. In *t$$ the second one is passed over
    // here and is not taken for a face item.
    if (t.usedefaultval && cur(st) == '$' && !adv(st)) break;
    if (cur(st) == '>' || st.hiddenflag) return 0;
  }
  st.fserr = 0;
  return -1;
}

// Reads a paragraph rule, the one above for the letter a and the one below for any other letter.
// Returns -1 only for an empty entry between two commas, which ParagraphItem turns into a syntax
// error.
int16_t decoderules(ImportState& st, paraattrib* target, const paraattrib* style) {
  bool above = cur(st) == 'a';
  pararule& rule = above ? target->ruleabove : target->rulebelow;
  const pararule& srule = above ? style->ruleabove : style->rulebelow;
  const uint8_t on = above ? 0x04 : 0x02;
  // The length flag: above in paraflags, below in paraflags2; the offset
  // flag in paraflags2.
  const uint8_t lenbit = above ? 0x01 : 0x80, offbit = above ? 0x40 : 0x20;
  // A reference, because the length flag lies in a different byte for each of the two rules.
  // Changes through it go straight into the target.
  uint8_t& lenflags = above ? target->paraflags : target->paraflags2;
  if (!adv(st)) return 0;
  if (cur(st) == '0') {
    rule = above ? st.defaultparastyle.paragraph.ruleabove : st.defaultparastyle.paragraph.rulebelow;
    target->paraflags &= uint8_t(~on);
    lenflags &= uint8_t(~lenbit);
    adv(st);
    return 0;
  }
  if (cur(st) == '$') {
    // The values alone would not be enough: the on flag, the length flag and the offset flag are
    // kept outside the rule and are copied one by one, so the other rule's bits survive.
    rule = srule;
    target->paraflags = uint8_t((target->paraflags & ~on) | (style->paraflags & on));
    lenflags = uint8_t((lenflags & ~lenbit) | ((above ? style->paraflags : style->paraflags2) & lenbit));
    target->paraflags2 = uint8_t((target->paraflags2 & ~offbit) | (style->paraflags2 & offbit));
    adv(st);
    return 0;
  }
  if (cur(st) == '(' && !adv(st)) return 0;
  // The order is width, style, colour, shade, left, right, offset. The length flag travels with
  // left and the offset flag with the offset.
  for (int i = 0; i < 7; ++i) {
    if (cur(st) == ',') {
      if (!adv(st)) return 0;
      if (cur(st) == ',') return -1;
    } else if (i == 0 && cur(st) == ',') {
      return -1;
    }
    if (cur(st) == '$') {
      adv(st);
      switch (i) {
        case 0: rule.width = srule.width; break;
        case 1: rule.style = srule.style; break;
        case 2: rule.color = srule.color; break;
        case 3: rule.shade = srule.shade; break;
        case 4:
          rule.left = srule.left;
          lenflags = uint8_t((lenflags & ~lenbit) | ((above ? style->paraflags : style->paraflags2) & lenbit));
          break;
        case 5: rule.right = srule.right; break;
        case 6:
          rule.offset = srule.offset;
          target->paraflags2 = uint8_t((target->paraflags2 & ~offbit) | (style->paraflags2 & offbit));
          break;
      }
      continue;
    }
    Fixed v = 0;
    switch (i) {
      case 0:
        if (buf2fixed(st, 12, &v)) rule.width = std::max(v, 0);
        break;
      case 1: {
        int16_t number = 0;
        if (isquote(cur(st))) {
          unsigned char name[256];
          uint8_t out[172];
          // The style's number is taken from bytes 168 and 169 of the returned record. For an
          // unknown name it stays 0.
          if (getname(st, name, 256) && ad::adlandf_450(name, out, 0)) std::memcpy(&number, out + 168, 2);
        } else if (buf2fixed(st, 5, &v)) {
          uint8_t out[172];
          // A number is used only if a style with that number exists; otherwise the rule gets
          // style 0.
          number = ad::adlandf_448(whole(v), out, 0) ? whole(v) : 0;
        }
        // Only the low byte is kept and is read as signed, so 255 becomes -1.
        rule.style = int16_t(int8_t(number & 0xFF));
        break;
      }
      case 2: {
        int16_t c = getcolorid(st);
        rule.color = c < 0 ? 0 : int16_t(c & 0xFF);
        if (isquote(cur(st))) adv(st);
        break;
      }
      case 3:
        if (buf2fixed(st, 12, &v)) rule.shade = std::min(v < 0 ? -v : v, 100 * kOne) / 100;
        break;
      case 4:
      case 5: {
        // A T in front of the left indent sets the length flag and its absence clears it. In front
        // of the right indent it is passed over without effect.
        bool tflag = cur(st) == 'T' || cur(st) == 't';
        if (tflag && !adv(st)) return 0;
        if (i == 4) lenflags = uint8_t(tflag ? lenflags | lenbit : lenflags & ~lenbit);
        if (buf2fixed(st, 12, &v)) (i == 4 ? rule.left : rule.right) = v;
        break;
      }
      case 6:
        if (buf2fixed(st, 12, &v)) {
          if (cur(st) == '%') {
            adv(st);
            // A percentage is stored as a positive fraction and marked by the flag: 25% gives
            // 16384, which is 0.25. Without the sign the value is a distance, may be negative, and
            // the flag is cleared.
            rule.offset = (v < 0 ? -v : v) / 100;
            target->paraflags2 |= offbit;
          } else {
            rule.offset = v;
            target->paraflags2 &= uint8_t(~offbit);
          }
        }
        break;
    }
    if (st.tag_count <= 0) return 0;
  }
  // Comes last, so a list that breaks off at a comma or behind a number returns earlier and does
  // not switch the rule on.
  target->paraflags |= on;
  return 0;
}

}  // namespace tagimport
