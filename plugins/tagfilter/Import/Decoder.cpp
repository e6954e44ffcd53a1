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

constexpr Fixed kOne = 0x10000;
constexpr int16_t kSyntax = -1;

// One call's targets and flags.
struct Targets {
  adreadrec* rec;
  bool definition;
  txtattrib* ct;
  paraattrib* pt;
  txtattrib normal;  // the definition mode's local character target
  bool* textflag;
  bool x = false;
  bool usedefaultval = false;
};

Fixed Abs(Fixed v) { return v < 0 ? -v : v; }

// Enters a paragraph tag of a definition: from now on a paragraph style
// sheet is being defined.
void ParagraphTag(Targets& t) {
  if (!t.definition || parastyle) return;
  parastyle = true;
  if (theparastyle.charstyle == -2) {
    theparastyle.attributes = *t.ct;
    t.ct = &theparastyle.attributes;
  }
}

// The fields the style comparison covers.
bool txtdiff(const txtattrib& a, const txtattrib& b) {
  return a.font != b.font || a.face != b.face || a.size != b.size || a.scale != b.scale || a.color != b.color ||
         (a.styleflags & 0xF8) != (b.styleflags & 0xF8) || a.shade != b.shade || a.kern != b.kern ||
         a.track != b.track || a.baseline != b.baseline;
}

void getOverrides(txtattrib& target, const txtattrib& n) {
  target.font = n.font;
  target.face = n.face;
  target.size = n.size;
  target.scale = n.scale;
  target.color = n.color;
  target.styleflags = uint8_t((target.styleflags & 0x07) | (n.styleflags & 0xF8));
  target.shade = n.shade;
  target.kern = n.kern;
  target.track = n.track;
  target.baseline = n.baseline;
}

void ApplyStyle(Targets& t, const txtattrib& n) {
  if (!t.x && txtdiff(*t.ct, currtext)) getOverrides(*t.ct, n);
  else *t.ct = n;
  currtext = n;
}

int16_t getcolorid() {
  unsigned char name[256];
  name[0] = 0;
  if (isquote(cur())) {
    getname(name, 256);
  } else {
    int k = 3;
    switch (cur()) {
      case 'C': case 'c': k = 0; break;
      case 'M': case 'm': k = 1; break;
      case 'Y': case 'y': k = 2; break;
      case 'W': case 'w': k = 4; break;
      default: break;
    }
    std::memcpy(name, colorstrs[k], size_t(colorstrs[k][0]) + 1);
    adv();
  }
  if (!name[0]) std::memcpy(name, colorstrs[3], size_t(colorstrs[3][0]) + 1);
  Handle list = ad::adcolor_343();
  int16_t c = list ? ad::adcolor_363(list, name, 0) : -4;
  return c < 0 ? 1 : c;
}

// The value source of a character attribute: 0 a number follows, 1 `$`,
// 2 `$$`.
int StyleRef(Targets& t) {
  if (cur() != '$') return 0;
  adv();
  t.usedefaultval = true;
  if (cur() == '$') {
    adv();
    return 2;
  }
  return 1;
}

const txtattrib& RefAttr(int ref) { return ref == 2 ? currtext : paratext; }

void Toggle(txtattrib* ct, uint16_t bit, uint16_t clears) {
  ct->face ^= bit;
  if (ct->face & bit) ct->face &= uint16_t(~clears);
}

int16_t Version(Targets& t) {
  uint32_t major = 0, minor = 0;
  int digits = 0;
  bool point = false;
  while (tag_count > 0) {
    uint8_t b = cur();
    if (b >= '0' && b <= '9') {
      if (digits == 2) break;
      if (!point) major = major * 16 + uint32_t(b - '0');
      else minor |= uint32_t(b - '0') << (digits == 0 ? 4 : 0);
      ++digits;
    } else if (b == '.' && !point) {
      point = true;
      digits = 0;
    } else {
      break;
    }
    if (!adv()) return kSyntax;
  }
  filevers = (major & 0xFF) << 24 | (minor & 0xFF) << 16;
  if (filevers >= 0x02000000 && cur() == 'E') {
    if (!adv() || cur() != 'A') return kSyntax;
    if (!adv()) return kSyntax;
    if (!warningshown && !askquestion(4, warnstatus.ea.show, warnstatus.ea.answer)) {
      fserr = 0;
      t.rec->cancelled = 1;
      return -2;
    }
  }
  if (filevers >= 0x02000000 && cur() != '>') return kSyntax;
  if (filevers && filevers > filtervers && !askquestion(3, warnstatus.version.show, warnstatus.version.answer)) {
    fserr = 0;
    t.rec->cancelled = 1;
    return -2;
  }
  return 0;
}

