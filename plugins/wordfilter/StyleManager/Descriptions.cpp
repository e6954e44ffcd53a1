// The two definitions of a conflict side by side: list 1 the document's
// style, list 2 the imported one, line for line, a line marked where they
// differ.
#include <cstring>
#include <string>

#include "StubInternal.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wordfilter/StyleManager.h"

using namespace wordfilter::sm;

// The order is tied to the string list: the bit at position k is named by item 7 + k, so 0x0004 at
// position 2 takes item 9.
const uint16_t facevalue[12] = {0x0001, 0x0002, 0x0004, 0x1000, 0x0200, 0x0008,
                                0x0010, 0x0400, 0x0800, 0x0020, 0x0040, 0x0100};

namespace {

// Format codes for Num, one for each sort of measure shown.
constexpr int16_t kIndent = 115, kTab = 102, kSize = 109, kPercent = 101, kTrack = 104, kBaseline = 117;

// A length-byte text built with the host's string append.
struct Text {
  // One length byte and up to 255 characters; zeroed, it is an empty text.
  uint8_t s[256] = {};
  Text() = default;
  explicit Text(const uint8_t* p) { std::memcpy(s, p, size_t(p[0]) + 1); }
  Text& operator+=(const Text& t) {
    ad::adnumstr_1095(s, t.s);
    return *this;
  }
  Text& operator+=(const char* c) {
    uint8_t p[256];
    ad::adnumstr_1099(p, c);
    ad::adnumstr_1095(s, p);
    return *this;
  }
};

// The wording comes from the string list of the current language, so the item numbers used below
// must mean the same in each language's list.
Text Item(int16_t n) {
  Text t;
  GetIndString(t.s, int16_t(19900 + langid), n);
  return t;
}

Text Num(int16_t format, Fixed value) {
  Text t;
  ad::adnumstr_1116(format, value, t.s);
  return t;
}

Text Int(int32_t value) {
  Text t;
  NumToString(value, t.s);
  return t;
}

// The text is taken by value and returned, so calls can be nested to fill parameter 1 and then
// parameter 2 of one string.
Text Param(Text t, int16_t parameter, const Text& value) {
  ad::adnumstr_3783(t.s, 256, parameter, value.s);
  return t;
}

// A document style's name; empty when it is missing.
Text DocName(int16_t number, bool para) {
  Text t;
  // Style numbers start at 1; 0 and the negative marks name no style and would give an index below
  // 0.
  if (number < 1) return t;
  if (para) {
    parastylerec r{};
    if (!getstylebyindex2(int16_t(number - 1), &r, true)) return t;
    // The fetched record brings its own tabs handle, and only the name is wanted from it.
    if (r.tabs.tabs) DisposeHandle(r.tabs.tabs);
    PName(r.head, t.s);
  } else {
    txtstylerec r{};
    if (!getstylebyindex2(int16_t(number - 1), &r, false)) return t;
    PName(r.head, t.s);
  }
  return t;
}

// An imported reference as the descriptions decode it: direct ids give
// their value, positive ids are mapped (0 when that fails).
int16_t DecodeShown(int16_t id, bool para) {
  // Differs from DecodeCompared in leaving -2 as it is, so that ImportedReference can look up the
  // caller's style 0 and show its name.
  if (IsDirect(id)) return DirectValue(id);
  int16_t number = 0;
  if (id > 0) return MapId(para, id, &number) ? number : 0;
  return id;
}

// The same decoding as the comparison (-2 mapped as the caller's id 0).
int16_t DecodeCompared(int16_t id, bool para) {
  // Has to stay in step with Decode, which decides whether there is a conflict; otherwise a line
  // could be marked that the comparison found equal, or the reverse.
  if (IsDirect(id)) return DirectValue(id);
  int16_t number = 0;
  if (id > 0 || id == -2) return MapId(para, id > 0 ? id : 0, &number) ? number : 0;
  return id;
}

// The imported side of a based-on or next-style line.
Text ImportedReference(int16_t decoded, bool para, const stylehead& imported) {
  // Item 40 stands for the style itself and item 2 for no style, the same items the document's
  // side uses.
  if (decoded == -1) return Item(40);
  if (decoded == 0) return Item(2);
  if (decoded == -2) {
    alignas(parastylerec) uint8_t r[sizeof(parastylerec)] = {};
    Text t;
    // The result tells where the record came from: 3 leaves the text empty, 11 is a record fetched
    // from the document.
    const int32_t from = SM_STUB_GetStyleById(0, r, para);
    if (from == 3) return t;
    PName(*reinterpret_cast<const stylehead*>(r), t.s);
    // A document record fetched for a paragraph style brings its own tabs.
    auto* fetched = reinterpret_cast<parastylerec*>(r);
    if (from == 11 && para && fetched->tabs.tabs) DisposeHandle(fetched->tabs.tabs);
    Text own;
    PName(imported, own.s);
    // If the caller's style 0 has the imported style's own name, the line says the style itself,
    // as it does for -1.
    return ad::adnumstr_1091(t.s, own.s) ? Item(40) : t;
  }
  return DocName(decoded, para);
}

Text FontName(const txtattrib& a) {
  Text t;
  int16_t font = a.font;
  // The first lookup goes without a list, the second with the one from adfont_771. The font is set
  // again in between because the call gets its address and may change it. A font found by neither
  // shows as a single space.
  if (ad::adfont_775(&font, t.s, 4, nullptr)) return t;
  Handle list = nullptr;
  ad::adfont_771(&list);
  font = a.font;
  if (list && ad::adfont_775(&font, t.s, 4, list)) return t;
  Text blank;
  blank += " ";
  return blank;
}

// Names the set bits in table order, joined by plus signs: 0x0003 gives item 7, "+", item 8. No
// bits at all has a text of its own, item 6.
Text Face(uint16_t face) {
  if (face == 0) return Item(6);
  Text t;
  bool first = true;
  for (int k = 0; k < 12; ++k) {
    if (!(face & facevalue[k])) continue;
    if (!first) t += "+";
    t += Item(int16_t(7 + k));
    first = false;
  }
  return t;
}

Text ColourName(int16_t colour) {
  Text t;
  ad::adcolor_369(nullptr, colour, 0, 256, t.s);
  return t;
}

Text Tabs(const tabspec& tabs) {
  if (!tabs.count || !tabs.tabs) return Item(1);
  Text t;
  t += " (";
  const auto* e = reinterpret_cast<const tabentry*>(*tabs.tabs);
  // At most five positions are shown. Two styles with eight tabs that differ in the seventh read
  // alike here, but the line is still marked, since tabdiff compares the whole tables.
  const int n = std::min<int>(tabs.count, 5);
  for (int k = 0; k < n; ++k) {
    if (k) t += ",";
    t += Num(kTab, e[k].position);
  }
  t += ")";
  return t;
}

Text Language(uint8_t language) {
  Text t;
  int16_t file = -1;
  ad::adspell_1689(&file);
  // Without a file from the first call, the second one supplies it.
  if (file == -1) ad::adresource_1523(&file);
  // GetIndString reads from the current resource file, so that is switched for the one call and
  // put back for the code that follows. The language code counts from 0 and the strings from 1.
  const int16_t saved = CurResFile();
  UseResFile(file);
  GetIndString(t.s, 499, int16_t(language + 1));
  UseResFile(saved);
  return t;
}

// Both bits set gives item 48, 0x10 alone item 47 with the two line counts, and 0x10 clear item
// 49, whatever 0x08 says.
Text Keep(const paraattrib& p) {
  if ((p.paraflags & 0x10) && (p.paraflags & 0x08)) return Item(48);
  if (p.paraflags & 0x10) return Param(Param(Item(47), 1, Int(p.keepstart)), 2, Int(p.keepend));
  return Item(49);
}

// The caller gets an empty text and found false when the set is unknown, and then leaves the line
// out.
Text HJName(int16_t set, bool* found) {
  hjrec h{};
  Text t;
  *found = ad::adhandj_905(set, &h, 0) == 0;
  if (*found) std::memcpy(t.s, h.name, size_t(std::min<uint8_t>(h.name[0], 63)) + 1);
  return t;
}

// Adds to both lists together, so that row n of one belongs to row n of the other, and remembers
// whether a line was marked as different.
class Lines {
 public:
  Lines(ADWord l1, ADWord l2) : list1_(l1), list2_(l2) {}
  // The texts are taken by value because stickinlists appends to them; the caller may pass the
  // same text for both sides.
  void add(Text a, Text b, bool differ) {
    stickinlists(a.s, b.s, list1_, list2_, differ);
    marked_ |= differ;
  }
  // For brackets and notes: no separator is appended and marked_ is left alone.
  void raw(const Text& a, const Text& b, int32_t flags) {
    ad::adxmetalist_2470(list1_, 0x30000000, 0, flags, 0, a.s);
    ad::adxmetalist_2470(list2_, 0x30000000, 0, flags, 0, b.s);
  }
  bool marked() const { return marked_; }

