// The font group, over carbonlite's font table and the documents' font
// lists.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/FontLink.h"
#include "vfhost/MissingFonts.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

namespace {

// The fonts of a document's text in order of first use, then those its
// style sheets add.
std::vector<int16_t> FontsOf(vfhost::Layout& l, bool styles) {
  // A vector with a linear search, because a set would lose the order of first use.
  std::vector<int16_t> fonts;
  auto add = [&](int16_t f) {
    if (std::find(fonts.begin(), fonts.end(), f) == fonts.end()) fonts.push_back(f);
  };
  for (int32_t ref : l.boxes) {
    vfhost::Box* b = model().box(ref);
    // Boxes without a story are skipped, and so are runs whose index lies outside the layout's
    // character sets.
    if (!b || !b->story) continue;
    for (const auto& run : b->story->charRuns)
      if (run.first >= 0 && size_t(run.first) < l.charSets.size()) add(l.charSets[size_t(run.first)].font);
  }
  if (styles) {
    for (const txtstylerec& s : l.charStyleSheets) add(s.attributes.font);
    for (const vfhost::ParaStyleSheet& s : l.paraStyleSheets) add(s.record.attributes.font);
  }
  return fonts;
}

// The document chosen through 4721 comes first. If none is chosen, or its number no longer finds a
// layout, the current document is used; the answer can still be null.
vfhost::Layout* FontDocument() {
  vfhost::Layout* l = model().fontListDocument >= 0 ? model().layoutByNumber(model().fontListDocument) : nullptr;
  return l ? l : model().layoutByNumber(model().currentDocument);
}

// The handle is dereferenced only after it has grown, because growing can move its block. For the
// same reason the bytes must not lie in the handle itself.
int32_t Append(Handle h, const void* bytes, size_t n) {
  Size at = GetHandleSize(h);
  cl::GrowHandle(h, at + Size(n));
  if (MemError()) return int32_t(MemError());
  std::memcpy(*h + at, bytes, n);
  return 0;
}

// An entry packed: number, host value, the two names.
int32_t AppendEntry(Handle list, const fontlistentry& e) {
  // The names follow the four fixed bytes as Pascal strings without padding, so an entry with
  // "Times" twice takes 4 + 6 + 6 = 16 bytes. The count at the front of the list is not touched
  // here.
  std::vector<uint8_t> b(4);
  int16_t value = e.flag;
  std::memcpy(b.data(), &e.number, 2);
  std::memcpy(b.data() + 2, &value, 2);
  b.insert(b.end(), e.name, e.name + 1 + e.name[0]);
  b.insert(b.end(), e.altname, e.altname + 1 + e.altname[0]);
  return Append(list, b.data(), b.size());
}

// The entry at byte offset `at` of a list; the offset after it, or 0 when
// none lies there whole.
size_t ReadEntry(Handle list, size_t at, fontlistentry& e) {
  size_t n = size_t(GetHandleSize(list));
  const auto* d = reinterpret_cast<const uint8_t*>(*list);
  // Offsets below 2 would lie in the count word. Six bytes are the smallest entry: the fixed four
  // and two empty names.
  if (at < 2 || at + 6 > n) return 0;
  e = {};
  int16_t value = 0;
  std::memcpy(&e.number, d + at, 2);
  std::memcpy(&value, d + at + 2, 2);
  e.flag = uint8_t(value);
  size_t p = at + 4;
  for (unsigned char* name : {e.name, e.altname}) {
    // First the length byte must lie in the list, then the whole string, before a byte of it is
    // copied.
    if (p >= n || p + 1 + d[p] > n) return 0;
    std::memcpy(name, d + p, 1 + size_t(d[p]));
    p += 1 + size_t(d[p]);
  }
  return p;
}

// Walks the entries a list counts, until `f` answers true; whether it did.
bool AnyEntry(Handle list, const std::function<bool(const fontlistentry&)>& f) {
  if (!list || !*list || GetHandleSize(list) < 2) return false;
  int16_t count = 0;
  std::memcpy(&count, *list, 2);
  size_t at = 2;
  fontlistentry e;
  // Ends at the count or at the first entry that is not whole, whichever comes first; a ReadEntry
  // answer of 0 stops the loop.
  for (int16_t i = 0; i < count && (at = ReadEntry(list, at, e)); ++i)
    if (f(e)) return true;
  return false;
}

}  // namespace

VF_HOSTFN(adfont, 766)(int32_t document) {
  model().missingFontReports.push_back(document);
  return 0;
}