int16_t Special(Targets& t) {
  bool nb = false;
  if (cur() == '!') {
    nb = true;
    if (!adv()) return 0;
  }
  uint8_t b = cur();
  uint8_t put = 0;
  bool variant = false, mark = false;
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
      adv();
      putbyte(t.definition ? nullptr : t.rec, b == 'b' ? 0x0C : 0x0B, nullptr);
      lstchr = 13;
      return 0;
    case 'd': put = 0x1D; break;
    case 'h': put = 0x1F; break;
    case 'i': put = 0x1E; break;
    case 'n': put = 7; break;
    case '<': case '>': case '@': case '\\': put = b; break;
    case '#': {
      if (!adv()) return 0;
      uint8_t v = 0;
      getascii(&v);
      if (v >= 128 && charsethndl) {
        v = uint8_t((*charsethndl)[v]);
      } else if (nb && (v == 32 || v == 45 || v == 0xCA || v == 0x0F || v == 0x10 || v == 0xD1)) {
        t.ct->face |= 0x0080;
        nobreakchar = true;
      }
      putbyte(t.definition ? nullptr : t.rec, v, t.textflag);
      return 0;
    }
    case '2': case '3': case '4':
      if (!adv()) return 0;
      if (cur() == '>') {
        t.ct->runkind = 5 + (b - '2');
        putbyte(t.definition ? nullptr : t.rec, 4, t.textflag);
        pseudochars = true;
      } else {
        putbyte(t.definition ? nullptr : t.rec, '#', t.textflag);
        adv();
      }
      return 0;
    default:
      return 0;  // read as the next tag letter
  }
  adv();
  if (mark || (variant && nb)) {
    t.ct->face |= 0x0080;
    nobreakchar = true;
  }
  putbyte(t.definition ? nullptr : t.rec, put, t.textflag);
  return 0;
}

int16_t CharStyle(Targets& t) {
  unsigned char name[256];
  if (!adv()) return 0;
  if (appendinfo) {
    if (cur() != '>' && cur() != '$' && getcharname(name) && styleundefined(name, false, nullptr))
      defstyle(name, 2, t.rec);
    return 0;
  }
  if (cur() == '>') {
    curr_textstyleid = 0;
    return 0;
  }
  if (cur() == '$') {
    adv();
    if (cur() == 'p') {
      adv();
      parastylerec p{};
      if (fetchpara(curr_parastyleid, &p)) {
        curr_textstyleid = p.charstyle;
        ApplyStyle(t, paratext);
        releasetabs(p.tabs);
      }
      return 0;
    }
    ApplyStyle(t, defaulttextstyle.attributes);
    curr_textstyleid = 1;
    return 0;
  }
  if (!getcharname(name)) return 0;
  int16_t i = 0;
  bool found = getstylebyname2(name, &thetextstyle, &i, false);
  if (!found) {
    if (int16_t e = defstyle(name, 2, t.rec)) return e;
    found = getstylebyname2(name, &thetextstyle, &i, false);
  }
  if (found) {
    ApplyStyle(t, thetextstyle.attributes);
    curr_textstyleid = int16_t(i + 1);
  } else {
    ApplyStyle(t, defaulttextstyle.attributes);
    curr_textstyleid = 1;
  }
  return 0;
}

void SetTabs(Targets& t, Handle list, uint16_t count) {
  if (t.definition) {
    releasetabs(theparastyle.tabs);
    theparastyle.tabs.host0 = 0;
    theparastyle.tabs.count = count;
    if (count == 0 && list) DisposeHandle(list), list = nullptr;
    theparastyle.tabs.tabs = list;
    return;
  }
  if (appendinfo) {
    if (list) DisposeHandle(list);
    return;
  }
  if (t.rec->tabs) {
    if (t.rec->tabs == savedtabs) savedtabs = nullptr;
    DisposeHandle(t.rec->tabs);
  }
  t.rec->tabs = list;
}

