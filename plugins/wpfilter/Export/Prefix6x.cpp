// The 6.x document prefix: header, index, font descriptors and style
// packets. Use counts and the header's totals are known only at the end;
// the clean-up writes the header and index again.
#include <cstring>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Export6x.h"
#include "wpfilter/Import.h"
#include "wpfilter/Records6x.h"

namespace wp6x {
// The header and index stay in memory after their first write, because use counts go on changing
// in them until cleanupexport6x writes both again.
uint8_t* myprefix = nullptr;
// Entries run in packet order: paragraph styles, character styles, then fonts. Entry i, counted
// from 1, starts at byte (i - 1) * kIndex60.
uint8_t* indexbuf = nullptr;
// Counted from 1, so slot 0 stays unused and the array has one slot more than fontcount.
FontEntry* myfonts = nullptr;
int32_t fontcount = 0, numpstyle = 0, numtstyle = 0;
// For each style, counted from 0 with paragraph styles first, the byte offset of its use count in
// indexbuf.
uint32_t* styleuselist = nullptr;
// Where the next text goes in the file; exportwp6x seeks here first and stores the new position
// after each piece.
int32_t exppos = 0;
}  // namespace wp6x

using namespace wp6x;

namespace {
OSErr Write(int16_t ref, const void* p, int32_t n) {
  if (n <= 0) return noErr;
  return FSWrite(ref, &n, p);
}

// Adds to a count stored low byte first: bytes FF 00 plus one use become 00 01. The sum is kept in
// 16 bits and wraps past 65535.
void AddUses(uint32_t at, uint16_t uses) {
  uint16_t v = uint16_t(indexbuf[at] | indexbuf[at + 1] << 8) + uses;
  indexbuf[at] = uint8_t(v);
  indexbuf[at + 1] = uint8_t(v >> 8);
}

// The place of entry i's (1-based) use count in indexbuf.
uint32_t CountAt(int32_t i) { return uint32_t((i - 1) * kIndex60 + 2); }
}  // namespace

// Pointers and counts are cleared together, so a second call does nothing, and get_pid6x and
// countstyleuse then find no entry to touch.
void releaseprefix() {
  delete[] myprefix;
  delete[] indexbuf;
  delete[] myfonts;
  delete[] styleuselist;
  myprefix = indexbuf = nullptr;
  myfonts = nullptr;
  styleuselist = nullptr;
  wp6x::fontcount = numpstyle = numtstyle = 0;
}

// Font packets are numbered after all styles: with 3 paragraph and 2 character styles, the second
// font is packet 7. Each successful call also counts one use, so call it once for each reference
// written, not as a mere lookup. A font outside the list gives -1.
int32_t get_pid6x(int16_t fontnumber) {
  for (int32_t k = 1; k <= wp6x::fontcount; k++)
    if (myfonts[k].font == fontnumber) {
      AddUses(myfonts[k].countat, 1);
      return numpstyle + numtstyle + k;
    }
  return -1;
}

// A character style is passed as numpstyle plus its own index; a number outside the styles is
// ignored.
void countstyleuse(int32_t style, uint16_t uses) {
  if (style >= 0 && style < numpstyle + numtstyle) AddUses(styleuselist[style], uses);
}

// Sets just bytes 10, 11 and 16 of the descriptor and extends the length-prefixed name in place,
// so the caller must read the name's length afterwards.
void mymetrics(int16_t, int16_t, uint8_t* name, uint8_t* descriptor) {
  char z[256];
  std::memcpy(z, name + 1, name[0]);
  z[name[0]] = 0;
  // 'WPFT' 51: zero-terminated names, each followed by a big-endian word.
  if (Handle h = Get1Resource(FourCC("WPFT"), 51)) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    size_t n = size_t(GetHandleSize(h)), at = 0;
    while (at < n) {
      size_t end = at;
      while (end < n && p[end]) end++;
      // Both bytes of the word must lie inside the resource; a cut-off last entry ends the search.
      if (end + 2 >= n) break;
      if (ad::adnumstr_1104(reinterpret_cast<const char*>(p + at), z)) {
        // The word is turned round here: its high byte comes first in the resource but second in
        // the descriptor.
        descriptor[10] = p[end + 2];
        descriptor[11] = p[end + 1];
        break;
      }
      at = end + 3;
    }
  }
  if (ad::adnumstr_1103(name, reinterpret_cast<const uint8_t*>("\x06Script"))) {
    ad::adnumstr_1095(name, reinterpret_cast<const uint8_t*>("\x07 Italic"));
    descriptor[16] = 0x04;
  } else {
    ad::adnumstr_1095(name, reinterpret_cast<const uint8_t*>("\x08 Regular"));
  }
}

// Returns the size of head and codes together, or 0 when the style can't be fetched. The codes are
// made first, past the space left for the head, since the head records their length.
int32_t writestyle(int16_t index, uint8_t* output, int16_t kind) {
  bool para = kind == 1;
  parastylerec p{};
  txtstylerec t{};
  if (!getstylebyindex2(index, para ? static_cast<void*>(&p) : &t, para)) return 0;
  if (para && p.tabs.tabs) DisposeHandle(p.tabs.tabs);
  char name[64];
  const stylehead& head = para ? p.head : t.head;
  if (index == 0) ad::adnumstr_1105(name, para ? "Normal PP" : "Normal CH");
  else {
    std::memcpy(name, head.name, sizeof name);
    name[63] = 0;
  }
  int16_t len = min(int16_t(ad::adnumstr_1106(name)), 11);
  // The style's codes follow the head.
  uint8_t* start = output + kStyleDescript60;
  uint8_t* end = start;
  if (para) {
    // This needs defaulttxtstyle to be set already; initexport6x does so before it calls
    // writeprefix.
    if (index == 0) p.attributes = defaulttxtstyle;
    end = dofirstpara(&p.paragraph, &p.attributes, start);
    end = dofirsttext(&p.attributes, end, 1);
  } else {
    end = dofirsttext(&t.attributes, start, 1);
  }
  // Clears the shared leading state so that nothing left from this style carries over into the
  // next one or the text.
  lastleadadj = 0;
  uint32_t codes = uint32_t(end - start);
  style_descript_60(output, uint8_t(para ? 1 : 0), para ? uint16_t(p.head.nextstyle) : 0, codes,
                    uint16_t(index + 1 + (para ? 0 : numpstyle)), name, size_t(len));
  return int32_t(kStyleDescript60 + codes);
}