 private:
  ADWord list1_, list2_;
  bool marked_ = false;
};

// The character attributes a paragraph style describes, and the record of
// their character style (none for its own attributes).
struct CharSource {
  txtattrib text{};
  bool hasStyle = false;
  txtstylerec style{};
};

CharSource SourceOf(const void* record, bool para, bool imported) {
  CharSource c;
  if (!para) {
    // A character style is its own source, so its base is described as well.
    c.style = *static_cast<const txtstylerec*>(record);
    c.text = c.style.attributes;
    c.hasStyle = true;
    return c;
  }
  const auto* p = static_cast<const parastylerec*>(record);
  c.text = p->attributes;
  if (p->charstyle == -2) return c;
  int16_t number = p->charstyle;
  // An imported reference may be a direct id, which has to be unwrapped before it can serve as a
  // style number.
  if (imported && IsDirect(number)) number = DirectValue(number);
  // If the character style is not found, the paragraph style's own attributes stay and hasStyle
  // remains false.
  if (number > 0 && getstylebyindex2(int16_t(number - 1), &c.style, false)) {
    c.text = c.style.attributes;
    c.hasStyle = true;
  }
  return c;
}

}  // namespace

// Changes both texts: a semicolon and a space are appended, so the buffers need room for two more
// characters. A differing line gets flags 0x81, an equal one 0x80.
void stickinlists(uint8_t* text1, uint8_t* text2, ADWord list1, ADWord list2, Boolean differ) {
  uint8_t end[4] = {2, ';', ' ', 0};
  ad::adnumstr_1095(text1, end);
  ad::adnumstr_1095(text2, end);
  const int32_t flags = 0x80 + (differ ? 1 : 0);
  ad::adxmetalist_2470(list1, 0x30000000, 0, flags, 0, text1);
  ad::adxmetalist_2470(list2, 0x30000000, 0, flags, 0, text2);
}

