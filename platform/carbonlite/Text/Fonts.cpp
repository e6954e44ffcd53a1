/*
 * Serves font queries from two in-memory lists: families, which start with a built-in set, and
 * faces, which exist only once AddFontFace has registered them. A face's position plus one is its
 * FMFont, and the same number serves as its ATSFontRef and ATSUFontID, so each of those calls
 * resolves it through FaceOf. Table queries read the face's file afresh on every call. Script
 * codes are derived from family numbers by arithmetic, and the byte classification at the end
 * depends only on the script passed in. The lists and the key script are unguarded globals.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "carbonlite/Fonts.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"

namespace {

struct Font {
  int16_t number;
  std::string name;
};

// applFont (1) is another number of Geneva; the name leads back to 3.
const Font kBuiltIn[] = {
    {0, "Chicago"},       {2, "New York"},  {3, "Geneva"},
    {4, "Monaco"},        {13, "ZapfDingbats"}, {16, "Palatino"},
    {20, "Times"},        {21, "Helvetica"}, {22, "Courier"},
    {23, "Symbol"},       {16384, "Osaka"},  {16896, "Apple LiSung Light"},
    {17408, "AppleGothic"}, {18432, "Arial Hebrew"}, {18944, "GrHelvetica"}, {19456, "Helvetica CY"},
    {28672, "Song"},        {30720, "Helvetica CE"},
    // Times in the Greek, Cyrillic and Central European scripts, numbered
    // in their scripts' ranges as the system fonts are.
    {18945, "GrTimes"},     {19457, "Times CY"}, {30721, "Times CE"},
};

// The families, the built-in ones first, then those tests add.
std::vector<Font>& Families() {
  // Built on first use and then changed by AddFontFace and RemoveFontFamily, so a pointer from
  // FamilyOf must not be kept across either call.
  static std::vector<Font> families(std::begin(kBuiltIn), std::end(kBuiltIn));
  return families;
}

// Faces by font number - 1.
std::vector<cl::test::FontFace>& Faces() {
  static std::vector<cl::test::FontFace> faces;
  return faces;
}

const Font* FamilyOf(int16_t number) {
  for (const Font& f : Families())
    if (f.number == number) return &f;
  return nullptr;
}

// Font numbers start at 1, which leaves 0 free to mean no font; null for anything outside the
// list.
const cl::test::FontFace* FaceOf(FMFont font) {
  return font >= 1 && font <= Faces().size() ? &Faces()[font - 1] : nullptr;
}

// From here up, each script owns a block of 512 family numbers, the first block belonging to
// script 1.
constexpr int16_t kFirstScriptFont = 16384;

int16_t SystemFontOf(ScriptCode script) {
  switch (script) {
    case smRoman: return systemFont;
    case smJapanese:
    case smTradChinese:
    case smKorean:
    case smHebrew:
    case smSimpChinese:
    case smGreek:
    case smCyrillic:
    // The first number of the script's block, the inverse of FontToScript: script 6 gives 16384 +
    // 5 * 512 = 18944, which is GrHelvetica.
    case smCentralEuroRoman: return int16_t(kFirstScriptFont + (script - 1) * 512);
    default: return -1;
  }
}

}  // namespace

// For example 18945 is 2561 past the first block, and 2561 / 512 + 1 gives script 6. Every number
// below 16384, negative ones included, counts as Roman.
ScriptCode FontToScript(int16_t fontNumber) {
  return fontNumber >= kFirstScriptFont ? ScriptCode((fontNumber - kFirstScriptFont) / 512 + 1)
                                     : ScriptCode(smRoman);
}

int32_t GetScriptVariable(ScriptCode script, int16_t selector) {
  int16_t f = SystemFontOf(script);
  // A script without a system font here answers 0 to every selector.
  if (f < 0) return 0;
  if (selector == smScriptSysFond) return f;
  if (selector == smScriptAppFond) return script == smRoman ? int16_t(applFont) : f;
  return 0;
}

void GetFontName(int16_t fontNumber, Str255 name) {
  if (fontNumber == applFont) fontNumber = 3;
  if (const Font* f = FamilyOf(fontNumber)) {
    cl::PSet(name, f->name);
    return;
  }
  name[0] = 0;
}

// Compares without regard to case but with regard to diacritical marks, and the first family in
// list order wins. An unknown name gives 0, which is also Chicago's number, so the result alone
// does not tell the two apart.
void GetFNum(ConstStr255Param name, int16_t* fontNumber) {
  Str255 n;
  for (const Font& f : Families()) {
    cl::PSet(n, f.name);
    if (EqualString(n, name, false, true)) {
      *fontNumber = f.number;
      return;
    }
  }
  *fontNumber = 0;
}

OSStatus FMCreateFontFamilyIterator(const void*, void*, OptionBits, FMFontFamilyIterator* iterator) {
  if (!iterator) return paramErr;
  *iterator = {};
  return noErr;
}

// reserved[0] counts the families already given, in ascending number.
OSStatus FMGetNextFontFamily(FMFontFamilyIterator* iterator, FMFontFamily* family) {
  if (!iterator || !family) return paramErr;
  // The sorted list is rebuilt on each call and the iterator holds only a position in it, so
  // families added or removed between calls shift what comes next.
  std::vector<int16_t> numbers;
  for (const Font& f : Families()) numbers.push_back(f.number);
  std::sort(numbers.begin(), numbers.end());
  if (iterator->reserved[0] >= numbers.size()) return kFMIterationCompleted;
  *family = numbers[iterator->reserved[0]++];
  return noErr;
}

// The iterator owns no memory, so there is nothing to free.
OSStatus FMDisposeFontFamilyIterator(FMFontFamilyIterator* iterator) { return iterator ? noErr : paramErr; }

// Only an exact style match counts; no style is synthesized from another face, which is why the
// intrinsic style returned equals the one asked for. Both outputs are cleared first and stay
// cleared on failure.
OSStatus FMGetFontFromFontFamilyInstance(FMFontFamily family, FMFontStyle style, FMFont* font,
                                         FMFontStyle* intrinsicStyle) {
  if (font) *font = kInvalidFont;
  if (intrinsicStyle) *intrinsicStyle = 0;
  if (!FamilyOf(family)) return kFMInvalidFontFamilyErr;
  const std::vector<cl::test::FontFace>& faces = Faces();
  for (size_t i = 0; i < faces.size(); ++i)
    if (faces[i].family == family && faces[i].style == style) {
      if (font) *font = FMFont(i + 1);
      if (intrinsicStyle) *intrinsicStyle = style;
      return noErr;
    }
  return kFMInvalidFontErr;
}

OSStatus FMGetFontFormat(FMFont font, OSType* format) {
  const cl::test::FontFace* f = FaceOf(font);
  if (!f || !format) return kFMInvalidFontErr;
  *format = f->format;
  return noErr;
}

OSStatus FMGetFontFamilyName(FMFontFamily family, Str255 name) {
  if (!name) return paramErr;
  GetFontName(family, name);
  // Number 1 has no built-in entry but gets Geneva's name, so a non-empty name is accepted as well
  // as a listed family.
  return name[0] || FamilyOf(family) ? noErr : kFMInvalidFontFamilyErr;
}

FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name) {
  int16_t n = 0;
  if (name) GetFNum(name, &n);
  return n;
}

OSStatus FMGetFontFamilyTextEncoding(FMFontFamily family, TextEncoding* encoding) {
  if (!encoding) return paramErr;
  *encoding = 0;
  // Looks number 1 up as Geneva, since the built-in list has no entry for it.
  const Font* f = FamilyOf(family == applFont ? 3 : family);
  if (!f) return kFMInvalidFontFamilyErr;
  // These two are picked out by name because their numbers, 23 and 13, would otherwise make them
  // Roman.
  if (f->name == "Symbol")
    *encoding = 33;
  else if (f->name == "ZapfDingbats")
    *encoding = 34;
  else
    *encoding = TextEncoding(FontToScript(family));
  return noErr;
}

namespace {

// The caller must make sure that four bytes exist at this position.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The face's sfnt file, when it reads and holds a whole table directory.
bool SfntOf(FMFont font, std::vector<uint8_t>& file) {
  const cl::test::FontFace* f = FaceOf(font);
  if (!f) return false;
  std::ifstream in(cl::PosixPath(f->file), std::ios::binary);
  if (!in) return false;
  file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (file.size() < 12) return false;
  const size_t tables = size_t(file[4]) << 8 | file[5];
  // Ten tables need 12 + 160 = 172 bytes. Callers rely on this check to walk the directory without
  // testing each record.
  return file.size() >= 12 + 16 * tables;
}

// Without a buffer, reports the full size and ignores offset and length. With one, copies what
// lies in range: for 100 bytes, offset 90 and length 20 give 10 bytes, and offset 100 gives 0
// bytes, still with noErr.
OSStatus CopyOut(const uint8_t* data, size_t size, ByteOffset offset, ByteCount length, void* buffer,
                 ByteCount* actual) {
  size_t n = size;
  if (buffer) {
    n = offset >= size ? 0 : std::min<size_t>(length, size - offset);
    if (n) std::memcpy(buffer, data + offset, n);
  }
  if (actual) *actual = ByteCount(n);
  return noErr;
}

}  // namespace

OSStatus FMGetFontTable(FMFont font, FourCharCode tag, ByteOffset offset, ByteCount length, void* buffer,
                        ByteCount* actual) {
  if (actual) *actual = 0;
  std::vector<uint8_t> file;
  if (!SfntOf(font, file)) return kFMInvalidFontErr;
  const size_t tables = size_t(file[4]) << 8 | file[5];
  for (size_t i = 0; i < tables; ++i) {
    const size_t rec = 12 + 16 * i;
    if (Big32(file, rec) != tag) continue;
    const uint32_t at = Big32(file, rec + 8), size = Big32(file, rec + 12);
    // Compares the size with what is left after the start rather than adding the two, so large
    // values in the file cannot wrap past the test.
    if (at > file.size() || size > file.size() - at) return kATSInvalidFontTableAccess;
    return CopyOut(file.data() + at, size, offset, length, buffer, actual);
  }
  return kATSInvalidFontTableAccess;
}

OSStatus FMGetFontTableDirectory(FMFont font, ByteCount length, void* buffer, ByteCount* actual) {
  if (actual) *actual = 0;
  std::vector<uint8_t> file;
  if (!SfntOf(font, file)) return kFMInvalidFontErr;
  const size_t tables = size_t(file[4]) << 8 | file[5];
  // The directory is the 12-byte header plus its records, so a null buffer asks how many bytes to
  // allocate.
  return CopyOut(file.data(), 12 + 16 * tables, 0, length, buffer, actual);
}

ATSFontRef FMGetATSFontRefFromFont(FMFont font) { return FaceOf(font) ? font : 0; }

OSStatus ATSFontGetFileSpecification(ATSFontRef font, FSSpec* file) {
  const cl::test::FontFace* f = FaceOf(font);
  if (!f || !file) return kATSUInvalidFontErr;
  *file = f->file;
  return noErr;
}

OSStatus ATSUFindFontName(ATSUFontID font, FontNameCode code, FontPlatformCode platform, FontScriptCode,
                          FontLanguageCode, ByteCount maximum, Ptr name, ByteCount* actual, ItemCount* index) {
  const cl::test::FontFace* f = FaceOf(font);
  if (!f) return kATSUInvalidFontErr;
  // The PostScript name is the only name kept, and it is offered for the Macintosh platform or for
  // no particular platform.
  if (code != kFontPostscriptName || (platform != kFontMacintoshPlatform && platform != kFontNoPlatformCode) ||
      f->postScriptName.empty())
    return kATSUNoFontNameErr;
  const std::string& n = f->postScriptName;
  // Copies at most maximum bytes and adds no terminator, while actual receives the full length: a
  // 12-byte name with a maximum of 8 copies 8 and reports 12.
  if (name) std::memcpy(name, n.data(), std::min<size_t>(n.size(), maximum));
  if (actual) *actual = ByteCount(n.size());
  if (index) *index = 0;
  return noErr;
}

// Registering the same family and style again replaces the face in place, so its FMFont stays the
// same. The family name is used only if the family number is not listed yet.
FMFont cl::test::AddFontFace(const FontFace& face) {
  if (!FamilyOf(face.family)) Families().push_back({face.family, face.familyName});
  std::vector<FontFace>& faces = Faces();
  for (size_t i = 0; i < faces.size(); ++i)
    if (faces[i].family == face.family && faces[i].style == face.style) {
      faces[i] = face;
      return FMFont(i + 1);
    }
  faces.push_back(face);
  return FMFont(faces.size());
}

namespace {

ScriptCode gKeyScript = smRoman;

// Whether b can open a two-byte character. In Japanese, 0xA0 to 0xDF are left out, so those bytes
// stand alone.
bool Lead(ScriptCode script, uint8_t b) {
  switch (script) {
    case smJapanese: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case smTradChinese: return b >= 0x81 && b <= 0xFE;
    case smKorean:
    case smSimpChinese: return b >= 0xA1 && b <= 0xFE;
    default: return false;
  }
}

// Trail ranges overlap the lead ranges and partly ASCII, so a byte cannot be classified without
// knowing what comes before it.
bool Trail(ScriptCode script, uint8_t b) {
  switch (script) {
    case smJapanese: return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    case smTradChinese: return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
    case smKorean:
    case smSimpChinese: return b >= 0xA1 && b <= 0xFE;
    default: return false;
  }
}

}  // namespace

// Scans from the start of the text, which must therefore begin on a character boundary. In
// Japanese, the bytes 0x83 0x5C give smFirstByte at offset 0 and smLastByte at offset 1, although
// 0x5C alone would be a single byte.
int16_t CharacterByteType(const char* text, int16_t offset, ScriptCode script) {
  if (!text || offset < 0) return smSingleByte;
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  for (int i = 0; i <= offset;) {
    // The byte after offset is never read, as the text may end there; a lead byte at offset itself
    // is taken as a first byte without checking its trail. Earlier leads count only with a valid
    // trail.
    const bool pair = Lead(script, b[i]) && (i + 1 > offset || Trail(script, b[i + 1]));
    if (i == offset) return pair ? int16_t(smFirstByte) : int16_t(smSingleByte);
    if (pair && i + 1 == offset) return smLastByte;
    i += pair ? 2 : 1;
  }
  return smSingleByte;
}

int32_t GetScriptManagerVariable(int16_t selector) { return selector == smKeyScript ? gKeyScript : 0; }

namespace cl::test {
void SetKeyScript(ScriptCode script) { gKeyScript = script; }
}  // namespace cl::test

void cl::test::RemoveFontFamily(FMFontFamily family) {
  auto& f = Families();
  f.erase(std::remove_if(f.begin(), f.end(), [&](const Font& x) { return x.number == family; }), f.end());
  // Faces are moved to an unused family number rather than erased, because erasing would renumber
  // every later face and change FMFont values already handed out.
  for (FontFace& face : Faces())
    if (face.family == family) face.family = INT16_MIN;
}
