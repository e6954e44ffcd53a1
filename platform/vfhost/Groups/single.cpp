// The single host functions (glue/HostFunctions/single.def), each written
// as VF_SINGLEFN(<id>)(<parameters>) { ... }. A declared one without an
// implementation traps when called.
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "glue/Records/Print.h"
#include "vfhost/Dialogs.h"
#include "vfhost/PrintJob.h"
#include "vfhost/HostFn.h"
#include "vfhost/PrintStyles.h"
#include "glue/Records/Bleed.h"
#include "vfhost/Model.h"

namespace {

// The charsets of the scripts the host tries after Mac Roman, in order (as
// the 'UMAP' tables are made).
struct ScriptCharset {
  int16_t script;
  const char* charset;
};
const ScriptCharset kScripts[] = {{0, "MACINTOSH"},  {29, "MAC-CENTRALEUROPE"}, {6, "ISO-8859-7"},
                                  {7, "MAC-CYRILLIC"}, {1, "SHIFT_JIS"},        {25, "GB2312"},
                                  {2, "BIG5"},       {3, "EUC-KR"},            {5, "ISO-8859-8"}};

// The bytes of one character (one or two units, low byte first) in a
// charset; false when it has none.
// A converter per charset, opened at its first use and kept: opening one
// costs far more than converting a character.
iconv_t Converter(size_t k) {
  static iconv_t open[std::size(kScripts)];
  static bool tried[std::size(kScripts)];
  if (!tried[k]) {
    open[k] = iconv_open(kScripts[k].charset, "UTF-16LE");
    tried[k] = true;
  }
  return open[k];
}

bool Encode(size_t k, const uint16_t* units, size_t n, std::string& out) {
  // ASCII is itself in the first charset, Mac Roman.
  if (k == 0 && n == 1 && units[0] < 0x80) {
    out.assign(1, char(units[0]));
    return true;
  }
  iconv_t cd = Converter(k);
  if (cd == iconv_t(-1)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  char in[4];
  for (size_t i = 0; i < n; ++i) {
    in[2 * i] = char(units[i] & 0xFF);
    in[2 * i + 1] = char(units[i] >> 8);
  }
  char buf[16];
  char* ip = in;
  char* op = buf;
  size_t il = 2 * n, ol = sizeof buf;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0 &&
                  iconv(cd, nullptr, nullptr, &op, &ol) != size_t(-1);
  if (ok) out.assign(buf, size_t(op - buf));
  return ok;
}

}  // namespace

VF_SINGLEFN(5130)(const uint16_t* text, int32_t count, Handle* runs, Ptr* bytes) {
  *runs = nullptr;
  *bytes = nullptr;
  if (!text || count < 0) return int32_t(paramErr);
  std::string out;
  std::vector<std::pair<int32_t, int16_t>> stretches;  // (length, script)
  for (int32_t i = 0; i < count;) {
    size_t n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < count) ? 2 : 1;
    std::string b;
    int16_t script = -1;
    for (size_t k = 0; k < std::size(kScripts); ++k)
      if (Encode(k, text + i, n, b)) {
        script = kScripts[k].script;
        break;
      }
    if (script < 0) {
      b.assign(1, '?');
      script = 0;
    }
    if (stretches.empty() || stretches.back().second != script) stretches.push_back({0, script});
    stretches.back().first += int32_t(b.size());
    out += b;
    i += int32_t(n);
  }
  Handle h = NewHandleClear(Size(8 * stretches.size()));
  Ptr p = NewPtr(Size(out.size()));
  if (!h || !p) {
    if (h) DisposeHandle(h);
    if (p) DisposePtr(p);
    return int32_t(memFullErr);
  }
  for (size_t k = 0; k < stretches.size(); ++k) {
    std::memcpy(*h + 8 * k, &stretches[k].first, 4);
    std::memcpy(*h + 8 * k + 4, &stretches[k].second, 2);
  }
  std::memcpy(p, out.data(), out.size());
  *runs = h;
  *bytes = p;
  return 0;
}

// fd_setparentcontrol: the custom control of a definition becomes a child
// of a control of the current dialog.
VF_SINGLEFN(2414)(int32_t child, int32_t parent) {
  vfhost::Dialog* d = vfhost::dialogs().current();
  if (!d) return 0;  // outside a dialog the log alone records it
  for (vfhost::DialogItem& it : d->items)
    if (it.definition == child && child) {
      it.parent = ADWord(uint32_t(parent));
      return 0;
    }
  return int32_t(paramErr);
}