// Appends to two lists that must already exist. The order is name, paragraph settings, then
// character attributes, with the last in brackets for a paragraph style; a character style has
// just the name and the attributes.
void makestyledescription(const void* document, const void* imported, ADWord list1, ADWord list2, Boolean para,
                          int16_t number) {
  const stylehead& dh = *static_cast<const stylehead*>(document);
  const stylehead& sh = *static_cast<const stylehead*>(imported);
  Lines lines(list1, list2);
  Text name = Item(57);
  Text dname;
  PName(dh, dname.s);
  name += dname;
  // The document's name serves both sides, unmarked, since the styles were brought together by
  // that name.
  lines.add(name, name, false);

  if (para) {
    const auto& D = *static_cast<const parastylerec*>(document);
    const auto& S = *static_cast<const parastylerec*>(imported);
    const paraattrib &dp = D.paragraph, &sp = S.paragraph;
    lines.add(Language(dp.hyphlanguage), Language(sp.hyphlanguage), dp.hyphlanguage != sp.hyphlanguage);
    auto align = [](uint8_t a) {
      Text t = Item(23);
      t += Item(int16_t(24 + a));
      return t;
    };
    lines.add(align(dp.align), align(sp.align), dp.align != sp.align);
    auto dropcap = [](const paraattrib& p) {
      return p.dropcapchars ? Param(Param(Item(30), 1, Int(p.dropcapchars)), 2, Int(p.dropcaplines)) : Item(29);
    };
    lines.add(dropcap(dp), dropcap(sp), dp.dropcapchars != sp.dropcapchars);
    auto measure = [](int16_t label, Fixed v) {
      Text t = Item(label);
      t += Num(kIndent, v);
      return t;
    };
    // Four lengths that differ just in label and field, so one loop over member pointers handles
    // them.
    const struct {
      int16_t label;
      Fixed paraattrib::*field;
    } indents[] = {{31, &paraattrib::leftindent}, {32, &paraattrib::firstindent}, {33, &paraattrib::rightindent},
                   {34, &paraattrib::leading}};
    for (auto [label, field] : indents)
      lines.add(measure(label, dp.*field), measure(label, sp.*field), dp.*field != sp.*field);
    auto rule = [](const paraattrib& p, uint8_t bit, int16_t on, int16_t off) {
      return Item(p.paraflags & bit ? on : off);
    };
    lines.add(rule(dp, 0x04, 42, 41), rule(sp, 0x04, 42, 41), (dp.paraflags ^ sp.paraflags) & 0x04);
    lines.add(rule(dp, 0x02, 44, 43), rule(sp, 0x02, 44, 43), (dp.paraflags ^ sp.paraflags) & 0x02);
    lines.add(measure(35, dp.spacebefore), measure(35, sp.spacebefore), dp.spacebefore != sp.spacebefore);
    lines.add(measure(36, dp.spaceafter), measure(36, sp.spaceafter), dp.spaceafter != sp.spaceafter);
    lines.add(Item(dp.paraflags & 0x40 ? 52 : 51), Item(53), (dp.paraflags ^ sp.paraflags) & 0x40);
    Text tabs1 = Item(45), tabs2 = Item(45);
    tabs1 += Tabs(D.tabs);
    tabs2 += Tabs(S.tabs);
    lines.add(tabs1, tabs2, tabdiff(&D.tabs, &S.tabs));
    bool found1 = false, found2 = false;
    Text hj1 = HJName(dp.hjindex, &found1), hj2 = HJName(sp.hjindex, &found2);
    // Both names are needed; if either set is missing, neither list gets the line and the rows
    // stay level.
    if (found1 && found2) {
      Text a = Item(46), b = Item(46);
      a += hj1;
      b += hj2;
      lines.add(a, b, dp.hjindex != sp.hjindex);
    }
    // The same rule as in pardiff: the counts matter when 0x10 is set and 0x08 clear in both
    // styles.
    const bool keepDiffer =
        ((dp.paraflags ^ sp.paraflags) & 0x10) ||
        ((dp.paraflags & 0x10) && ((dp.paraflags ^ sp.paraflags) & 0x08)) ||
        ((dp.paraflags & 0x10) && !(dp.paraflags & 0x08) && (dp.keepstart != sp.keepstart || dp.keepend != sp.keepend));
    lines.add(Keep(dp), Keep(sp), keepDiffer);
    lines.add(Item(dp.paraflags & 0x80 ? 50 : 51), Item(sp.paraflags & 0x80 ? 50 : 51),
              (dp.paraflags ^ sp.paraflags) & 0x80);

    Text based1 = Item(38), based2 = Item(38);
    based1 += dh.basedon ? DocName(dh.basedon, true) : Item(2);
    const int16_t sbased = DecodeShown(sh.basedon, true);
    based2 += ImportedReference(sbased, true, sh);
    // The text uses the shown decoding but the mark the compared one, so the mark follows
    // comparestyles.
    lines.add(based1, based2, dh.basedon != DecodeCompared(sh.basedon, true));

    Text next1 = Item(39), next2 = Item(39);
    // A stored -1 and the style's own number mean the same and read the same.
    next1 += (dh.nextstyle == -1 || dh.nextstyle == number) ? Item(40)
             : dh.nextstyle == 0                            ? Item(2)
                                                            : DocName(dh.nextstyle, true);
    next2 += ImportedReference(DecodeShown(sh.nextstyle, true), true, sh);
    const int16_t next = DecodeCompared(sh.nextstyle, true);
    // Repeats the test in comparestyles; the two have to change together.
    const bool nextEqual = next == dh.nextstyle || (next == -1 && dh.nextstyle == number) || (next == -2 && number == 1);
    lines.add(next1, next2, !nextEqual);

    // Opens the bracket around the character attributes, closed after the baseline line.
    Text open = Item(56);
    open += " (";
    lines.raw(open, open, 0x80);
    auto charstyle = [](int16_t c) {
      if (c == -2) return Item(3);
      Text t = Item(57);
      t += DocName(IsDirect(c) ? DirectValue(c) : c, false);
      return t;
    };
    lines.add(charstyle(D.charstyle), charstyle(S.charstyle), D.charstyle != S.charstyle);
  }

  const CharSource dc = SourceOf(document, para, false), sc = SourceOf(imported, para, true);
  {
    Text a = Item(38), b = Item(38);
    // Without a character style the base counts as 0 and the line reads item 2.
    const int16_t dbased = dc.hasStyle ? dc.style.head.basedon : 0;
    a += dbased ? DocName(dbased, false) : Item(2);
    const int16_t sraw = sc.hasStyle ? sc.style.head.basedon : 0;
    b += ImportedReference(DecodeShown(sraw, false), false, sc.hasStyle ? sc.style.head : sh);
    lines.add(a, b, dbased != DecodeCompared(sraw, false));
  }
  const txtattrib &dt = dc.text, &st = sc.text;
  lines.add(FontName(dt), FontName(st), dt.font != st.font);
  lines.add(Face(dt.face), Face(st.face), dt.face != st.face);
  lines.add(Num(kSize, dt.size), Num(kSize, st.size), dt.size != st.size);
  lines.add(ColourName(dt.color), ColourName(st.color), dt.color != st.color);
  auto labelled = [](int16_t label, int16_t format, Fixed v) {
    Text t = Item(label);
    t += Num(format, v);
    return t;
  };
  lines.add(labelled(21, kPercent, dt.shade), labelled(21, kPercent, st.shade), dt.shade != st.shade);
  lines.add(labelled(54, kTrack, dt.track), labelled(54, kTrack, st.track), dt.track != st.track);
  // The label follows the direction of scaling, separately for each side.
  lines.add(labelled(dt.scalevertical() ? 37 : 22, kPercent, dt.scale),
            labelled(st.scalevertical() ? 37 : 22, kPercent, st.scale), dt.scale != st.scale);
  lines.add(labelled(55, kBaseline, dt.baseline), labelled(55, kBaseline, st.baseline), dt.baseline != st.baseline);
  if (para) {
    Text close;
    close += ")";
    lines.raw(close, close, 0x80);
  }
  // The comparison also covers details that have no line here, such as a rule's width or colour. A
  // conflict resting on those alone would show two equal lists, so a closing line with the
  // difference flag says so.
  if (!lines.marked()) {
    Text same;
    same += " ";
    same += Item(58);
    lines.raw(same, same, 0x81);
  }
}