// Consumes through the next ')'.
void SkipParen() {
  while (tag_count > 0 && cur() != ')')
    if (!adv()) return;
  adv();
}

int16_t Tabs(Targets& t) {
  if (cur() == '$') {
    adv();
    t.usedefaultval = true;
    SetTabs(t, copytabs(currtabs), currtabs.count);
    return 0;
  }
  if (cur() == '(' && !adv()) return 0;
  std::vector<tabentry> list;
  Fixed last = 0;
  for (int guard = 0; guard < 4096 && tag_count > 0; ++guard) {
    if (cur() == ')') {
      adv();
      break;
    }
    if (cur() == '>') break;
    Fixed pos = 0;
    if (!buf2fixed(12, &pos)) {
      SkipParen();
      break;
    }
    tabentry e{};
    e.position = pos;
    if (cur() == ',') {
      if (!adv()) break;
      uint8_t b = cur();
      if (b >= '0' && b <= '9') {
        if (b == '1') e.kind = 1;
        else if (b == '2') e.kind = 2;
        else if (b == '3' || b == '4') e.kind = 3, e.alignchar = 1;
        else if (b == '5') e.kind = 3, e.alignchar = 2;
      } else if (isquote(b)) {
        if (!adv()) break;
        uint8_t ch = cur();
        if (!adv()) break;
        if (isquote(cur()) && !adv()) break;
        if (filevers <= 0x01500000 && ch == '.') ch = 1;
        else if (filevers <= 0x01500000 && ch == ',') ch = 2;
        e.kind = 3;
        e.alignchar = ch;
      }
    }
    if (!adv(cur() == ',' ? 2 : 3)) break;
    uint8_t f = cur();
    if (filevers >= 0x01700000 && f != ' ') {
      if (!adv()) break;
      if (f == '2') {
        uint8_t f1 = cur();
        if (!adv()) break;
        uint8_t f2 = cur();
        if (!adv()) break;
        e.fill = uint16_t(f1 << 8 | f2);
      } else {
        e.fill = cur();
        if (!adv(2)) break;
      }
    } else {
      e.fill = f;
      if (!adv()) break;
      if (!isquote(cur()) && !adv()) break;
    }
    if (isquote(cur()) && !adv()) break;
    if (cur() == ',' && !adv()) break;
    if (pos > 0 && pos > last) {
      list.push_back(e);
      last = pos;
    }
  }
  Handle h = nullptr;
  if (!list.empty() && PtrToHand(list.data(), &h, Size(list.size() * sizeof(tabentry)))) h = nullptr;
  if (t.definition) theparastyle.tabs.host0 = 0;
  SetTabs(t, h, h ? uint16_t(list.size()) : 0);
  return 0;
}

int16_t ParaFormat(Targets& t) {
  paraattrib* pt = t.pt;
  if (cur() == '$') {
    adv();
    t.usedefaultval = true;
    *pt = currpara;
    return 0;
  }
  if (cur() == '(' && !adv()) return 0;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (cur() != ',') {
        if (!adv()) return 0;
        continue;
      }
      if (!adv()) return 0;
    }
    if (cur() == ',') return kSyntax;
    Fixed* field[6] = {&pt->leftindent, &pt->firstindent, &pt->rightindent, &pt->leading, &pt->spacebefore,
                       &pt->spaceafter};
    const Fixed* style[6] = {&currpara.leftindent, &currpara.firstindent, &currpara.rightindent,
                             &currpara.leading, &currpara.spacebefore, &currpara.spaceafter};
    if (cur() == '$') {
      adv();
      *field[i] = *style[i];
      if (i == 3) pt->paraflags = uint8_t((pt->paraflags & ~0x20) | (currpara.paraflags & 0x20));
      continue;
    }
    bool sign = cur() == '+' || cur() == '-';
    Fixed v = 0;
    if (!buf2fixed(12, &v)) continue;
    if (i == 3) {
      pt->paraflags = uint8_t(sign ? pt->paraflags | 0x20 : pt->paraflags & ~0x20);
      *field[i] = v;
    } else if (i == 1) {
      *field[i] = v;
    } else {
      *field[i] = std::max(v, 0);
    }
  }
  if (cur() == ',' && !adv()) return 0;
  if (cur() == 'G') pt->paraflags |= 0x40;
  else if (cur() == '$') pt->paraflags = uint8_t((pt->paraflags & ~0x40) | (currpara.paraflags & 0x40));
  else pt->paraflags &= uint8_t(~0x40);
  if (!adv()) return 0;
  if (filevers) {
    if (cur() == ',') {
      if (!adv()) return 0;
      if (isquote(cur())) pt->hyphlanguage = gethyphlang();
      else if (cur() == '$') pt->hyphlanguage = currpara.hyphlanguage, adv();
      else pt->hyphlanguage = doclanguage;
    } else {
      pt->hyphlanguage = doclanguage;
    }
  } else {
    pt->hyphlanguage = doclanguage;
  }
  if (cur() == ')') adv();
  return 0;
}

