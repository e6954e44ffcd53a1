// The definition lines at the top of an export: colours, H&J sets and style
// sheets the text uses, each written once and after what it refers to.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "Export/ExportState.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Color.h"
#include "glue/TextHelpers.h"

namespace tagexport {

// Writes the definition lines through the shared command buffer. definestuff makes four empty
// lists of numbers, then writes either the records asked for by number or those that scantext and
// scanpara find in a text range, and frees the lists at the end. The colour and style writers
// enter a number in its list before they follow the record's references, so circular references
// end and a repeated one is skipped. As the writers share cmdstr, a nested definition has to be
// finished before the outer line is begun.
Handle colorsdefd = nullptr, handjsdefd = nullptr, tstylsdefd = nullptr, pstylsdefd = nullptr;

namespace {

constexpr OSType kLibModels[20] = {FourCC("Dic0"), FourCC("Foc0"), FourCC("PnAC"), FourCC("PnAU"), FourCC("PnCE"),
                                   FourCC("PnCo"), FourCC("PnHC"), FourCC("PnHS"), FourCC("PnHU"), FourCC("PnMC"),
                                   FourCC("PnMt"), FourCC("PnPE"), FourCC("PnPS"), FourCC("PnPU"), FourCC("PnPr"),
                                   FourCC("PnUn"), FourCC("VWN1"), FourCC("VWS1"), FourCC("Toy0"), FourCC("Tru0")};

bool Defined(Handle list, int16_t v) { return defop(list, v, 3); }

void EndLine() {
  cmdappend(">\r");
  cmdflush();
}

bool ModelName(OSType model) {
  uint8_t name[256] = {0};
  if (!ad::adcc_249(model, 0, 256, name)) return false;
  cmdappend("\"");
  cmdpstr(name);
  cmdappend("\"");
  return true;
}

// The host's specifications sit in 2-byte packed records: the model is
// read by value, never bound to a reference.
bool ValidSpec(const colorspec* s) {
  if (!s) return false;
  OSType model = s->model;
  return ad::adcc_239(model) && ad::adcc_251(model, &s->block);
}

void StyleNameOf(const stylehead& h) {
  unsigned char name[256];
  name[0] = uint8_t(strnlen(reinterpret_cast<const char*>(h.name), 63));
  std::memcpy(name + 1, h.name, name[0]);
  escapename(name);
  cmdpstr(name);
}

// A number of zero or less, or one that can't be fetched, yields an empty pair of quotes, so the
// fields after it keep their places. The fetched tabs handle has to be released here.
void QuotedStyleName(int16_t number, bool para) {
  cmdappend("\"");
  if (para) {
    parastylerec p{};
    if (number > 0 && fetchpara(number, &p)) {
      StyleNameOf(p.head);
      releasetabs(p.tabs);
    }
  } else {
    txtstylerec t{};
    if (number > 0 && fetchchar(number, &t)) StyleNameOf(t.head);
  }
  cmdappend("\"");
}

// Walks the runs of [from, to): each overlapping run's set number.
template <class F>
void Overlapping(Handle runs, int32_t count, int32_t from, int32_t to, F&& each) {
  // A run is eight bytes, its set number and then its length; the count is cut to what the handle
  // really holds.
  if (!runs || !*runs) return;
  count = std::min<int32_t>(count, GetHandleSize(runs) / 8);
  int32_t sum = 0;
  // With run lengths 10, 5 and 20 and the range [12, 16), the first run ends before 12 and is
  // passed over, the other two are reported, and sum then stands at 35, past the end.
  for (int32_t i = 0; i < count && sum < to; ++i) {
    int32_t set = 0, length = 0;
    std::memcpy(&set, *runs + 8 * i, 4);
    std::memcpy(&length, *runs + 8 * i + 4, 4);
    if (from < sum + length) each(set);
    sum += length;
  }
}

}  // namespace

bool IsLibColor(uint32_t model) {
  for (OSType m : kLibModels)
    if (m == model) return true;
  return false;
}

// Keeps 2-byte numbers in ascending order without duplicates: op 1 inserts, 2 removes, 3 asks.
// Inserting a number already there succeeds too, so a caller that must know whether it is new asks
// with op 3 first.
bool defop(Handle list, int16_t value, int16_t op) {
  if (value < 0 || !list) return false;
  if (op != 1 && op != 2 && op != 3) return true;
  int32_t n = GetHandleSize(list) / 2;
  auto at = [&](int32_t i) {
    int16_t v;
    std::memcpy(&v, *list + 2 * i, 2);
    return v;
  };
  // Finds the first entry not below value. For 7 in {2, 5, 9}, mid 1 holds 5 and moves lo to 2,
  // then mid 2 holds 9 and moves hi to 2; index 2 is also the place to insert.
  int32_t lo = 0, hi = n;
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (at(mid) < value) lo = mid + 1;
    else hi = mid;
  }
  bool present = lo < n && at(lo) == value;
  if (op == 3) return present;
  if (op == 1) {
    if (present) return true;
    // Growing may move the block, so the list is dereferenced again afterwards. In the same
    // example 6 bytes become 8, the 9 moves up and 7 takes its place.
    SetHandleSize(list, Size(2 * (n + 1)));
    if (MemError()) return false;
    std::memmove(*list + 2 * (lo + 1), *list + 2 * lo, size_t(2 * (n - lo)));
    std::memcpy(*list + 2 * lo, &value, 2);
    return true;
  }
  if (present) {
    std::memmove(*list + 2 * lo, *list + 2 * (lo + 1), size_t(2 * (n - lo - 1)));
    SetHandleSize(list, Size(2 * (n - 1)));
  }
  return true;
}

