// Code pages of the document's bytes: the 'CPUN' tables take a byte (or a
// lead and trail byte) of a Windows code page to UTF-16, and the host's
// wide-character conversion takes that to a byte of one of its scripts, so
// that Central European, Cyrillic and Japanese text lands in a font of its
// script. A byte of a font with its own \fcharset is read in that font's
// code page; the others in the document's (\ansicpg).
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "rtffilter/Reader.h"

int32_t docCodepage = 1252;

namespace {

struct Table {
  std::vector<uint16_t> units;  // 256 single bytes, then a row per lead byte
  int16_t row[256];             // -1, or the lead byte's row
  // UTF-16 to the bytes (one, or a lead and a trail byte as lead << 8 |
  // trail), made at the first use.
  std::unordered_map<uint16_t, uint16_t> bytes;
  bool reversed = false;
};

std::map<int32_t, std::unique_ptr<Table>> tables;  // by id; null when the resource is missing
std::map<int32_t, int32_t> fontpages;    // RTF font number to code page
std::unordered_map<uint32_t, HostChar> converted;
int32_t lead = -1;

Table* Load(int32_t id) {
  auto it = tables.find(id);
  if (it != tables.end()) return it->second.get();
  std::unique_ptr<Table> t;
  if (Handle h = GetResource(FourCC("CPUN"), int16_t(id))) {
    size_t n = size_t(GetHandleSize(h)) / 2;
    if (n >= 256) {
      t = std::make_unique<Table>();
      t->units.resize(n);
      const auto* p = reinterpret_cast<const uint8_t*>(*h);
      for (size_t k = 0; k < n; ++k) t->units[k] = uint16_t(p[2 * k] << 8 | p[2 * k + 1]);
      int16_t rows = 0;
      for (int b = 0; b < 256; ++b) {
        t->row[b] = -1;
        if (t->units[size_t(b)] == 0xFFFF && 256 + 256 * size_t(rows + 1) <= n) t->row[b] = rows++;
      }
    }
    ReleaseResource(h);
  }
  return (tables[id] = std::move(t)).get();
}

HostChar Ascii(uint8_t b) {
  HostChar c;
  c.n = 1;
  c.b[0] = b;
  return c;
}

}  // namespace

int32_t charsetcodepage(int32_t charset) {
  switch (charset) {
    case 0: return 1252;
    case 2: return 2;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;  // the default set (1) and the unknown ones
  }
}

void setfontcodepage(int32_t rtffont, int32_t codepage) {
  if (codepage) fontpages[rtffont] = codepage;
  else fontpages.erase(rtffont);
}

int32_t currentcodepage() {
  if (pSave) {
    auto it = fontpages.find(pSave->state.rtffont);
    if (it != fontpages.end()) return it->second;
  }
  return docCodepage;
}

void codepages_init() {
  codepages_finl();
  docCodepage = 1252;
}

void codepages_finl() {
  tables.clear();
  fontpages.clear();
  converted.clear();
  lead = -1;
}

void droplead() { lead = -1; }
bool leadwaiting() { return lead >= 0; }

HostChar hostchar(uint32_t unit) {
  if (unit < 0x80) return Ascii(uint8_t(unit));
  HostChar q = Ascii('?');
  if (unit >= 0xD800 && unit < 0xE000) return q;
  auto it = converted.find(unit);
  if (it != converted.end()) return it->second;
  if (!ADWideCharToMultiLingualUChar) return q;
  uint16_t u = uint16_t(unit);
  Handle runs = nullptr;
  Ptr bytes = nullptr;
  int32_t e = ad::CallSingle<5130>(ADWideCharToMultiLingualUChar, &u, int32_t(1), &runs, &bytes);
  HostChar c = q;
  if (e == 0 && runs && bytes && GetHandleSize(runs) >= 8) {
    Size n = GetPtrSize(bytes);
    if (n >= 1 && n <= 4) {
      c.n = uint8_t(n);
      std::memcpy(c.b, bytes, size_t(n));
      std::memcpy(&c.script, *runs + 4, 2);
      // No script has it: the replacement stands in whatever the font.
      if (n == 1 && c.b[0] == '?') c.script = -1;
    }
  }
  if (runs) DisposeHandle(runs);
  if (bytes) DisposePtr(bytes);
  converted[unit] = c;
  return c;
}