int16_t ParagraphItem(Targets& t) {
  if (!adv()) return 0;
  paraattrib* pt = t.pt;
  uint8_t b = cur();
  switch (b) {
    case 'L': case 'C': case 'R': case 'J': case 'F':
      ParagraphTag(t), pt = t.pt;
      pt->align = b == 'L' ? 0 : b == 'C' ? 1 : b == 'R' ? 2 : b == 'J' ? 3 : 4;
      adv();
      return 0;
    case 'h': {
      ParagraphTag(t), pt = t.pt;
      if (!adv()) return 0;
      if (cur() == '$') {
        adv();
        t.usedefaultval = true;
        pt->hjindex = currpara.hjindex;
        return 0;
      }
      unsigned char name[256];
      if (!getname(name, 64)) return 0;
      hjrec h{};
      int16_t number = 0;
      if (ad::adhandj_910(name, &h, &number)) pt->hjindex = number;
      return 0;
    }
    case 'd': {
      ParagraphTag(t), pt = t.pt;
      if (!adv()) return 0;
      if (cur() == '0') {
        pt->dropcapchars = pt->dropcaplines = 0;
        adv();
        return 0;
      }
      if (cur() == '(' && !adv()) return 0;
      auto value = [&](uint8_t style, uint8_t* out) {
        if (cur() == '$') {
          adv();
          *out = style;
          return true;
        }
        Fixed v = 0;
        if (!buf2fixed(2, &v)) return false;
        *out = uint8_t(std::min<int>(std::abs(whole(v)), 8));
        return true;
      };
      uint8_t chars = 0, lines = 0;
      if (value(currpara.dropcapchars, &chars)) {
        pt->dropcapchars = chars;
        if (cur() == ',') {
          if (!adv()) return 0;
          if (value(currpara.dropcaplines, &lines)) pt->dropcaplines = lines;
          else pt->dropcapchars = 0;
        } else if (chars == 0) {
          pt->dropcaplines = 0;
        }
      }
      if (!adv()) return 0;
      if (cur() == ')') adv();
      return 0;
    }
    case 'k': {
      ParagraphTag(t), pt = t.pt;
      if (!adv()) return 0;
      uint8_t which = cur();
      if (!adv()) return 0;
      if (which == 't') {
        if (cur() == 'A' || cur() == 'a') {
          pt->paraflags |= 0x18;
        } else if (cur() == '0') {
          pt->paraflags &= uint8_t(~0x10);
        } else if (cur() == '(') {
          if (!adv()) return 0;
          if (cur() == '$') {
            adv();
            pt->paraflags = uint8_t((pt->paraflags & ~0x18) | (currpara.paraflags & 0x18));
            pt->keepstart = currpara.keepstart;
            pt->keepend = currpara.keepend;
          } else {
            Fixed a = 0, e = 0;
            bool ok = buf2fixed(2, &a);
            if (cur() == ',' && adv()) ok = buf2fixed(2, &e) && ok;
            else ok = false;
            if (ok) {
              pt->keepstart = uint8_t(std::clamp<int>(whole(a), 1, 50));
              pt->keepend = uint8_t(std::clamp<int>(whole(e), 1, 50));
              pt->paraflags = uint8_t((pt->paraflags | 0x10) & ~0x08);
            }
          }
        }
      } else if (which == 'n') {
        if (cur() == '1') pt->paraflags |= 0x80;
        else if (cur() == '$') pt->paraflags = uint8_t((pt->paraflags & ~0x80) | (currpara.paraflags & 0x80));
        else pt->paraflags &= uint8_t(~0x80);
      } else {
        return 0;
      }
      adv();
      return 0;
    }
    case 'p':
      ParagraphTag(t), pt = t.pt;
      if (!adv()) return 0;
      return ParaFormat(t);
    case 'r': {
      ParagraphTag(t), pt = t.pt;
      if (!adv()) return 0;
      if (decoderules(pt, &currpara)) return kSyntax;
      if (cur() == ')') adv();
      return 0;
    }
    case 't':
      ParagraphTag(t), pt = t.pt;
      if (!adv()) return 0;
      return Tabs(t);
    default:
      return 0;  // read as the next tag letter
  }
}