// With box 0, start is a record number: -1 asks for the whole set, another value for one colour,
// H&J set and paragraph style, with end as the style number when start is 0. Otherwise start and
// end bound a text range, in either order.
int32_t definestuff(int32_t box, int32_t start, int32_t end) {
  Handle* lists[4] = {&colorsdefd, &handjsdefd, &tstylsdefd, &pstylsdefd};
  for (Handle* l : lists) {
    *l = NewHandle(0);
    if (!*l) {
      for (Handle* m : lists)
        if (*m) DisposeHandle(*m), *m = nullptr;
      return -1;
    }
  }
  if (!box) {
    exportcolors(int16_t(start));
    if (exporthandjdefs) exporthandjs(int16_t(start));
    if (exportstyledefs) {
      if (start == -1) {
        // Character styles go before paragraph styles, whose definitions can name them. A loop
        // ends at the first style that fails.
        for (int16_t s = 1, n = int16_t(ad::adstyle_1858()); s <= n; ++s)
          if (!writetextstyledata(s)) break;
        for (int16_t s = 1, n = int16_t(ad::adstyle_1850()); s <= n; ++s)
          if (!writeparastyledata(s)) break;
      } else if (start != 0) {
        writeparastyledata(int16_t(start));
      } else if (end != 0) {
        writeparastyledata(int16_t(end));
      }
    }
  } else {
    int32_t from = std::min(start, end), to = std::max(start, end);
    scantext(box, from, to);
    scanpara(box, from, to);
  }
  for (Handle* l : lists) {
    DisposeHandle(*l);
    *l = nullptr;
  }
  return 0;
}

void exportcolors(int16_t colour) {
  if (colour != -1) {
    if (!Defined(colorsdefd, colour)) WriteColorData(colour);
    return;
  }
  Handle list = ad::adcolor_343();
  if (!list) return;
  // Limits the walk to one step more than adcolor_322 gives, so a chain without an end can't loop
  // forever.
  int guard = ad::adcolor_322() + 1;
  for (int16_t c = ad::adcolor_358(list, 0); c >= 0 && guard-- > 0; c = ad::adcolor_361(list, 0, c))
    if (!Defined(colorsdefd, c)) WriteColorData(c);
}

