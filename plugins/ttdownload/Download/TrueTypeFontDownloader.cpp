/*
 * Turns a TrueType font into text through an external converter and sends that text to the host's
 * output. DownloadFont converts first and writes only on success, with converted_ carrying the
 * text between the two steps. ReEncodeVector works apart from that path: it builds one string of
 * 256 code and glyph name pairs and sends it in a single call.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "ttdownload/FDLibrary.h"
#include "ttdownload/FontDownloader.h"
#include "ttdownload/FontTables.h"

namespace {

constexpr int16_t kMacTurkish = 35;
constexpr TextEncoding kDingbats = 34;
constexpr size_t kPiece = 254;  // the most one length-prefixed string holds

// The longest value, -2147483648, takes 11 characters and a length byte, so 16 bytes are enough.
std::string Decimal(int32_t n) {
  uint8_t text[16] = {0};
  ad::adnumstr_1116(107, n, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The script of a family, replaced by its text encoding for Roman families
// whose encoding says more (up to 41).
int16_t ScriptOf(int16_t family) {
  // A Roman family with text encoding 34 yields 34; a failed lookup or an encoding above 41 leaves
  // it Roman.
  int16_t script = int16_t(FontToScript(family));
  if (script == smRoman) {
    TextEncoding e = 0;
    if (FMGetFontFamilyTextEncoding(family, &e) == noErr && e <= 41) script = int16_t(e);
  }
  return script;
}

// The Unicode value of a code in a script, 0 when it does not convert.
uint16_t UnicodeOf(CMapParser& parser, uint16_t code, int16_t script) {
  uint16_t u = 0;
  parser.ConvCharCodeToUnicode(u, code, TextEncoding(script));
  return u;
}

}  // namespace

// The text was handed out by the converter library, so it goes back through that library's own
// function and not through std::free.
TrueTypeFontDownloader::~TrueTypeFontDownloader() {
  // A library without a release function keeps its text.
  if (converted_ && FreeDllFuncPtr) FreeDllFuncPtr(converted_);
}

int16_t TrueTypeFontDownloader::DownloadFont() {
  const int32_t r = GetType1FontFromTT();
  if (r != 0) return int16_t(r);
  Output2PSSTream();
  return 0;
}

// Returns 0 only with text in converted_; a missing library or a font that cannot be found gives
// -1.
int32_t TrueTypeFontDownloader::GetType1FontFromTT() {
  if (!VarloTTMain) return -1;
  const int16_t script = ScriptOf(family_);
  SetScriptID(script);
  CMapParser parser(family_, 0, TextEncoding(script));
  char* table[257];
  for (int c = 0; c < 256; ++c) {
    // Each code becomes its Unicode value in decimal digits: a code that converts to U+00C4 is
    // passed as "196", one that does not convert as "0".
    const std::string digits = std::to_string(UnicodeOf(parser, uint16_t(c), script));
    table[c] = static_cast<char*>(std::malloc(digits.size() + 1));
    if (table[c]) std::memcpy(table[c], digits.c_str(), digits.size() + 1);
  }
  table[256] = nullptr;
  // Each return after the table is filled has to call this first.
  auto freeTable = [&] {
    for (int c = 0; c < 256; ++c) std::free(table[c]);
  };
  // Starts from the plain script, not from the refined one that the table above was built with.
  int16_t platform = 1, encoding = int16_t(FontToScript(family_)), format = 0;
  FMFont font = kInvalidFont;
  if (FMGetFontFromFontFamilyInstance(family_, face_, &font, nullptr) != noErr || font == kInvalidFont) {
    freeTable();
    return -1;
  }
  int32_t result = parser.GetCMAPSubtableFormat(platform, encoding, format, font);
  if (result != 0) {
    freeTable();
    return result;
  }
  Str255 psName;
  GetPSFontName(family_, face_, psName);
  const std::string path(reinterpret_cast<const char*>(path_ + 1), path_[0]);
  const std::string name(reinterpret_cast<const char*>(psName + 1), psName[0]);
  result = VarloTTMain(path.c_str(), font, name.c_str(), encoding, platform, table, &converted_);
  freeTable();
  // Success without text counts as a failure, so DownloadFont does not go on to write nothing.
  if (result == 0 && !converted_) result = -1;
  return result;
}

// A text of 600 bytes goes out as pieces of 254, 254 and 92; without a text nothing is sent.
void TrueTypeFontDownloader::Output2PSSTream() {
  const size_t n = converted_ ? std::strlen(converted_) : 0;
  uint8_t piece[kPiece + 1];
  for (size_t at = 0; at < n; at += kPiece) {
    piece[0] = uint8_t(std::min(kPiece, n - at));
    std::memcpy(piece + 1, converted_ + at, piece[0]);
    ad::adutility_2029(piece);
  }
}

// Uses neither argument. Every early return comes before the output call, so a failure sends
// nothing.
int16_t TrueTypeFontDownloader::ReEncodeVector(const unsigned char*, unsigned char*) {
  const int16_t script = int16_t(FontToScript(family_));
  int16_t platform = 1, encoding = script, format = 0;
  FMFont font = kInvalidFont;
  // Asks for face 0, so the glyph names come from the plain font whatever face_ is.
  FMGetFontFromFontFamilyInstance(family_, 0, &font, nullptr);
  if (script == smRoman && CFStringGetSystemEncoding() != kMacTurkish) {
    TextEncoding e = 0;
    FMGetFontFamilyTextEncoding(family_, &e);
    if (e <= 41) {
      if (e == kDingbats) return -1;
      encoding = int16_t(e);
    }
  }
  PostTableParser post(font);
  CMapParser cmap(family_, 0, TextEncoding(script));
  uint32_t offset = 0;
  int16_t result = cmap.FindCMap(platform, encoding, font, offset);
  if (result == 0) result = cmap.GetCMAPSubtableFormat(platform, encoding, format, font);
  if (result != 0) return result;
  // Must come before the loop, which reads the script back through GetScriptID for its Unicode
  // lookups.
  SetScriptID(script);
  const bool named = post.GetAllGlyphsPSName() == 0;
  std::string vector;
  char name[256];
  for (int c = 0; c < 256; ++c) {
    uint16_t glyph = 0;
    cmap.GetGlyphIndex(uint16_t(c), font, platform, encoding, glyph);
    const char* chosen = ".notdef";
    // The font's own name wins, then the glyph list's name for the Unicode value, then .notdef.
    if (named && post.GetGlyphPSName(glyph, name) == 0 && name[0]) {
      chosen = name;
    } else {
      auto it = map_GlyphList.find(UnicodeOf(cmap, uint16_t(c), GetScriptID()));
      if (it != map_GlyphList.end()) chosen = it->second;
    }
    // Code 65 with the name A adds " 65/A". The name is copied here because the next pass reuses
    // the buffer.
    vector += " " + Decimal(c) + "/" + chosen;
  }
  vector += " ";
  ad::adutility_2028(vector.data(), int32_t(vector.size()));
  return 0;
}