// The cursor is a byte offset: start it at 2, just past the count, and each success moves it to
// the next entry. The count is not consulted, so the end of the list shows as paramErr, with the
// entry and the cursor left as they were.
VF_HOSTFN(adfont, 767)(Handle list, fontlistentry* entry, int32_t* cursor, int32_t) {
  if (!list || !*list || !entry || !cursor || *cursor < 0) return int32_t(paramErr);
  fontlistentry e;
  size_t next = ReadEntry(list, size_t(*cursor), e);
  if (!next) return int32_t(paramErr);
  *entry = e;
  *cursor = int32_t(next);
  return 0;
}

// The detail is added only when both the details handle and the detail are given. The size
// answered is the byte length of the whole list after the entry was added.
VF_HOSTFN(adfont, 768)(Handle list, Handle details, const fontlistentry* entry, const fontlistdetail* detail,
                       int32_t* size, int32_t) {
  if (!list || !*list || !entry) return int32_t(paramErr);
  if (int32_t e = AppendEntry(list, *entry)) return e;
  if (details && detail) {
    std::vector<uint8_t> b(14);
    std::memcpy(b.data(), detail, 14);  // number, the two words and the four flags, as laid out
    for (const unsigned char* name : detail->names) b.insert(b.end(), name, name + 1 + name[0]);
    if (int32_t e = Append(details, b.data(), b.size())) return e;
  }
  if (size) *size = int32_t(GetHandleSize(list));
  return 0;
}

