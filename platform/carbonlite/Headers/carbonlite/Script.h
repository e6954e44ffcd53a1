// Script Manager and the font table: a few Roman fonts, "ZapfDingbats", and
// one font per other script (the two-byte ones, Hebrew, Greek, Cyrillic and
// Central European). Font numbers from 16384 up belong to those scripts: script
// (number - 16384) / 512 + 1.
#pragma once

#include "carbonlite/MacTypes.h"

enum : ScriptCode {
  smRoman = 0,
  smJapanese = 1,
  smTradChinese = 2,
  smKorean = 3,
  smHebrew = 5,
  smGreek = 6,
  smCyrillic = 7,
  smSimpChinese = 25,
  smCentralEuroRoman = 29,
};

enum : int16_t {
  smScriptSysFond = 12,
  smScriptAppFond = 14,
};

enum : int16_t {
  systemFont = 0,
  applFont = 1,
};

// Byte types of CharacterByteType.
enum : int16_t { smSingleByte = 0, smFirstByte = -1, smLastByte = 1, smMiddleByte = 2 };
enum : int16_t { smKeyScript = 22 };

CL_API ScriptCode FontToScript(int16_t fontNumber);
// The byte at offset, read from the buffer's start: the lead and trail bytes
// of Shift-JIS (Japanese), Big5 (traditional Chinese), EUC-KR (Korean) and
// GB2312 (simplified Chinese); every byte of other scripts is single.
CL_API int16_t CharacterByteType(const char* text, int16_t offset, ScriptCode script);
// smKeyScript: the keyboard's script (cl::test::SetKeyScript; Roman at first).
CL_API int32_t GetScriptManagerVariable(int16_t selector);

namespace cl::test {
CL_API void SetKeyScript(ScriptCode script);
}  // namespace cl::test
CL_API int32_t GetScriptVariable(ScriptCode script, int16_t selector);
// Unknown numbers give the empty name; unknown names give 0.
CL_API void GetFontName(int16_t fontNumber, Str255 name);
CL_API void GetFNum(ConstStr255Param name, int16_t* fontNumber);
