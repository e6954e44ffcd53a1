// Character attributes, paragraph attributes and tab specifications as the
// letters and values of tags, appended to cmdstr (the caller writes the
// enclosing "<" and ">").
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "Export/ExportState.h"
#include "glue/HostFunctions.h"

namespace tagexport {

namespace {

// Pairs one bit of a face word with the tag letter that stands for it.
struct Bit {
  uint16_t mask;
  char letter;
};

void Letter(char c) { cmdappend(reinterpret_cast<const uint8_t*>(&c), 1); }

// Turns a 16.16 fraction into a percentage: 0.5 (0x8000) becomes 50.0 (0x320000). The product is
// formed in 64 bits but returned as a Fixed, so it fits only while v stays below about 327.68 in
// size.
Fixed Times100(Fixed v) { return Fixed(int64_t(v) * 100); }

// The Fixed product, rounded as the platform's FixMul rounds.
Fixed FixProduct(Fixed a, Fixed b) {
  // The raw product carries 32 fraction bits; adding half a unit and shifting by 16 brings it back
  // to 16.16. For 0.5 times 12.0 the result is 0x60000, which is 6.0.
  int64_t p = int64_t(a) * int64_t(b);
  return Fixed((p + (int64_t(1) << 15)) >> 16);
}

// Writes letters only for what changed between the two faces, so the same letter turns an
// attribute on or off.
void FaceToggles(uint16_t cur, uint16_t prev) {
  for (Bit b : {Bit{0x0001, 'B'}, Bit{0x0002, 'I'}, Bit{0x0008, 'O'}, Bit{0x0010, 'S'}, Bit{0x0100, 'V'},
                Bit{0x0200, '/'}})
    if ((cur ^ prev) & b.mask) Letter(b.letter);
  // The two bits of a pair replace each other: going from 0x0020 to 0x0040 writes just "-", while
  // going from 0x0020 to neither writes "+" again to end it.
  const Bit pairs[3][2] = {{{0x0020, '+'}, {0x0040, '-'}}, {{0x0004, 'U'}, {0x1000, 'W'}}, {{0x0400, 'K'}, {0x0800, 'H'}}};
  for (const auto& p : pairs) {
    const Bit x = p[0], y = p[1];
    if (prev & x.mask) {
      if (cur & y.mask) Letter(y.letter);
      else if (!(cur & x.mask)) Letter(x.letter);
    } else if (prev & y.mask) {
      if (cur & x.mask) Letter(x.letter);
      else if (!(cur & y.mask)) Letter(y.letter);
    } else if (cur & x.mask) {
      Letter(x.letter);
    } else if (cur & y.mask) {
      Letter(y.letter);
    }
  }
}

// Tries the font without a list, then with the list from adfont_771, and last falls back to the
// name of font 0, so that the tag still gets its quoted name.
void FontName(txtattrib cur) {
  uint8_t name[256] = {0};
  if (!ad::adfont_775(&cur.font, name, 4, nullptr)) {
    Handle list = nullptr;
    ad::adfont_771(&list);
    if (!ad::adfont_775(&cur.font, name, 4, list)) {
      int16_t system = 0;
      // Clears the length byte so that nothing left by the failed lookups is taken for a name.
      name[0] = 0;
      ad::adfont_775(&system, name, 4, nullptr);
    }
  }
  escapename(name);
  cmdappend("\"");
  cmdpstr(name);
  cmdappend("\"");
}

// The language name of a paragraph (-1: the Normal style's language).
void LanguageName(uint8_t language) {
  if (language == 0xFF) language = doclanguage;
  int16_t file = -1;
  ad::adspell_1689(&file);
  if (file == -1) ad::adresource_1523(&file);
  // GetIndString searches from the current resource file, so that file is switched for the lookup
  // and put back afterwards.
  int16_t saved = CurResFile();
  UseResFile(file);
  Str255 name;
  name[0] = 0;
  // String indexes start at 1 while languages start at 0, so language 0 reads string 1.
  GetIndString(name, 499, int16_t(language + 1));
  UseResFile(saved);
  cmdpstr(name);
}

void Rule(const pararule& r, bool fulllength, bool fraction) {
  cmdvalue(100, r.width);
  cmdappend(",");
  // Styles 0 to 11 pass unchanged, 128 to 133 become 5 to 10, and everything else is written as 0.
  int16_t style = r.style <= 11 && r.style >= 0 ? r.style : r.style >= 128 && r.style <= 133 ? int16_t(r.style - 123) : 0;
  cmdint(style);
  cmdappend(",");
  uint8_t colour[300];
  // getcolorname writes at this index and moves it on, so it must start at 0; afterwards it is the
  // length, as no terminator is written.
  int32_t n = 0;
  getcolorname(r.color, colour, &n);
  cmdappend(colour, n);
  cmdappend(",");
  cmdvalue(100, Times100(r.shade));
  cmdappend(",");
  if (fulllength) cmdappend("T");
  cmdvalue(100, r.left);
  cmdappend(",");
  cmdvalue(100, r.right);
  cmdappend(",");
  if (fraction) {
    cmdvalue(100, Times100(r.offset));
    cmdappend("%");
  } else {
    cmdvalue(100, r.offset);
  }
}

bool RuleDiffers(const pararule& a, const pararule& b) {
  return a.width != b.width || a.style != b.style || a.color != b.color || a.shade != b.shade || a.left != b.left ||
         a.right != b.right || a.offset != b.offset;
}

}  // namespace

// A cmp of 0 writes the attributes whether or not they match prev; otherwise only differences are
// written. For a style definition (isdef) a nonzero cmp is also the id of the base style, whose
// attributes replace prev if it can be fetched.
void tattribtoftag(txtattrib cur, txtattrib prev, int16_t cmp, int16_t isdef) {
  if (isdef && cmp) {
    txtstylerec base{};
    if (fetchchar(cmp, &base)) prev = base.attributes;
  }
  const bool text = !isdef;
  if (text && txtchngd >= 3) {
    // The paragraph style is tested first, so "a$" wins when both styles match. Either match
    // replaces all the single tags.
    if (!txtdiff(&cur, &paratext)) {
      cmdappend("a$");
      return;
    }
    if (!txtdiff(&cur, &currtext)) {
      cmdappend("a$$");
      return;
    }
  }
  // "$" for the paragraph style's value, "$$" for the character style's.
  auto styleref = [&](bool sameAsPara, bool sameAsChar) {
    // A style definition must spell out its values, so references are refused there. The result
    // tells the caller whether the value is already written.
    if (!text) return false;
    if (sameAsPara) cmdappend("$");
    else if (sameAsChar) cmdappend("$$");
    return sameAsPara || sameAsChar;
  };
  if (!(cmp && cur.face == prev.face)) {
    if (text) {
      if (!styleref(cur.face == paratext.face, cur.face == currtext.face)) FaceToggles(cur.face, prev.face);
    } else {
      // A definition states the whole face instead of toggles: "P" comes first, then a letter for
      // each set bit, so 0x0003 gives "PBI" and 0 gives "P".
      cmdappend("P");
      for (Bit b : {Bit{0x0001, 'B'}, Bit{0x0002, 'I'}, Bit{0x0008, 'O'}, Bit{0x0010, 'S'}, Bit{0x0004, 'U'},
                    Bit{0x1000, 'W'}, Bit{0x0200, '/'}, Bit{0x0400, 'K'}, Bit{0x0800, 'H'}, Bit{0x0020, '+'},
                    Bit{0x0040, '-'}, Bit{0x0100, 'V'}})
        if (cur.face & b.mask) Letter(b.letter);
    }
  }
  // Comparisons use the stored value v, while written holds the same value in the unit of the tag.
  auto number = [&](char letter, Fixed v, Fixed p, Fixed para, Fixed chr, Fixed written) {
    if (cmp && v == p) return;
    Letter(letter);
    if (!styleref(v == para, v == chr)) cmdvalue(100, written);
  };
  number('s', cur.shade, prev.shade, paratext.shade, currtext.shade, Times100(cur.shade));
  number('t', cur.track, prev.track, paratext.track, currtext.track, cur.track);
  {
    auto same = [&](const txtattrib& o) { return cur.scale == o.scale && cur.scalevertical() == o.scalevertical(); };
    if (!(cmp && same(prev))) {
      Letter(cur.scalevertical() ? 'y' : 'h');
      if (!styleref(same(paratext), same(currtext))) cmdvalue(100, Times100(cur.scale));
    }
  }
  number('z', cur.size, prev.size, paratext.size, currtext.size, cur.size);
  number('k', cur.kern, prev.kern, paratext.kern, currtext.kern, cur.kern);
  // The baseline is stored as a fraction of the size with the opposite sign: 0.5 at size 12 is
  // written as -6.
  number('b', cur.baseline, prev.baseline, paratext.baseline, currtext.baseline, -FixProduct(cur.baseline, cur.size));
  if (!(cmp && cur.color == prev.color)) {
    Letter('c');
    if (!styleref(cur.color == paratext.color, cur.color == currtext.color)) {
      uint8_t colour[300];
      int32_t n = 0;
      getcolorname(cur.color, colour, &n);
      cmdappend(colour, n);
    }
  }
  if (!(cmp && cur.font == prev.font)) {
    Letter('f');
    if (!styleref(cur.font == paratext.font, cur.font == currtext.font)) FontName(cur);
  }
  // The bytes of a run of another script than its font's are that script's,
  // whether or not the host has the font.
  if (cmp ? ownscript(cur) != ownscript(prev) : ownscript(cur) != 0) {
    // Without cmp a script of 0 is left out; with cmp a return to 0 is written, to end the earlier
    // script.
    Letter('i');
    cmdint(ownscript(cur));
  }
}

// Appends at *index and advances it. The caller needs room for 257 bytes there: a name of up to
// 255 and two quotes. A colour that can't be looked up is written as K.
void getcolorname(int16_t colour, uint8_t* buffer, int32_t* index) {
  Handle list = ad::adcolor_343();
  uint8_t name[256] = {0};
  if (!list || !ad::adcolor_369(list, colour, 0, 64, name)) {
    buffer[(*index)++] = 'K';
    return;
  }
  static const char kLetters[5] = {'C', 'M', 'Y', 'K', 'W'};
  // kLetters and colorstrs must keep the same order. The comparison comes before escapename, so it
  // sees the plain name.
  for (int i = 0; i < 5; ++i)
    if (colorstrs[i] && CompareString(name, colorstrs[i], nullptr) == 0) {
      buffer[(*index)++] = uint8_t(kLetters[i]);
      return;
    }
  escapename(name);
  buffer[(*index)++] = '"';
  std::memcpy(buffer + *index, name + 1, name[0]);
  *index += name[0];
  buffer[(*index)++] = '"';
}

void pattribtoftag(paraattrib cur, paraattrib prev, int16_t cmp, int16_t isdef) {
  if (isdef && cmp) {
    parastylerec base{};
    if (fetchpara(cmp, &base)) {
      // Only the paragraph part of the base style is used, so the tabs fetched with it are
      // released here.
      releasetabs(base.tabs);
      prev = base.paragraph;
    }
  }
  if (!cmp || cur.align != prev.align) {
    cmdappend("*");
    // Alignments 0 to 4 pick their letter, so 3 gives "J"; larger values fall back to "L".
    Letter("LCRJF"[cur.align > 4 ? 0 : cur.align]);
  }
  if (!cmp || cur.hjindex != prev.hjindex) {
    hjrec h{};
    if (ad::adhandj_905(cur.hjindex, &h, 0) == 0) {
      cmdappend("*h\"");
      cmdpstr(h.name);
      cmdappend("\"");
    }
  }
  if (!cmp || (cur.paraflags & 0x80) != (prev.paraflags & 0x80)) cmdappend(cur.paraflags & 0x80 ? "*kn1" : "*kn0");
  if (!cmp || (cur.paraflags & 0x18) != (prev.paraflags & 0x18) || cur.keepstart != prev.keepstart ||
      cur.keepend != prev.keepend) {
    // Bit 0x10 switches the keep on, and 0x08 then chooses all lines over the range: start 2 and
    // end 3 give "*kt(2,3)".
    if (!(cur.paraflags & 0x10)) {
      cmdappend("*kt0");
    } else if (cur.paraflags & 0x08) {
      cmdappend("*ktA");
    } else {
      cmdappend("*kt(");
      cmdint(cur.keepstart);
      cmdappend(",");
      cmdint(cur.keepend);
      cmdappend(")");
    }
  }
  if (!cmp || (cur.paraflags & 0x04) != (prev.paraflags & 0x04) || RuleDiffers(cur.ruleabove, prev.ruleabove)) {
    if (!(cur.paraflags & 0x04)) {
      cmdappend("*ra0");
    } else {
      cmdappend("*ra(");
      Rule(cur.ruleabove, cur.paraflags & 0x01, cur.paraflags2 & 0x40);
      cmdappend(")");
    }
  }
  if (!cmp || (cur.paraflags & 0x02) != (prev.paraflags & 0x02) || RuleDiffers(cur.rulebelow, prev.rulebelow)) {
    if (!(cur.paraflags & 0x02)) {
      cmdappend("*rb0");
    } else {
      cmdappend("*rb(");
      // The rule below takes both its flags from paraflags2, whereas the rule above takes its
      // full-length flag from paraflags.
      Rule(cur.rulebelow, cur.paraflags2 & 0x80, cur.paraflags2 & 0x20);
      cmdappend(")");
    }
  }
  if (!cmp || cur.dropcaplines != prev.dropcaplines || cur.dropcapchars != prev.dropcapchars) {
    if (!cur.dropcapchars) {
      cmdappend("*d0");
    } else {
      cmdappend("*d(");
      cmdint(cur.dropcapchars);
      cmdappend(",");
      cmdint(cur.dropcaplines);
      cmdappend(")");
    }
  }
  // These values share one tag, so a change in any of them writes them all.
  if (!cmp || (cur.paraflags & 0x60) != (prev.paraflags & 0x60) || cur.leftindent != prev.leftindent ||
      cur.firstindent != prev.firstindent || cur.rightindent != prev.rightindent || cur.leading != prev.leading ||
      cur.spacebefore != prev.spacebefore || cur.spaceafter != prev.spaceafter ||
      cur.hyphlanguage != prev.hyphlanguage) {
    cmdappend("*p(");
    cmdvalue(100, cur.leftindent);
    cmdappend(",");
    cmdvalue(100, cur.firstindent);
    cmdappend(",");
    cmdvalue(100, cur.rightindent);
    cmdappend(",");
    // The plus marks leading with bit 0x20 set; a negative value already carries its own sign.
    if ((cur.paraflags & 0x20) && cur.leading >= 0) cmdappend("+");
    cmdvalue(100, cur.leading);
    cmdappend(",");
    cmdvalue(100, cur.spacebefore);
    cmdappend(",");
    cmdvalue(100, cur.spaceafter);
    cmdappend(cur.paraflags & 0x40 ? ",G,\"" : ",g,\"");
    LanguageName(cur.hyphlanguage);
    cmdappend("\")");
  }
}

void tabstoftag(tabspec tabs, int16_t always) {
  if (tabs.count == 0) {
    if (always) cmdappend("*t(0,0,\" \")");
    return;
  }
  uint32_t n = tabs.count;
  if (!tabs.tabs || !*tabs.tabs) return;
  // The count is capped by the entries the handle really holds, so a count of 5 over a block of 3
  // reads 3.
  n = std::min<uint32_t>(n, uint32_t(GetHandleSize(tabs.tabs)) / uint32_t(sizeof(tabentry)));
  cmdappend("*t(");
  for (uint32_t i = 0; i < n; ++i) {
    tabentry e;
    // The entry is copied out and the handle dereferenced anew each round, because a relocatable
    // block may move when memory is allocated.
    std::memcpy(&e, *tabs.tabs + i * sizeof(tabentry), sizeof e);
    cmdvalue(100, e.position);
    cmdappend(",");
    // Kind 3 writes its own alignment character in quotes if that is above 2; otherwise 1 gives
    // "4" and the rest "5". Kinds 0 to 2 are written as their digit, and kinds above 3 as "0".
    if (e.kind == 3 && e.alignchar > 2) {
      cmdappend("\"");
      cmdappend(&e.alignchar, 1);
      cmdappend("\"");
    } else if (e.kind > 3) {
      cmdappend("0");
    } else if (e.kind == 3) {
      cmdappend(e.alignchar == 1 ? "4" : "5");
    } else {
      Letter(char('0' + e.kind));
    }
    cmdappend(",\"");
    // Fill values below 32 become a space. One-byte fills are written as "1" and the character
    // twice, so 46 gives "1.."; larger ones as "2" and both bytes, high byte first.
    uint16_t fill = e.fill < 32 ? 32 : e.fill;
    if (fill > 255) {
      uint8_t two[3] = {'2', uint8_t(fill >> 8), uint8_t(fill)};
      cmdappend(two, 3);
    } else {
      uint8_t one[3] = {'1', uint8_t(fill), uint8_t(fill)};
      cmdappend(one, 3);
    }
    cmdappend("\"");
  }
  cmdappend(")");
}

}  // namespace tagexport