// RegisterDetectHiddenMarkers: the host asks 886 of every plug-in that
// registered it; the log records the owner.
VF_SINGLEFN(4694)(uint32_t) { return 0; }

// The script's application font, as the Script Manager names it.
VF_SINGLEFN(5127)(int16_t script, const txtattrib*) { return int16_t(GetScriptVariable(script, smScriptAppFond)); }


// FixMulDiv: rounds to nearest before dropping the 16 fraction bits.
VF_SINGLEFN(3753)(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return (int64_t(a) * b < 0) ? int32_t(0x80000000u) : int32_t(0x7FFFFFFF);
  const __int128 q = (__int128(a) * b * 65536) / c;
  const __int128 r = (q + 0x8000) >> 16;
  if (r > INT32_MAX) return int32_t(0x7FFFFFFF);
  if (r < INT32_MIN) return int32_t(0x80000000u);
  return int32_t(r);
}
// The PDF export plug-in's colour and printer-description helpers: the log
// records the calls.

VF_SINGLEFN(4697)(Handle list, int16_t colour, int32_t) {
  vfhost::Layout* l = vfhost::model().layoutOfColors(list);
  if (l)
    for (const vfhost::Color& c : l->colors)
      if (c.number == colour && c.closestMatch) return c.closestMatch;
  return colour;
}
// A printer description option made in the host's work entry: its text
// buffers are the host's, the appended option a copy the print job keeps.
namespace {
char gPpdBuffers[3][256];
}
VF_SINGLEFN(5044)(void* options, const void* option) {
  const auto* o = static_cast<const ppdoptionrec*>(option);
  if (!options || !o) return int32_t(paramErr);
  vfhost::PpdOptionCopy c;
  c.list = options;
  c.flags = o->flags;
  c.value4 = o->value4;
  for (int k = 0; k < 3; ++k) {
    c.texts[k] = o->texts[k] ? std::string(o->texts[k], strnlen(o->texts[k], 255)) : std::string();
    c.lengths[k] = o->lengths[k];
  }
  vfhost::printJob().ppdOptions.push_back(c);
  ++*static_cast<int32_t*>(options);
  return 0;
}
VF_SINGLEFN(5045)(void* entry) {
  auto* e = static_cast<ppdoptionrec*>(entry);
  if (!e) return int32_t(paramErr);
  *e = {};
  std::memset(gPpdBuffers, 0, sizeof gPpdBuffers);
  for (int k = 0; k < 3; ++k) e->texts[k] = gPpdBuffers[k];
  ++vfhost::printJob().ppdEntryInits;
  return 0;
}
VF_SINGLEFN(5046)(void* entry) {
  auto* e = static_cast<ppdoptionrec*>(entry);
  if (!e) return int32_t(paramErr);
  for (char*& t : e->texts) t = nullptr;
  ++vfhost::printJob().ppdEntryDeinits;
  return 0;
}
VF_SINGLEFN(5049)(uint8_t* map) {
  if (map) *map = vfhost::model().mapCMYKEPS;
  return 0;
}

// Text of the chain may always change here; tests script a refusal.
VF_SINGLEFN(4510)(Handle) { return 0; }

// Print-style data by owner. A style written in the other byte order is
// swapped by its owner (1045) at the first read.
VF_SINGLEFN(5149)(int32_t styleId, uint32_t owner, Handle* data) {
  vfhost::PrintStyle* s = vfhost::FindPrintStyle(styleId);
  if (!s || !data || !*data) return int32_t(paramErr);
  auto it = s->data.find(owner);
  if (it == s->data.end()) return int32_t(resNotFound);
  if (s->foreign.erase(owner)) {
    adbyteswapprintstylerec r{{ADCB_BYTESWAPPRINTSTYLE, 0}, it->second.data(), 0};
    vfhost::host().fire(ADCB_BYTESWAPPRINTSTYLE, &r);
  }
  SetHandleSize(*data, Size(it->second.size()));
  if (MemError() != noErr) return int32_t(MemError());
  std::memcpy(**data, it->second.data(), it->second.size());
  return 0;
}

VF_SINGLEFN(5150)(int32_t styleId, uint32_t owner, Handle data) {
  vfhost::PrintStyle* s = vfhost::FindPrintStyle(styleId);
  if (!s || !data || !*data) return int32_t(paramErr);
  s->data[owner].assign(*data, size_t(GetHandleSize(data)));
  s->foreign.erase(owner);
  return 0;
}