int16_t Item(Targets& t) {
  txtattrib* ct = t.ct;
  uint8_t b = cur();
  switch (b) {
    case 'P': ct->face = 0; adv(); return 0;
    case 'B': Toggle(ct, 0x0001, 0); adv(); return 0;
    case 'I': Toggle(ct, 0x0002, 0); adv(); return 0;
    case 'U': Toggle(ct, 0x0004, 0x1000); adv(); return 0;
    case 'O': Toggle(ct, 0x0008, 0); adv(); return 0;
    case 'S': Toggle(ct, 0x0010, 0); adv(); return 0;
    case '+': Toggle(ct, 0x0020, 0x0040); adv(); return 0;
    case '-': Toggle(ct, 0x0040, 0x0020); adv(); return 0;
    case 'V': Toggle(ct, 0x0100, 0); adv(); return 0;
    case '/': Toggle(ct, 0x0200, 0); adv(); return 0;
    case 'K': Toggle(ct, 0x0400, 0x0800); adv(); return 0;
    case 'H': Toggle(ct, 0x0800, 0x0400); adv(); return 0;
    case 'W': Toggle(ct, 0x1000, 0x0004); adv(); return 0;
    case '$': {
      int ref = StyleRef(t);
      ct->face = RefAttr(ref).face;
      t.usedefaultval = false;
      return 0;
    }
    case 'f': {
      if (!adv()) return 0;
      if (int ref = StyleRef(t)) ct->font = RefAttr(ref).font;
      else ct->font = getfontid();
      if (isquote(cur())) adv();
      return 0;
    }
    case 'z': case 's': case 'h': case 'y': case 'k': case 't': case 'b': {
      if (!adv()) return 0;
      if (int ref = StyleRef(t)) {
        const txtattrib& s = RefAttr(ref);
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
      bool ok = buf2fixed(12, &v);
      switch (b) {
        case 'z':
          if (ok) ct->size = std::clamp(Abs(v), 2 * kOne, 720 * kOne);
          break;
        case 's':
          ct->shade = ok ? std::min(Abs(v), 100 * kOne) / 100 : kOne;
          break;
        case 'h': case 'y':
          if (ok) {
            ct->scale = std::clamp(Abs(v), 25 * kOne, 400 * kOne) / 100;
            ct->setscalevertical(b == 'y');
          } else {
            ct->scale = kOne;
          }
          break;
        case 'k':
          if (ok) ct->kern = std::clamp<int32_t>(whole(v), -500, 500) * kOne;
          break;
        case 't':
          ct->track = ok ? std::clamp(v, -500 * kOne, 500 * kOne) : 0;
          break;
        case 'b':
          if (ok) {
            Fixed f = FixDiv(v, ct->size);
            f = std::clamp(f, -3 * kOne, 3 * kOne);
            ct->baseline = filevers ? -f : f;
          }
          break;
      }
      return 0;
    }
    case 'c':
      if (!adv()) return 0;
      if (int ref = StyleRef(t)) ct->color = RefAttr(ref).color;
      else ct->color = getcolorid();
      return 0;
    case 'i': {
      if (!adv()) return 0;
      Fixed v = 0;
      if (buf2fixed(12, &v)) {
        int s = whole(v);
        // Every script the host has; the others are Roman.
        ct->script = uint8_t(s == 1 || s == 2 || s == 3 || s == 5 || s == 6 || s == 7 || s == 25 || s == 29 ? s : 0);
      }
      return 0;
    }
    case 'a': {
      if (!adv()) return 0;
      int ref = StyleRef(t);
      if (ref == 2) {
        *ct = currtext;
      } else if (ref == 1 && !appendinfo) {
        parastylerec p{};
        if (fetchpara(curr_parastyleid, &p)) *ct = paratext, releasetabs(p.tabs);
        else *ct = defaulttextstyle.attributes;
      }
      return 0;
    }
    case 'e': {
      if (!adv()) return 0;
      if (charsethndl) ReleaseResource(charsethndl);
      charsethndl = nullptr;
      Fixed v = 0;
      if (buf2fixed(4, &v) && (whole(v) == 1 || whole(v) == 2)) {
        Handle h = GetResource(FourCC("CONV"), int16_t(20000 + whole(v) - 1));
        if (h && GetHandleSize(h) == 256) charsethndl = h;
        else if (h) ReleaseResource(h);
      }
      return 0;
    }
    case 'x':
      if (!adv()) return 0;
      if (cur() != '@') return kSyntax;
      t.x = true;
      return CharStyle(t);
    case '@':
      return CharStyle(t);
    case '\\':
      if (!adv()) return 0;
      return Special(t);
    case '*':
      return ParagraphItem(t);
    case 'v':
      if (!adv()) return 0;
      return Version(t);
    case '\'':
      if (!adv()) return 0;
      while (tag_count > 0 && cur() != '\'' && cur() != '\\' && cur() != '>' && cur() != 13)
        if (!adv()) return 0;
      adv();
      return 0;
    case '?':
      if (!adv()) return 0;
      if (cur() == '-' && !adv()) return 0;
      adv();
      return 0;
    case '^':
      if (!adv()) return 0;
      if (cur() == 'f') {
        Fixed v = 0;
        if (!adv()) return 0;
        buf2fixed(12, &v);
      }
      while (tag_count > 0 && cur() != ')' && cur() != 13 && cur() != '>')
        if (!adv()) return 0;
      adv();
      return 0;
    case '|':
      stopread = true;
      return 0;
    case 'A':
      if (!adv()) return 0;
      return starthidden(t.rec);
    case 'X': {
      if (!adv()) return 0;
      uint8_t k = cur();
      if (k == 'O') {
        if (!appendinfo) indexposhndl.push_back(*t.rec->textend);
        adv();
        return 0;
      }
      if (k == 'I' || k == 'C') {
        if (k == 'I' && !appendinfo) indexposhndl.push_back(*t.rec->textend);
        if (!adv()) return 0;
        if (int16_t e = decodeindex(t.rec)) {
          if (warnstatus.corrupt.show) ad::aderror_637(e);
          return -2;
        }
        return 0;
      }
      return pluginpayload(t.rec);
    }
    case ',': case '.': case 13:
      adv();
      return 0;
    case ':':
      if (adv() && cur() == 13) adv();
      return 0;
    default:
      return kSyntax;
  }
}

}  // namespace

