// Script and encoding look-ups, and small helpers.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "carbonlite/Events.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "support/Unicode.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/Globals.h"

int16_t USFontToScript(int16_t font) {
  Str255 name = {0};
  if (!ad::adfont_775(&font, name, 5, nullptr)) return 0;
  int16_t id = 0;
  if (GetFontRemappingID(name, &id) == noErr && id) return id;
  static const uint8_t kZapf[] = "\x0CZapfDingbats";
  if (ad::adnumstr_1111(name, kZapf) == 0) return 53;
  return FontToScript(font);
}

int16_t GetCurScript() { return FontToScript(int16_t(GetScriptVariable(ScriptCode(-1), smScriptSysFond))); }

const std::string& DefaultEncodingBytes(const U16String& text) {
  // By the text's encoding, its one-byte flag and its bytes; emptied when it
  // holds many (a document's names are few, and so are its defaults).
  static auto* cache = new std::unordered_map<std::string, std::string>;
  static auto* key = new std::string;
  const int16_t encoding = text.GetEncoding();
  key->assign(reinterpret_cast<const char*>(&encoding), sizeof encoding);
  key->push_back(char(text.OneByteData()));
  key->append(reinterpret_cast<const char*>(text.GetStrStart()), size_t(text.BytesLen()));
  if (auto found = cache->find(*key); found != cache->end()) return found->second;
  U16String converted(text);
  converted.ToEncoding(U16String::kDefault);
  std::string bytes(reinterpret_cast<const char*>(converted.GetStrStart()), size_t(converted.BytesLen()));
  if (cache->size() >= 1024) cache->clear();
  return cache->emplace(*key, std::move(bytes)).first->second;
}

int16_t GetScript(const uint16_t* ch, int16_t* script) {
  if (!ADWideCharToMultiLingualUChar) return int16_t(paramErr);  // not fetched at setup
  Handle runs = nullptr;
  Ptr bytes = nullptr;
  const int32_t r = ad::CallSingle<5130>(ADWideCharToMultiLingualUChar, ch, int32_t(1), &runs, &bytes);
  if (r == 0 && runs && *runs && GetHandleSize(runs) >= 8) std::memcpy(script, *runs + 4, 2);
  if (runs) DisposeHandle(runs);
  if (bytes) DisposePtr(bytes);
  return int16_t(r);
}

namespace {

// The text of a length-prefixed UTF-16 string in the encoding of its first
// character's script. The result's byte 0 is the real converted length (the
// length unit converted as a character would be right only below 128).
uint8_t* InScriptOfFirst(const uint16_t* lpU16) {
  const int32_t units = lpU16[0];
  int16_t script = 52;
  if (units == 0 || GetScript(lpU16 + 1, &script) != 0) script = 52;
  const int32_t size = 4 * units + 2;
  std::unique_ptr<uint16_t[]> work(new uint16_t[size_t(size) / 2]());
  U16String::ConvertToEncoding(lpU16 + 1, 2 * units, U16String::kUTF16, work.get(), size, script);
  auto* out = new uint8_t[256]();
  if (script == U16String::kUTF16) {  // nothing 8-bit to give: the units' low bytes would mislead
    return out;
  }
  const char* text = reinterpret_cast<const char*>(work.get());
  const size_t n = std::min<size_t>(strnlen(text, size_t(size)), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, text, n);
  return out;
}

}  // namespace

uint8_t* GetElemName(const uint16_t* lpU16) { return InScriptOfFirst(lpU16); }
uint8_t* GetEncString(const uint16_t* lpU16) { return InScriptOfFirst(lpU16); }

int32_t CountChars(const void*, int32_t count, int16_t) { return count; }

int32_t VerticalScrollWidth(int32_t variant) { return variant == 0 ? 11 : variant == 1 ? 16 : 0; }

void MyGetMouse(Point* pt, uint8_t global, void*) {
  GetMouse(pt);
  if (global) LocalToGlobal(pt);
}

int32_t THEABS(int32_t v) { return v <= 0 ? int32_t(0u - uint32_t(v)) : v; }