void exporthandjs(int16_t hj) {
  if (hj != -1) {
    writehandjdata(hj);
    return;
  }
  for (int16_t h = 0, n = int16_t(ad::adhandj_898()); h < n; ++h) writehandjdata(h);
}

// The colour is entered before its record is read, so one that fails isn't tried again by callers
// that ask the list first. Returns 0 for a colour left out and also after a write error.
int16_t WriteColorData(int16_t c) {
  if (c < 0 || !defop(colorsdefd, c, 1)) return 0;
  Handle list = ad::adcolor_343();
  if (!list) return 0;
  const colorspec* own = ad::adcolor_372(list, c, 1);
  if (!own) return 0;
  colorspec mine = *own;
  bool valid = ValidSpec(own);
  bool library = IsLibColor(mine.model);
  colorspec alt{};
  bool hasalt = false;
  if (library) {
    const colorspec* second = ad::adcolor_372(list, c, 2);
    if (!ValidSpec(second)) second = ad::adcolor_372(list, c, 3);
    if (!second) return 0;
    alt = *second;
    hasalt = true;
  }
  if (!valid) {
    // Without a library model there is no alternate: the colour is left out.
    if (!hasalt) return 0;
    mine.model = alt.model;
    ad::adnumstr_1093(reinterpret_cast<uint8_t*>(&mine.block), reinterpret_cast<const uint8_t*>(&alt.block));
  }
  bool multiink = ad::adcolor_403(list, c) == 2;
  if (multiink) {
    // Inks are defined before the line is begun, as they use the same buffer. An ink that can't be
    // defined drops this colour too.
    for (int16_t i = 0, n = ad::adcolor_405(list, c); i < n; ++i) {
      uint8_t ink[28];
      ad::admemory_1028(ink, 28);
      if (!ad::adcolor_406(list, c, i, ink)) return 0;
      int16_t inkcolour = 0;
      std::memcpy(&inkcolour, ink + 2, 2);
      if (!ad::adcolor_384(list, inkcolour, 107) && !Defined(colorsdefd, inkcolour) && !WriteColorData(inkcolour))
        return 0;
    }
  }
  uint8_t name[256] = {0};
  if (!ad::adcolor_369(list, c, 0, 256, name)) return 0;
  csindex = 0;
  cmdappend("@");
  cmdpstr(name);
  cmdappend("=[C]<");
  if (!ModelName(mine.model)) return 0;
  cmdappend(multiink ? ",M," : ",N,");
  bool spot = ad::adcolor_384(list, c, 1);
  cmdappend(spot ? "S," : "P,");
  if (spot) {
    uint8_t halftone[24];
    ad::admemory_1028(halftone, 24);
    if (!ad::adcolor_382(list, c, halftone)) return 0;
    // The screen is the record's first field, a whole number.
    int16_t screen = 0;
    std::memcpy(&screen, halftone, 2);
    cmdvalue(107, screen);
    cmdappend(",");
  }
  int16_t ok = 0;
  if (IsLibColor(mine.model)) {
    if (valid) {
      const Fixed* v = ad::adcc_296(mine.model, &mine.block);
      if (!v) return 0;
      cmdappend("B,");
      cmdvalue(107, v[0]);
      cmdappend(",");
      cmdvalue(107, v[1]);
      cmdappend(",");
      if (!ModelName(alt.model)) return 0;
      cmdappend(",");
    } else {
      cmdappend("N,");
    }
    ok = WriteColorClassData(c, alt.model, reinterpret_cast<const uint8_t*>(&alt.block), multiink);
  } else {
    cmdappend("N,");
    ok = WriteColorClassData(c, mine.model, reinterpret_cast<const uint8_t*>(&mine.block), multiink);
  }
  if (!ok) {
    csindex = 0;
    return 0;
  }
  EndLine();
  return int16_t(fserr == 0 ? 1 : 0);
}