void putbyte(adreadrec* rec, uint8_t b, bool* textflag) {
  // A tag never makes a record longer than the host takes.
  if (!rec || !rec->textbuf || index >= 246) return;
  rec->textbuf[index++] = char(b);
  lstchr = b;
  if (textflag) *textflag = true;
}

void corruptwarning() {
  if (!warnstatus.corrupt.show) return;
  unsigned char text[256];
  GetFilterString(5, text);
  ParamText(text, nullptr, nullptr, nullptr);
  ad::aderror_624(1, 0, nullptr);
}

bool askquestion(int16_t item, uint8_t show, uint8_t answer) {
  if (!show) return answer != 0;
  unsigned char text[256];
  GetFilterString(item, text);
  ParamText(text, nullptr, nullptr, nullptr);
  return ad::aderror_624(2, 0, nullptr) == 1;
}

int16_t decodetags(adreadrec* rec, bool* textflag, bool definitionmode) {
  Targets t{rec, definitionmode, nullptr, nullptr, defaulttextstyle.attributes, textflag};
  if (definitionmode) {
    t.pt = &theparastyle.paragraph;
    t.ct = textstyle ? &thetextstyle.attributes : &t.normal;
    if (parastyle && theparastyle.charstyle == -2) t.ct = &theparastyle.attributes;
    t.rec = nullptr;
  } else {
    t.ct = rec->textattr;
    t.pt = rec->paraattr;
  }
  if (!definitionmode) t.rec = rec;
  if (!adv()) {
    fserr = 0;
    return -1;
  }
  if (cur() == '<') {
    putbyte(t.definition ? nullptr : t.rec, '<', textflag);
    return 0;
  }
  t.rec = rec;
  for (int guard = 0; guard < (1 << 24); ++guard) {
    t.x = false;
    t.usedefaultval = false;
    if (tag_count <= 0) break;
    int16_t r = Item(t);
    if (r == kSyntax) {
      corruptwarning();
      fserr = 0;
      return -1;
    }
    if (r) {
      fserr = 0;
      return -1;
    }
    if (stopread) return 0;
    if (tag_count <= 0) break;
    if (t.usedefaultval && cur() == '$' && !adv()) break;
    if (cur() == '>' || hiddenflag) return 0;
  }
  fserr = 0;
  return -1;
}