namespace {

// The layout's font list, the fonts it took up since the last call joining
// the entries kept.
int32_t UpdateFontList(vfhost::Layout* l) {
  if (!l->fontList) {
    // The handle must be cleared, because its two bytes are the count and the list starts with 0
    // entries.
    l->fontList = NewHandleClear(2);
    if (!l->fontList) return int32_t(MemError());
  }
  // Fonts the document took up since the last call join the entries kept.
  for (int16_t f : FontsOf(*l, true)) {
    // A font already listed is left alone, so entries put there by AddMissingFont survive, and
    // repeated calls add nothing twice.
    if (AnyEntry(l->fontList, [&](const fontlistentry& e) { return e.number == f; })) continue;
    fontlistentry e{};
    e.number = f;
    GetFontName(f, e.name);
    std::memcpy(e.altname, e.name, 256);
    if (int32_t err = AppendEntry(l->fontList, e)) return err;
    // The count is raised only after the entry is in, so a failed append leaves no entry counted
    // that is not there. The handle is dereferenced afresh, as the append may have moved it.
    int16_t count = 0;
    std::memcpy(&count, *l->fontList, 2);
    ++count;
    std::memcpy(*l->fontList, &count, 2);
  }
  return 0;
}

// The font table is asked first; the document's list supplies the name of a font that the table
// does not know. If neither has it the answer is empty.
std::string NameOf(const vfhost::Layout& l, int16_t font) {
  Str255 name{};
  GetFontName(font, name);
  if (!name[0])
    AnyEntry(l.fontList, [&](const fontlistentry& e) {
      if (e.number != font) return false;
      std::memcpy(name, e.name, 1 + size_t(e.name[0]));
      return true;
    });
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

}  // namespace

std::string vfhost::FontName(const Layout& l, int16_t font) { return NameOf(l, font); }

// The name must match exactly. An answer of 0 means that the list has no such entry.
int16_t vfhost::FontListNumber(const Layout& l, const std::string& roman) {
  int16_t found = 0;
  AnyEntry(l.fontList, [&](const fontlistentry& e) {
    if (cl::PView(e.name) != roman) return false;
    found = e.number;
    return true;
  });
  return found;
}

std::vector<int16_t> vfhost::FontListNumbers(const Layout& l) {
  std::vector<int16_t> out;
  AnyEntry(l.fontList, [&](const fontlistentry& e) {
    out.push_back(e.number);
    // Answering false keeps AnyEntry walking to the end, so the walk collects all entries.
    return false;
  });
  return out;
}

int32_t vfhost::AddMissingFont(Layout& l, int16_t number, const std::string& roman) {
  // Brings the list up to date first, which also creates it when there is none. The new entry then
  // follows those of the document's own fonts.
  if (int32_t e = UpdateFontList(&l)) return e;
  fontlistentry e{};
  e.number = number;
  cl::PSet(e.name, roman);
  std::memcpy(e.altname, e.name, sizeof e.name);
  if (int32_t err = AppendEntry(l.fontList, e)) return err;
  int16_t count = 0;
  std::memcpy(&count, *l.fontList, 2);
  ++count;
  std::memcpy(*l.fontList, &count, 2);
  return 0;
}

int32_t vfhost::CallMissingFontsFunction(Layout& l) {
  admissingfontupdaterec update{{ADCB_MISSINGFONTUPDATE, 0}, nullptr};
  // The callback only collects a function: a plug-in that wants to be called sets proc in the
  // record. What fire returns is not used, and with no proc set the answer is 0.
  host().fire(ADCB_MISSINGFONTUPDATE, &update);
  if (!update.proc) return 0;
  // The list the document carries; made from its text when it has none.
  if (!l.fontList)
    if (int32_t e = UpdateFontList(&l)) return e;
  // Passes the document's own list handle, not a copy, so the function works on the list the
  // document keeps.
  addocfontsrec r{{ADCB_MISSINGFONTUPDATE, 0}, l.number, {0, 0}, l.fontList};
  host().log().add({"missing fonts function", l.name, {}, 0});
  return update.proc(&r, l.window);
}

// Gathers the names used in stories on one page, without repeats, and hands them to the plug-ins
// as a count followed by Pascal strings. The handle is disposed of after the callback, so a
// plug-in must copy what it wants to keep.
int32_t vfhost::TellEpsFonts(const Layout& l, int16_t page) {
  std::vector<std::string> names;
  for (int32_t ref : l.boxes) {
    const vfhost::Box* b = model().box(ref);
    if (!b || b->page != page || !b->story) continue;
    for (const auto& run : b->story->charRuns) {
      if (run.first < 0 || size_t(run.first) >= l.charSets.size()) continue;
      const std::string name = NameOf(l, l.charSets[size_t(run.first)].font);
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  std::vector<uint8_t> bytes(2);
  const int16_t count = int16_t(std::min<size_t>(names.size(), 32767));
  std::memcpy(bytes.data(), &count, 2);
  for (int16_t i = 0; i < count; ++i) {
    const std::string& n = names[size_t(i)];
    // The length byte goes in first and then serves as the number of characters to copy: a name of
    // 300 characters is cut to 255 in both places.
    bytes.push_back(uint8_t(std::min<size_t>(n.size(), 255)));
    bytes.insert(bytes.end(), n.begin(), n.begin() + bytes.back());
  }
  Handle h = NewHandle(Size(bytes.size()));
  if (!h) return int32_t(MemError());
  std::memcpy(*h, bytes.data(), bytes.size());
  adcreateepsfontsrec r{{ADCB_CREATEEPSFONTS, 0}, h};
  const int32_t result = host().fire(ADCB_CREATEEPSFONTS, &r);
  DisposeHandle(h);
  return result;
}

// Answers the document's own handle, brought up to date first. The document keeps it, so the
// caller must not dispose of it.
VF_HOSTFN(adfont, 771)(Handle* list) {
  vfhost::Layout* l = FontDocument();
  if (!list) return int32_t(paramErr);
  *list = nullptr;
  if (!l) return int32_t(paramErr);
  if (int32_t e = UpdateFontList(l)) return e;
  *list = l->fontList;
  return 0;
}

VF_HOSTFN(adfont, 772)(Handle* details) {
  vfhost::Layout* l = FontDocument();
  if (!details) return int32_t(paramErr);
  *details = nullptr;
  if (!l) return int32_t(paramErr);
  // Made empty at the first request and kept by the document, so later calls give the same handle.
  if (!l->fontDetails) l->fontDetails = NewHandle(0);
  *details = l->fontDetails;
  return *details ? 0 : int32_t(MemError());
}

// Selectors 4 and 5 turn a number into a name; 1 and 3 turn a name into a number, 3 minding case.
// Both directions ask the font table first and then the list passed in. When a name is not found,
// the font number is left as it was.
VF_HOSTFN(adfont, 775)(int16_t* font, uint8_t* name, int16_t selector, Handle list) {
  if (!font || !name) return uint8_t(0);
  if (selector == 4 || selector == 5) {
    GetFontName(*font, name);
    if (!name[0])
      AnyEntry(list, [&](const fontlistentry& e) {
        if (e.number != *font) return false;
        std::memcpy(name, e.name, 1 + size_t(e.name[0]));
        return true;
      });
    return uint8_t(name[0] != 0);
  }
  if (selector != 1 && selector != 3) return uint8_t(0);
  if (name[0] == 0) return uint8_t(0);
  bool exact = selector == 3;
  int16_t n = 0;
  GetFNum(name, &n);
  Str255 found;
  GetFontName(n, found);
  // GetFNum answers 0 for an unknown name too; the name of what it found decides.
  if (EqualString(found, name, exact, true)) {
    *font = n;
    return uint8_t(1);
  }
  return uint8_t(AnyEntry(list, [&](const fontlistentry& e) {
    if (!EqualString(e.name, name, exact, true)) return false;
    *font = e.number;
    return true;
  }));
}

// Builds a new handle at each call, holding pairs of font and script numbers. Fonts that only
// style sheets name are left out, and a document without text gives an empty handle, not a null
// one.
VF_HOSTFN(adfont, 776)() {
  vfhost::Layout* l = model().layoutByNumber(model().currentDocument);
  if (!l) return Handle(nullptr);
  std::vector<int16_t> pairs;
  for (int16_t f : FontsOf(*l, false)) {
    pairs.push_back(f);
    pairs.push_back(int16_t(FontToScript(f)));
  }
  Handle h = NewHandle(Size(pairs.size() * sizeof(int16_t)));
  if (h && !pairs.empty()) std::memcpy(*h, pairs.data(), pairs.size() * sizeof(int16_t));
  return h;
}

VF_HOSTFN(adfont, 4721)(int16_t document) {
  // -1 clears the choice, and FontDocument then goes back to the current document.
  if (document != -1 && !model().layoutByNumber(document)) return int32_t(paramErr);
  model().fontListDocument = document;
  return 0;
}

// The PostScript names of carbonlite's fonts and their style bits.
VF_HOSTFN(adfont, 5133)(const uint8_t* name, int16_t* font, int16_t* style) {
  struct PsName {
    const char* name;
    const char* family;
    int16_t style;
  };
  static const PsName kNames[] = {
      {"Times-Roman", "Times", 0},          {"Times-Bold", "Times", 1},
      {"Times-Italic", "Times", 2},         {"Times-BoldItalic", "Times", 3},
      {"Helvetica", "Helvetica", 0},        {"Helvetica-Bold", "Helvetica", 1},
      {"Helvetica-Oblique", "Helvetica", 2}, {"Helvetica-BoldOblique", "Helvetica", 3},
      {"Courier", "Courier", 0},            {"Courier-Bold", "Courier", 1},
      {"Courier-Oblique", "Courier", 2},    {"Courier-BoldOblique", "Courier", 3},
      {"Symbol", "Symbol", 0},
  };
  // Cleared first, so an unknown name leaves zeros in the outputs and not old values.
  if (font) *font = 0;
  if (style) *style = 0;
  if (!name) return 0;
  std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
  // "Times-BoldItalic" gives the number of Times and style 3, bold (1) plus italic (2).
  for (const PsName& p : kNames)
    if (n == p.name) {
      Str255 family;
      cl::PSet(family, p.family);
      int16_t f = 0;
      GetFNum(family, &f);
      if (font) *font = f;
      if (style) *style = p.style;
      // A name in the table still answers 0 when GetFNum does not know the family.
      return f != 0;
    }
  return 0;
}

// The family walk over carbonlite's font table (carbonlite/Fonts.h).
VF_HOSTFN(adfont, 4811)(FMFontFamilyIterator* iterator) { return FMCreateFontFamilyIterator(nullptr, nullptr, 0, iterator); }

VF_HOSTFN(adfont, 4812)(FMFontFamilyIterator* iterator, int16_t* family) { return FMGetNextFontFamily(iterator, family); }

VF_HOSTFN(adfont, 4792)(int16_t family, int16_t, Handle* fond) {
  if (!fond) return int32_t(paramErr);
  *fond = nullptr;
  auto bytes = model().fondResources.find(family);
  if (bytes == model().fondResources.end()) return int32_t(resNotFound);
  // One handle per family, holding the bytes as the test last set them.
  Handle& h = model().fondHandles[family];
  // The variable is a reference into the map, so a new handle is kept there for later calls. Each
  // call fills it afresh, which overwrites what a caller changed in it.
  if (!h) h = NewHandle(0);
  if (!h) return int32_t(memFullErr);
  SetHandleSize(h, Size(bytes->second.size()));
  if (MemError()) return int32_t(MemError());
  if (!bytes->second.empty()) std::memcpy(*h, bytes->second.data(), bytes->second.size());
  *fond = h;
  return 0;
}

// The font menu: carbonlite's families in the order of its table.
namespace {
// Walks the table anew at each call, and is empty when the iterator cannot be made. 4795 and 783
// both use it, so the count and the menu positions agree.
std::vector<int16_t> FontMenu() {
  std::vector<int16_t> out;
  FMFontFamilyIterator it;
  if (FMCreateFontFamilyIterator(nullptr, nullptr, 0, &it) != noErr) return out;
  int16_t family = 0;
  while (FMGetNextFontFamily(&it, &family) == noErr) out.push_back(family);
  FMDisposeFontFamilyIterator(&it);
  return out;
}
}  // namespace

VF_HOSTFN(adfont, 4795)() { return int16_t(FontMenu().size()); }

VF_HOSTFN(adfont, 783)(int16_t index, uint8_t* name) {
  const std::vector<int16_t> fonts = FontMenu();
  // Menu positions count from 1 up to the number that 4795 answers.
  if (!name || index < 1 || size_t(index) > fonts.size()) return int32_t(paramErr);
  GetFontName(fonts[size_t(index - 1)], name);
  return 0;
}