// Writes the components, or returns 0 for a model not listed here. The count decides how many
// 16-bit values are read from what adcc_275 returns: 4 for VCMK, 6 for PnHx, otherwise 3.
int16_t WriteColorClassData(int16_t c, uint32_t model, const uint8_t* spec, bool multiink) {
  const auto* block = reinterpret_cast<const colorblock*>(spec);
  int count = model == FourCC("VCMK") ? 4 : model == FourCC("PnHx") ? 6
              : model == FourCC("VRGB") || model == FourCC("VHSB") || model == FourCC("VXYZ") ||
                      model == FourCC("VLAB")
                  ? 3
                  : 0;
  if (!count) return 0;
  // A multi-ink colour in VLAB is written as its list of inks instead of three components, each
  // with its name, model, kind and shade.
  if (model == FourCC("VLAB") && multiink) {
    Handle list = ad::adcolor_343();
    for (int16_t i = 0, n = ad::adcolor_405(list, c); i < n; ++i) {
      uint8_t ink[28];
      ad::admemory_1028(ink, 28);
      if (!ad::adcolor_406(list, c, i, ink)) return 0;
      int16_t inkcolour = 0;
      Fixed shade = 0;
      std::memcpy(&inkcolour, ink + 2, 2);
      std::memcpy(&shade, ink + 4, 4);
      bool process = ad::adcolor_384(nullptr, inkcolour, 107);
      const colorspec* own = ad::adcolor_372(nullptr, inkcolour, 1);
      OSType ownmodel = own ? OSType(own->model) : 0;
      if (!own || !(ad::adcc_239(ownmodel) || ad::adcc_251(ownmodel, &own->block))) own = ad::adcolor_372(nullptr, inkcolour, 2);
      if (!own) return 0;
      const colorspec spec = *own;
      const colorspec* s = &spec;
      uint8_t name[256] = {0};
      ad::adcolor_369(nullptr, inkcolour, process ? 1 : 0, 256, name);
      if (i) cmdappend(",");
      cmdappend("\"");
      cmdpstr(name);
      cmdappend("\",");
      if (!ModelName(s->model)) return 0;
      cmdappend(process ? ",I," : ",C,");
      cmdvalue(100, shade);
      if (process) {
        cmdappend(",");
        cmdvalue(107, ad::adcc_291(s->model, &s->block));
      }
    }
    return 1;
  }
  const uint16_t* comps = ad::adcc_275(model, block);
  if (!comps) return 0;
  for (int i = 0; i < count; ++i) {
    if (i) cmdappend(",");
    cmdvalue(100, Fixed(comps[i]));
  }
  return 1;
}

bool writehandjdata(int16_t h) {
  if (Defined(handjsdefd, h)) return true;
  hjrec r{};
  if (ad::adhandj_909(h, &r, 0) != 0) return false;
  defop(handjsdefd, h, 1);
  unsigned char name[256];
  ad::adnumstr_1093(name, r.name);
  escapename(name);
  csindex = 0;
  cmdappend("@");
  cmdpstr(name);
  cmdappend("=[H]<");
  cmdint(r.hjflag1 % 10);
  cmdappend(",");
  cmdint(r.hjflag2 % 10);
  cmdappend(",");
  for (uint8_t b : {r.hjbyte1, r.hjbyte2, r.hjbyte3, r.hjbyte4}) {
    cmdvalue(107, b);
    cmdappend(",");
  }
  cmdvalue(100, r.hjvalue1);
  cmdappend(r.hjflag3() ? ",1," : ",0,");
  for (int i = 0; i < 6; ++i) {
    // The first member of a pair is stored relative to 1.0 in 16.16 fixed point: a stored 0 goes
    // out as 0x10000, and -0x4000 as 0xC000, or 0.75.
    cmdvalue(101, i % 2 == 0 ? Fixed(r.hjpairs[i] + 0x10000) : r.hjpairs[i]);
    cmdappend(",");
  }
  cmdvalue(100, r.hjvalue2);
  EndLine();
  return true;
}