int16_t decoderules(paraattrib* target, const paraattrib* style) {
  bool above = cur() == 'a';
  pararule& rule = above ? target->ruleabove : target->rulebelow;
  const pararule& srule = above ? style->ruleabove : style->rulebelow;
  const uint8_t on = above ? 0x04 : 0x02;
  // The length flag: above in paraflags, below in paraflags2; the offset
  // flag in paraflags2.
  const uint8_t lenbit = above ? 0x01 : 0x80, offbit = above ? 0x40 : 0x20;
  uint8_t& lenflags = above ? target->paraflags : target->paraflags2;
  if (!adv()) return 0;
  if (cur() == '0') {
    rule = above ? defaultparastyle.paragraph.ruleabove : defaultparastyle.paragraph.rulebelow;
    target->paraflags &= uint8_t(~on);
    lenflags &= uint8_t(~lenbit);
    adv();
    return 0;
  }
  if (cur() == '$') {
    rule = srule;
    target->paraflags = uint8_t((target->paraflags & ~on) | (style->paraflags & on));
    lenflags = uint8_t((lenflags & ~lenbit) | ((above ? style->paraflags : style->paraflags2) & lenbit));
    target->paraflags2 = uint8_t((target->paraflags2 & ~offbit) | (style->paraflags2 & offbit));
    adv();
    return 0;
  }
  if (cur() == '(' && !adv()) return 0;
  for (int i = 0; i < 7; ++i) {
    if (cur() == ',') {
      if (!adv()) return 0;
      if (cur() == ',') return -1;
    } else if (i == 0 && cur() == ',') {
      return -1;
    }
    if (cur() == '$') {
      adv();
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
        if (buf2fixed(12, &v)) rule.width = std::max(v, 0);
        break;
      case 1: {
        int16_t number = 0;
        if (isquote(cur())) {
          unsigned char name[256];
          uint8_t out[172];
          if (getname(name, 256) && ad::adlandf_450(name, out, 0)) std::memcpy(&number, out + 168, 2);
        } else if (buf2fixed(5, &v)) {
          uint8_t out[172];
          number = ad::adlandf_448(whole(v), out, 0) ? whole(v) : 0;
        }
        rule.style = int16_t(int8_t(number & 0xFF));
        break;
      }
      case 2: {
        int16_t c = getcolorid();
        rule.color = c < 0 ? 0 : int16_t(c & 0xFF);
        if (isquote(cur())) adv();
        break;
      }
      case 3:
        if (buf2fixed(12, &v)) rule.shade = std::min(v < 0 ? -v : v, 100 * kOne) / 100;
        break;
      case 4:
      case 5: {
        bool tflag = cur() == 'T' || cur() == 't';
        if (tflag && !adv()) return 0;
        if (i == 4) lenflags = uint8_t(tflag ? lenflags | lenbit : lenflags & ~lenbit);
        if (buf2fixed(12, &v)) (i == 4 ? rule.left : rule.right) = v;
        break;
      }
      case 6:
        if (buf2fixed(12, &v)) {
          if (cur() == '%') {
            adv();
            rule.offset = (v < 0 ? -v : v) / 100;
            target->paraflags2 |= offbit;
          } else {
            rule.offset = v;
            target->paraflags2 &= uint8_t(~offbit);
          }
        }
        break;
    }
    if (tag_count <= 0) return 0;
  }
  target->paraflags |= on;
  return 0;
}

}  // namespace tagimport
