#include <cstring>

#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"

namespace {

struct Font {
  int16_t number;
  const char* name;
};

// applFont (1) is another number of Geneva; the name leads back to 3.
constexpr Font kFonts[] = {
    {0, "Chicago"},       {2, "New York"},  {3, "Geneva"},
    {4, "Monaco"},        {13, "ZapfDingbats"}, {16, "Palatino"},
    {20, "Times"},        {21, "Helvetica"}, {22, "Courier"},
    {23, "Symbol"},       {16384, "Osaka"},  {16896, "Apple LiSung Light"},
    {17408, "AppleGothic"}, {18944, "GrHelvetica"}, {19456, "Helvetica CY"},
    {28672, "Song"},        {30720, "Helvetica CE"},
};

constexpr int16_t kFirstScriptFont = 16384;

int16_t SystemFontOf(ScriptCode script) {
  switch (script) {
    case smRoman: return systemFont;
    case smJapanese:
    case smTradChinese:
    case smKorean:
    case smSimpChinese:
    case smGreek:
    case smCyrillic:
    case smCentralEuroRoman: return int16_t(kFirstScriptFont + (script - 1) * 512);
    default: return -1;
  }
}

}  // namespace

ScriptCode FontToScript(int16_t fontNumber) {
  return fontNumber >= kFirstScriptFont ? ScriptCode((fontNumber - kFirstScriptFont) / 512 + 1)
                                     : ScriptCode(smRoman);
}

int32_t GetScriptVariable(ScriptCode script, int16_t selector) {
  int16_t f = SystemFontOf(script);
  if (f < 0) return 0;
  if (selector == smScriptSysFond) return f;
  if (selector == smScriptAppFond) return script == smRoman ? int16_t(applFont) : f;
  return 0;
}

void GetFontName(int16_t fontNumber, Str255 name) {
  if (fontNumber == applFont) fontNumber = 3;
  for (const Font& f : kFonts)
    if (f.number == fontNumber) {
      cl::PSet(name, f.name);
      return;
    }
  name[0] = 0;
}

void GetFNum(ConstStr255Param name, int16_t* fontNumber) {
  Str255 n;
  for (const Font& f : kFonts) {
    cl::PSet(n, f.name);
    if (EqualString(n, name, false, true)) {
      *fontNumber = f.number;
      return;
    }
  }
  *fontNumber = 0;
}

namespace {

ScriptCode gKeyScript = smRoman;

bool Lead(ScriptCode script, uint8_t b) {
  switch (script) {
    case smJapanese: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case smTradChinese: return b >= 0x81 && b <= 0xFE;
    case smKorean:
    case smSimpChinese: return b >= 0xA1 && b <= 0xFE;
    default: return false;
  }
}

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

int16_t CharacterByteType(const char* text, int16_t offset, ScriptCode script) {
  if (!text || offset < 0) return smSingleByte;
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  for (int i = 0; i <= offset;) {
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