// Lays the file out as header, index, font descriptors and style packets, and leaves exppos at the
// end of them. Header and index go out first with provisional values just to take up their room,
// so their sizes must not change before the clean-up.
OSErr writeprefix(int16_t fileref, const paraattrib*, const txtattrib*) {
  releaseprefix();
  if (OSErr e = SetFPos(fileref, fsFromStart, 0)) return e;
  myprefix = new (std::nothrow) uint8_t[kPrefix60];
  if (!myprefix) return memFullErr;
  prefix_60(myprefix, 0, 0);
  if (OSErr e = Write(fileref, myprefix, kPrefix60)) return e;
  numpstyle = countstyles(1);
  numtstyle = countstyles(0);

  std::vector<int16_t> fonts;
  Handle used = ad::adfont_776();
  if (used) {
    const int16_t* w = reinterpret_cast<const int16_t*>(*used);
    // The list is read as pairs of words, of which the first is the font; the bound drops an
    // incomplete last pair. A font's first appearance decides its packet number.
    for (size_t i = 0; i + 1 < size_t(GetHandleSize(used)) / 2; i += 2) {
      bool seen = false;
      for (int16_t f : fonts) seen = seen || f == w[i];
      if (!seen) fonts.push_back(w[i]);
    }
  }
  wp6x::fontcount = int32_t(fonts.size());
  int32_t entries = numpstyle + numtstyle + wp6x::fontcount;
  myfonts = new (std::nothrow) FontEntry[size_t(wp6x::fontcount) + 1]();
  indexbuf = new (std::nothrow) uint8_t[size_t(entries) * kIndex60 + 1]();
  styleuselist = new (std::nothrow) uint32_t[size_t(numpstyle + numtstyle) + 1]();
  if (!myfonts || !indexbuf || !styleuselist) {
    if (used) DisposeHandle(used);
    return memFullErr;
  }
  uint32_t data = uint32_t(kPrefix60 + kIndex60 * size_t(entries));
  for (int32_t k = 1; k <= wp6x::fontcount; k++) {
    int32_t entry = numpstyle + numtstyle + k;
    myfonts[k] = {fonts[size_t(k - 1)], CountAt(entry)};
    // Font uses start at 0 and grow through get_pid6x. The entry must be filled before the style
    // codes are made, as filling it later would wipe counts already added.
    Index_60(indexbuf + (entry - 1) * kIndex60, 0, 0x55, 0, kFontDescript60,
             data + uint32_t(kFontDescript60 * size_t(k - 1)));
  }
  OSErr e = Write(fileref, indexbuf, entries * int32_t(kIndex60));

  std::vector<uint8_t> out(kWpBlock);
  size_t held = 0;
  for (int32_t k = 1; k <= wp6x::fontcount && !e; k++) {
    if (held + kFontDescript60 >= size_t(kWpBlock)) {
      e = Write(fileref, out.data(), int32_t(held));
      held = 0;
    }
    uint8_t d[kFontDescript60] = {};
    uint8_t name[256] = {};
    int16_t f = myfonts[k].font;
    // A font the host lacks is named by the document's font list: a
    // descriptor without a name changes no reader's font.
    if (!ad::adfont_775(&f, name, 4, nullptr)) {
      Handle list = nullptr;
      ad::adfont_771(&list);
      // The first lookup was given f by address, so the font number is restored before the second.
      f = myfonts[k].font;
      if (list) ad::adfont_775(&f, name, 4, list);
    }
    mymetrics(f, 0, name, d);
    uint8_t value[2] = {d[10], d[11]};
    font_descript_60(out.data() + held, uint16_t(value[0] | value[1] << 8), d[16] == 0x04,
                     reinterpret_cast<const char*>(name + 1), name[0]);
    held += kFontDescript60;
  }
  if (!e) e = Write(fileref, out.data(), int32_t(held));
  if (used) DisposeHandle(used);
  if (e) return e;

  uint32_t s = data + uint32_t(kFontDescript60 * size_t(wp6x::fontcount));
  std::vector<uint8_t> packet(kWpBlock * 4);
  for (int32_t j = 0; j < numpstyle + numtstyle; j++) {
    bool para = j < numpstyle;
    int32_t len = writestyle(int16_t(para ? j : j - numpstyle), packet.data(), para ? 1 : 0);
    if ((e = Write(fileref, packet.data(), len))) return e;
    // A style starts with one use, unlike a font.
    Index_60(indexbuf + j * kIndex60, 0x0B, 0x30, 1, uint32_t(len), s);
    styleuselist[j] = CountAt(j + 1);
    s += uint32_t(len);
  }
  // Now s is the offset of the first text byte. Only the copy in memory changes here; the file
  // keeps the zeros until the clean-up.
  prefix_60(myprefix, s, uint16_t(entries + 1));
  exppos = int32_t(s);
  return noErr;
}