int16_t docbyte(int32_t cp, uint8_t b, HostChar* c) {
  if (cp == 10000 || cp == 2) {
    lead = -1;
    *c = Ascii(b);
    return 1;
  }
  const Table* t = Load(cp);
  if (lead >= 0) {
    int32_t l = lead;
    lead = -1;
    if (t && t->row[l] >= 0) {
      *c = hostcharin(t->units[256 + 256 * size_t(t->row[l]) + b], currentscript());
      return 1;
    }
  }
  if (b < 0x80) {
    *c = Ascii(b);
    return 1;
  }
  if (t && t->row[b] >= 0) {
    lead = b;
    return 0;
  }
  // Without the host's conversion the character set's own table to Mac
  // Roman is what there is.
  if (!ADWideCharToMultiLingualUChar && (cp == 1252 || cp == 437 || cp == 850)) {
    *c = Ascii(tomacroman(b));
    return 1;
  }
  *c = hostcharin(t ? t->units[b] : 0xFFFD, currentscript());
  return 1;
}

bool unitbytes(int32_t id, uint16_t unit, uint8_t* out, int32_t* n) {
  if (unit < 0x80) {
    out[0] = uint8_t(unit);
    *n = 1;
    return true;
  }
  Table* t = Load(id);
  if (!t) return false;
  if (!t->reversed) {
    t->reversed = true;
    for (int b = 0x80; b < 256; ++b) {
      uint16_t u = t->units[size_t(b)];
      if (u != 0xFFFF && u != 0xFFFD) t->bytes.emplace(u, uint16_t(b));
    }
    for (int l = 0; l < 256; ++l)
      if (t->row[l] >= 0)
        for (int b = 0; b < 256; ++b) {
          uint16_t u = t->units[256 + 256 * size_t(t->row[l]) + size_t(b)];
          if (u != 0xFFFD) t->bytes.emplace(u, uint16_t(l << 8 | b));
        }
  }
  auto it = t->bytes.find(unit);
  if (it == t->bytes.end()) return false;
  if (it->second > 0xFF) {
    out[0] = uint8_t(it->second >> 8);
    out[1] = uint8_t(it->second);
    *n = 2;
  } else {
    out[0] = uint8_t(it->second);
    *n = 1;
  }
  return true;
}

HostChar hostcharin(uint32_t unit, int16_t script) {
  // A character the current font's script has stays in that font.
  if (script > 0 && unit >= 0x80 && unit < 0x10000) {
    HostChar c;
    int32_t n = 0;
    if (unitbytes(31000 + script, uint16_t(unit), c.b, &n)) {
      c.n = uint8_t(n);
      c.script = script;
      return c;
    }
  }
  return hostchar(unit);
}

bool scriptunits(int16_t script, const uint8_t* bytes, int32_t n, int32_t* used, uint16_t* unit) {
  const Table* t = Load(31000 + script);
  if (!t || n <= 0) return false;
  uint8_t b = bytes[0];
  if (t->row[b] >= 0) {
    if (n < 2) return false;
    *used = 2;
    *unit = t->units[256 + 256 * size_t(t->row[b]) + bytes[1]];
  } else {
    *used = 1;
    *unit = t->units[b];
  }
  return *unit != 0xFFFD;
}

int16_t currentscript() {
  if (!s_cbparam || !outputbuffer) return 0;
  return FontToScript(curchars()->font);
}

void selectfontforscript(int16_t script) {
  if (!s_cbparam || !outputbuffer) return;
  int16_t font = curchars()->font;
  if (FontToScript(font) == script) return;
  int16_t f = GetFontForScript(uint8_t(script), font);
  // A family of the same name may still be of another script.
  if (f != -1 && FontToScript(f) != script) f = -1;
  if (f == -1 && ADGetPreferredFontForScript) f = ad::CallSingle<5127>(ADGetPreferredFontForScript, script, curchars());
  if (f != -1) changechars(0, f);
}

int16_t rtfputhostchar(const HostChar& c) {
  if (c.n == 0) return 0;
  if (pSave && pSave->state.hidden) return 0;
  if (c.script >= 0 && c.script != currentscript()) selectfontforscript(c.script);
  char b[5] = {};
  std::memcpy(b, c.b, c.n);
  return rtfputchars(b);
}

int16_t rtfputdocbyte(uint8_t b) {
  if (!leadwaiting()) return rtfputchar(b);
  HostChar c;
  if (docbyte(currentcodepage(), b, &c) == 0) return 0;
  return rtfputhostchar(c);
}