// If 3 is based on 4 and 4 on 3, 3 is entered first, then 4, which finds 3 present and writes its
// line; 3 follows. Without this order the recursion would not end.
bool writetextstyledata(int16_t s) {
  if (s == 0 || Defined(tstylsdefd, s)) return true;
  txtstylerec t{};
  if (!fetchchar(s, &t)) return false;
  if (!defop(tstylsdefd, s, 1)) return false;
  if (!exportstyledefs) return true;
  int16_t b = t.head.basedon;
  bool based = b != 0 && b != s;
  if (based && !Defined(tstylsdefd, b)) writetextstyledata(b);
  csindex = 0;
  cmdappend("@");
  StyleNameOf(t.head);
  cmdappend("=");
  if (based) {
    cmdappend("[S\"\",\"\",\"\",");
    QuotedStyleName(b, false);
    cmdappend("]");
  }
  cmdappend("<");
  tattribtoftag(t.attributes, currtext, based ? b : 0, 1);
  EndLine();
  return true;
}

// Follows the based-on style and then the next style in the same way. From the fetch on, the
// record's tabs handle has to be released on each way out.
bool writeparastyledata(int16_t p) {
  if (p == 0 || Defined(pstylsdefd, p)) return true;
  parastylerec r{};
  if (!fetchpara(p, &r)) return false;
  if (!defop(pstylsdefd, p, 1)) {
    releasetabs(r.tabs);
    return false;
  }
  if (!exportstyledefs) {
    releasetabs(r.tabs);
    return true;
  }
  int16_t b = r.head.basedon, n = r.head.nextstyle;
  if (b != 0 && b != p && !Defined(pstylsdefd, b)) writeparastyledata(b);
  if (n > 0 && n != p && !Defined(pstylsdefd, n)) writeparastyledata(n);
  csindex = 0;
  cmdappend("@");
  StyleNameOf(r.head);
  cmdappend("=[S");
  QuotedStyleName(b != 0 ? b : 0, true);
  cmdappend(",");
  QuotedStyleName(n > 0 ? n : 0, true);
  // A charstyle of -2 means character attributes held in the style itself: they are written after
  // the tabs, and the brackets have no third name, as in [S"Normal","Text"].
  if (r.charstyle != -2) {
    cmdappend(",");
    QuotedStyleName(r.charstyle, false);
  }
  cmdappend("]<");
  pattribtoftag(r.paragraph, currpara, b != p ? b : 0, 1);
  tabstoftag(r.tabs, 0);
  if (r.charstyle == -2) tattribtoftag(r.attributes, currtext, 0, 1);
  EndLine();
  releasetabs(r.tabs);
  return true;
}

// Walks the runs twice, so the colours are defined before the styles that may use them. Style 1 is
// asked for even where no run refers to it.
void scantext(int32_t box, int32_t from, int32_t to) {
  int32_t count = 0;
  Handle runs = nullptr;
  getfetstuff(box, &count, &runs);
  Overlapping(runs, count, from, to, [&](int32_t set) {
    txtattrib a{};
    int16_t style = 0;
    if (gettattribs(set, &a, &style) == 0 && ad::adcolor_384(nullptr, a.color, 101) && !Defined(colorsdefd, a.color))
      WriteColorData(a.color);
  });
  writetextstyledata(1);
  Overlapping(runs, count, from, to, [&](int32_t set) {
    txtattrib a{};
    int16_t style = 0;
    if (gettattribs(set, &a, &style) == 0 && style != 0 && exportstyledefs) writetextstyledata(style);
  });
}

void scanpara(int32_t box, int32_t from, int32_t to) {
  int32_t count = 0;
  Handle runs = nullptr;
  getfepstuff(box, &count, &runs);
  if (exporthandjdefs)
    Overlapping(runs, count, from, to, [&](int32_t set) {
      paraattrib a{};
      int16_t style = 0;
      if (getpattribs(set, &a, &style) == 0) writehandjdata(a.hjindex);
    });
  writeparastyledata(1);
  Overlapping(runs, count, from, to, [&](int32_t set) {
    paraattrib a{};
    int16_t style = 0;
    if (getpattribs(set, &a, &style) == 0 && style != 0 && exportstyledefs) writeparastyledata(style);
  });
}

}  // namespace tagexport
