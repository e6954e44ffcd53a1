// Duplicate style sheets of an import: same definition, the question to the
// user (alert 521), descriptions of both styles and the new name.
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Text.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Shell.h"
#include "wpfilter/Styles.h"

namespace {
// Compares two styles, words their settings for an alert and finds a free name for an imported
// one. Descriptions grow in a work buffer of kBuffer bytes: the append helpers take a position and
// return how many bytes they added, and the caller moves the position on. The finished text is
// then cut to a length-prefixed string for the alert. Throughout, a kind of 1 means a paragraph
// style record and any other value a character style record, so kind has to match the pointers
// passed with it.
constexpr int16_t kBuffer = 1000;

bool SameText(const txtattrib& a, const txtattrib& b) {
  return a.face == b.face && a.size == b.size && a.scale == b.scale && a.color == b.color && a.shade == b.shade &&
         a.kern == b.kern && a.track == b.track && a.baseline == b.baseline;
}

bool SamePara(const paraattrib& a, const paraattrib& b) {
  return a.align == b.align && a.dropcaplines == b.dropcaplines && a.dropcapchars == b.dropcapchars &&
         a.keepstart == b.keepstart && a.keepend == b.keepend && a.hjindex == b.hjindex &&
         a.hyphlanguage == b.hyphlanguage && a.leftindent == b.leftindent && a.firstindent == b.firstindent &&
         a.rightindent == b.rightindent && a.leading == b.leading && a.spacebefore == b.spacebefore &&
         a.spaceafter == b.spaceafter;
}

// Appends length-prefixed text at buffer + at, within the work buffer.
int16_t Append(char* buffer, int16_t at, const unsigned char* s) {
  int16_t n = s[0];
  // Text that does not fit is cut, not refused: five characters at 998 leave room for two, so 2 is
  // returned and the position ends at 1000. Appends after that add nothing and return 0.
  if (at + n > kBuffer) n = int16_t(kBuffer - at);
  if (n > 0) std::memcpy(buffer + at, s + 1, size_t(n));
  return n > 0 ? n : 0;
}

// A value ends in "; " and a label in one space, so that the label runs on into its value.
int16_t Separator(char* buffer, int16_t at, uint8_t separator) {
  return Append(buffer, at, reinterpret_cast<const unsigned char*>(separator ? "\x02; " : "\x01 "));
}

Boolean DupFilter(void* dialog, void* event, int16_t* item) { return ad::adfilter_737(dialog, event, item); }
}  // namespace

// Both records are cast by kind without a check, so they must be of the same kind.
uint8_t samestyles(const void* a, const void* b, int16_t kind) {
  if (kind == 1) {
    auto* x = static_cast<const parastylerec*>(a);
    auto* y = static_cast<const parastylerec*>(b);
    return SameText(x->attributes, y->attributes) && SamePara(x->paragraph, y->paragraph);
  }
  return SameText(static_cast<const txtstylerec*>(a)->attributes, static_cast<const txtstylerec*>(b)->attributes);
}

// Returns the bytes added, separator included, not the new position.
int16_t catstylestr1(char* buffer, int16_t at, int16_t item, uint8_t separator) {
  Str255 s;
  WpString(s, item);
  int16_t n = Append(buffer, at, s);
  return int16_t(n + Separator(buffer, int16_t(at + n), separator));
}

int16_t catstylestr2(char* buffer, int16_t at, int32_t value, int16_t unit, uint8_t separator) {
  unsigned char s[256] = {0};
  ad::adnumstr_1116(unit, Fixed(value), s);
  int16_t n = Append(buffer, at, s);
  return int16_t(n + Separator(buffer, int16_t(at + n), separator));
}

// Without memory for the work buffer out is left as it was, so the caller must have set it to an
// empty string first.
void makestyledescription(const void* style, unsigned char* out, int16_t kind) {
  char* b = reinterpret_cast<char*>(NewPtr(kBuffer));
  if (!b) return;
  // Unit 4 is points; h serves the indents and v the space before and after.
  uint8_t h = 4, v = 4;  // points without a current document
  int16_t doc = -1;
  ad::addoc_507(&doc);
  if (doc >= 0) ad::adprefs_1196(&h, &v);
  int16_t at = 0;
  auto label = [&](int16_t item) { at = int16_t(at + catstylestr1(b, at, item, 0)); };
  auto item = [&](int16_t i) { at = int16_t(at + catstylestr1(b, at, i, 1)); };
  auto measure = [&](int32_t value, int16_t unit) { at = int16_t(at + catstylestr2(b, at, value, unit, 1)); };
  auto text = [&](const unsigned char* s) {
    at = int16_t(at + Append(b, at, s));
    at = int16_t(at + Separator(b, at, 1));
  };
  const txtattrib& t = kind == 1 ? static_cast<const parastylerec*>(style)->attributes
                                 : static_cast<const txtstylerec*>(style)->attributes;
  Str255 font;
  GetFontName(t.font, font);
  text(font);
  if (kind == 1) {
    const paraattrib& p = static_cast<const parastylerec*>(style)->paragraph;
    label(29);
    // Alignments 0 to 4 pick items 13 to 17; a larger value is worded as item 13.
    item(int16_t(13 + (p.align <= 4 ? p.align : 0)));
    label(30), measure(p.leftindent, h);
    label(31), measure(p.firstindent, h);
    label(32), measure(p.rightindent, h);
    label(33);
    // A leading of 0 is given in words from item 34, not as a measure of zero.
    if (p.leading) measure(p.leading, 4);
    else item(34);
    label(35), measure(p.spacebefore, v);
    label(36), measure(p.spaceafter, v);
  } else {
    measure(t.size, 4);
    static const struct {
      uint16_t bit;
      int16_t item;
    } kFaces[] = {{0x20, 38}, {0x40, 39}, {0x400, 40}, {0x800, 41}, {0x01, 19}, {0x02, 20},
                  {0x04, 21}, {0x1000, 22}, {0x200, 23}, {0x08, 24}, {0x10, 25}};
    // Faces come out in the order of the table, not of the bits: a face of 0x21 gives item 38,
    // then item 19.
    for (auto f : kFaces)
      if (t.face & f.bit) item(f.item);
    if (!t.face) item(37);
    unsigned char colour[256] = {0};
    Handle list = ad::adcolor_343();
    if (list) ad::adcolor_369(list, t.color, 0, 255, colour);
    text(colour);
    label(26), measure(t.shade, 101);
    label(27), measure(t.track, 100);
    label(28), measure(t.scale, 101);
  }
  // The work buffer holds up to 1000 bytes but the length must fit in one byte, so the end of a
  // long description is dropped here.
  int16_t n = at > 254 ? 254 : at;
  out[0] = uint8_t(n);
  std::memcpy(out + 1, b, size_t(n));
  DisposePtr(b);
}

uint8_t wantdupstyle(const void* imported, const void* existing, int16_t kind) {
  const auto& head = *static_cast<const stylehead*>(imported);
  unsigned char quoted[256] = {0}, name[256] = {0};
  // The record's name is a C string, read for at most 63 characters, while the host's string calls
  // want a length byte in front.
  size_t n = strnlen(reinterpret_cast<const char*>(head.name), 63);
  name[0] = uint8_t(n);
  std::memcpy(name + 1, head.name, n);
  ad::adnumstr_1093(quoted, reinterpret_cast<const uint8_t*>("\x01\""));
  ad::adnumstr_1095(quoted, name);
  ad::adnumstr_1095(quoted, reinterpret_cast<const uint8_t*>("\x01\""));
  unsigned char mine[256] = {0}, theirs[256] = {0};
  makestyledescription(imported, mine, kind);
  makestyledescription(existing, theirs, kind);
  ParamText(reinterpret_cast<const unsigned char*>(""), quoted, mine, theirs);
  // The alert runs with another resource file current if the host names one; the earlier file has
  // to be put back whatever the answer.
  int16_t remembered = CurResFile();
  int16_t ref = 0;
  ad::adspell_1689(&ref);
  if (ref > 0) UseResFile(ref);
  int32_t hit = ad::aderror_624(2, 521, reinterpret_cast<void*>(&DupFilter));
  UseResFile(remembered);
  // Only item 1 counts as yes; any other result of the alert is a no.
  return hit == 1;
}

// Tries the name as given, then with 1, 2 and so on behind it, until no style of that kind has it:
// "Body" becomes "Body1", or "Body2" if that is taken too. The buffer must have room for 255
// characters and the length byte.
void renamedupstyle(unsigned char* name, int16_t kind) {
  uint8_t n = name[0];
  for (int32_t i = 1; i <= 32767; ++i) {
    int16_t index = 0;
    if (name[0] > 254 || !getstylebyname2(name, nullptr, &index, Boolean(kind == 1))) return;
    char digits[8];
    myitoa(digits, int16_t(i));
    // Back to the original length before the new digits, or the second try would read "Body12"
    // instead of "Body2".
    name[0] = n;
    for (const char* d = digits; *d && name[0] < 255; ++d) name[++name[0]] = uint8_t(*d);
  }
}
