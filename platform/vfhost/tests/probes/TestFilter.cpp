// A text filter for the driver's tests. It offers its own type (TF_TYPE,
// creator 'VTFC', suffix TF_SUFFIX) for import and export, claims files of
// that type, and hands back what its input lists, one item a line:
//
//   start N                 the start step's count (0; -1: cannot start)
//   cancel                  the start step sets cancelled
//   char NAME FIELD=N...    a character attribute set: font face size color
//                           runkind script (size in points)
//   para NAME FIELD=N...    a paragraph attribute set: align leftindent
//                           (points) tabindex, tabs=POS:KIND,... (points)
//   chunk CHAR PARA CS PS TEXT  one read step: TEXT (\r 13, \xHH, \\) with
//                           those sets and 1-based style numbers
//   back N                  the next read step first deletes the N
//                           characters before the running end, moving it
//   fail N                  that read step answers N
//   pstyle NAME, cstyle NAME  style sheets the append step hands back
//
// Its export writes one line a step (through the I/O buffer with bit 30):
//   start FLAGS S E CREATOR TYPE
//   chunk S E LENGTH CS PS RUNKIND SIZE TEXT   (TEXT escaped as above)
//   end
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Filter.h"

namespace {

constexpr uint32_t kId = FourCC(TF_ID);
constexpr OSType kType = FourCC(TF_TYPE);
constexpr OSType kCreator = FourCC("VTFC");
// Tested in readflags and writeflags alike: when set, file access goes through the host's buffered
// calls 744 and 745, otherwise through FSRead and FSWrite.
constexpr int32_t kIOBuffer = 0x40000000;

adsetuprec* gHost = nullptr;
// The first of four consecutive codes. AddHooks registers the callbacks at offsets 0 to 3 and
// CanRead tells the host the same offsets, so the two must be changed together.
int32_t gFirst = 0;  // private codes: start, read, end, append

// One line of the input script to be replayed by Read. A Chunk uses everything but n; Back and
// Fail use n alone.
struct Item {
  enum Kind { Chunk, Back, Fail } kind = Chunk;
  std::string text;
  txtattrib chars{};
  paraattrib para{};
  std::vector<tabentry> tabs;
  int16_t cs = 0, ps = 0;
  int32_t n = 0;
};

struct Input {
  int32_t start = 0;
  bool cancel = false;
  std::vector<Item> items;
  std::vector<std::string> pstyles, cstyles;
};

// The import in progress: Start fills gInput and resets gNext, and Read moves gNext on from step
// to step. There is one of each, so a new Start replaces whatever was being read.
Input gInput;
size_t gNext = 0;
// Handles lent to the host through the records. The filter keeps them until the next one of their
// kind is made, or until End or Deactivate.
Handle gTabs = nullptr, gParaStyles = nullptr, gCharStyles = nullptr;

// Nulls the handle as well, so that End and Deactivate can both release the same one.
void Release(Handle& h) {
  if (h) DisposeHandle(h);
  h = nullptr;
}

// After the backslash test i stands on the character behind it, which the later branches rely on.
// A backslash at the very end stays as it is, and an x with fewer than two characters after it is
// taken as a plain x.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
    } else if (s[++i] == 'r') {
      out += '\r';
    } else if (s[i] == 'x' && i + 2 < s.size()) {
      out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The reverse of Unescape. Returns, line feeds and other control bytes become escapes, so any
// chunk fits on one line of the export. The byte is made unsigned first, or those from 0x80 up
// would compare as negative.
std::string Escape(const char* p, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) {
    auto c = uint8_t(p[i]);
    char b[8];
    if (c == '\\') out += "\\\\";
    else if (c == 13) out += "\\r";
    else if (c < 32 || c >= 127) std::snprintf(b, sizeof b, "\\x%02X", c), out += b;
    else out += char(c);
  }
  return out;
}

// Works line by line and skips verbs it does not know, blank lines included. A chunk copies its
// named sets when it is met, so char and para lines must stand before the chunks that use them.
Input Parse(const std::string& file) {
  Input in;
  std::map<std::string, txtattrib> chars;
  std::map<std::string, std::pair<paraattrib, std::vector<tabentry>>> paras;
  std::istringstream lines(file);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    std::string verb, name;
    w >> verb;
    if (verb == "start") {
      w >> in.start;
    } else if (verb == "cancel") {
      in.cancel = true;
    } else if (verb == "back" || verb == "fail") {
      Item it;
      it.kind = verb == "back" ? Item::Back : Item::Fail;
      w >> it.n;
      in.items.push_back(it);
    } else if (verb == "pstyle" || verb == "cstyle") {
      w >> name;
      (verb == "pstyle" ? in.pstyles : in.cstyles).push_back(name);
    } else if (verb == "char" || verb == "para") {
      w >> name;
      // Both kinds of set start from defaults and take any field; only the one that matches the
      // verb is stored at the end.
      txtattrib t{};
      t.size = 12 << 16;
      t.scale = t.shade = 0x10000;
      t.color = 1;
      paraattrib p{};
      p.tabindex = -1;
      std::vector<tabentry> tabs;
      std::string kv;
      while (w >> kv) {
        size_t eq = kv.find('=');
        std::string k = kv.substr(0, eq), v = eq == std::string::npos ? "" : kv.substr(eq + 1);
        // Base 0 lets values be written in hex, such as face=0x101. A field without "=" has an
        // empty value and counts as 0.
        long n = std::strtol(v.c_str(), nullptr, 0);
        // A four-character runkind that does not begin with a digit is packed high byte first, so
        // INDC becomes 0x494E4443, while 353 stays a number.
        if (k == "font") t.font = int16_t(n);
        else if (k == "face") t.face = uint16_t(n);
        else if (k == "size") t.size = Fixed(n << 16);
        else if (k == "color") t.color = int16_t(n);
        else if (k == "runkind") t.runkind = v.size() == 4 && !std::isdigit(uint8_t(v[0])) ? int32_t(uint32_t(uint8_t(v[0])) << 24 | uint32_t(uint8_t(v[1])) << 16 | uint32_t(uint8_t(v[2])) << 8 | uint8_t(v[3])) : int32_t(n);
        else if (k == "script") t.script = uint8_t(n);
        else if (k == "align") p.align = uint8_t(n);
        else if (k == "leftindent") p.leftindent = Fixed(n << 16);
        else if (k == "tabindex") p.tabindex = int16_t(n);
        else if (k == "tabs")
          for (size_t at = 0; at < v.size();) {
            // For tabs=72:1,144 the first round gives 72 points with kind 1, the second 144 points
            // with kind 0. strtol stops at the colon by itself.
            size_t comma = v.find(',', at);
            std::string e = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            tabentry te{};
            te.position = Fixed(std::strtol(e.c_str(), nullptr, 10) << 16);
            if (size_t colon = e.find(':'); colon != std::string::npos) te.kind = uint8_t(std::atoi(e.c_str() + colon + 1));
            tabs.push_back(te);
            at = comma == std::string::npos ? v.size() : comma + 1;
          }
      }
      if (verb == "char") chars[name] = t;
      else paras[name] = {p, tabs};
    } else if (verb == "chunk") {
      Item it;
      std::string c, p;
      w >> c >> p >> it.cs >> it.ps;
      it.chars = chars[c];
      it.para = paras[p].first;
      it.tabs = paras[p].second;
      std::string rest;
      // The rest of the line still begins with the space after the last number. Just that one is
      // dropped, so further leading spaces belong to the text.
      std::getline(w, rest);
      it.text = Unescape(rest.empty() ? rest : rest.substr(1));
      in.items.push_back(it);
    }
  }
  return in;
}

int32_t CanRead(adcanreadrec* r) {
  // For files of other types canread is left untouched and the answer is still 0: declining is not
  // an error.
  if (r->filetype != kType) return 0;
  r->canread = 1;
  const unsigned char name[] = "\x09Test text";
  std::memcpy(r->filtername, name, sizeof name - 1);
  r->initcode = gFirst;
  r->readcode = gFirst + 1;
  r->deinitcode = gFirst + 2;
  r->appendcode = gFirst + 3;
  return 0;
}

std::string ReadAll(int16_t ref, bool io) {
  std::string all;
  char buf[300];
  for (;;) {
    // Set anew each round, because the call replaces it with the count it really read.
    int32_t n = sizeof buf;
    int32_t e = io ? ad::adfilter_744(ref, &n, buf) : FSRead(ref, &n, buf);
    // Appended before the error is looked at, since the last, short block arrives together with
    // the end-of-file error.
    all.append(buf, size_t(n));
    if (e || n == 0) break;
  }
  return all;
}

int32_t Start(adreadrec* r) {
  // The whole file is read and parsed here, so the read steps need no further file access.
  gInput = Parse(ReadAll(r->fileref, r->readflags & kIOBuffer));
  gNext = 0;
  r->count = gInput.start;
  r->cancelled = gInput.cancel;
  return 0;
}

int32_t Read(adreadrec* r) {
  // Stays 0 unless a chunk is found, which is how the end of the list is told to the host.
  r->count = 0;
  while (gNext < gInput.items.size()) {
    // gNext moves on before the item is handled, so a step that fails is not repeated by the next
    // call.
    const Item& it = gInput.items[gNext++];
    if (it.kind == Item::Fail) return it.n;
    if (it.kind == Item::Back) {
      // Deletes the characters just before the running end and moves that end back itself. With
      // the end at 10, "back 3" removes 7 to 10 and leaves 7. The loop then goes on, so the
      // following chunk arrives in the same step.
      int32_t box = 0;
      ad::adbox_217(&box);
      if (int32_t e = fedelchars(box, *r->textend - it.n, *r->textend)) return e;
      *r->textend -= it.n;
      continue;
    }
    std::memcpy(r->textbuf, it.text.data(), it.text.size());
    r->count = int32_t(it.text.size());
    *r->textattr = it.chars;
    *r->paraattr = it.para;
    r->charstyleid = it.cs;
    r->parastyleid = it.ps;
    // The handle stays the filter's (the host may have let go of it).
    Release(gTabs);
    if (!it.tabs.empty()) PtrToHand(it.tabs.data(), &gTabs, Size(it.tabs.size() * sizeof(tabentry)));
    r->tabs = gTabs;
    return 0;
  }
  return 0;
}

int32_t End(adreadrec*) {
  Release(gTabs);
  return 0;
}

int32_t Append(adappendrec* r) {
  SetFPos(r->fileref, fsFromStart, 0);  // also called between an import's steps
  // Parsed into a local Input, so that an import under way keeps its gInput and its place in it.
  Input in = Parse(ReadAll(r->fileref, false));
  Release(gParaStyles);
  Release(gCharStyles);
  // Cleared memory leaves all fields but the name at zero, and copying at most 63 bytes keeps a
  // zero behind it. The number of styles shows only in the handle's size.
  gParaStyles = NewHandleClear(Size(in.pstyles.size() * sizeof(parastylerec)));
  gCharStyles = NewHandleClear(Size(in.cstyles.size() * sizeof(txtstylerec)));
  for (size_t i = 0; i < in.pstyles.size(); ++i)
    std::memcpy(reinterpret_cast<parastylerec*>(*gParaStyles)[i].head.name, in.pstyles[i].c_str(),
                std::min<size_t>(in.pstyles[i].size(), 63));
  for (size_t i = 0; i < in.cstyles.size(); ++i)
    std::memcpy(reinterpret_cast<txtstylerec*>(*gCharStyles)[i].head.name, in.cstyles[i].c_str(),
                std::min<size_t>(in.cstyles[i].size(), 63));
  r->parastyles = gParaStyles;
  r->charstyles = gCharStyles;
  return 0;
}

int32_t Write(const adwriterec* r, const std::string& line) {
  // Both calls take the length by address, so it needs a variable of its own.
  int32_t n = int32_t(line.size());
  return r->writeflags & kIOBuffer ? ad::adfilter_745(r->fileref, line.data(), &n) : FSWrite(r->fileref, &n, line.data());
}

// Undoes FourCC, highest byte first.
std::string Code(OSType c) {
  return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

int32_t WriteStart(adwriterec* r) {
  r->chunklen = r->writeflags & 0x1000 ? 1 : 0;
  char b[96];
  std::snprintf(b, sizeof b, "start %08X %d %d %s %s\n", unsigned(r->writeflags), int(r->rangestart),
                int(r->rangeend), Code(r->stampcode1).c_str(), Code(r->stampcode2).c_str());
  return Write(r, b);
}

int32_t WriteChunk(adwriterec* r) {
  // The buffer holds only the seven numbers; the text is joined on outside it and can have any
  // length. The size is cut to whole points, so 12.5 is written as 12.
  char b[96];
  std::snprintf(b, sizeof b, "chunk %d %d %d %d %d %d %d ", int(r->rangestart), int(r->rangeend), int(r->chunklen),
                int(r->charstyleid), int(r->parastyleid), int(r->chunkattr->runkind), int(r->chunkattr->size >> 16));
  return Write(r, b + Escape(r->chunk, r->chunklen) + "\n");
}

int32_t WriteEnd(adwriterec* r) { return Write(r, "end\n"); }

int32_t Deactivate(advoidrec*) {
  Release(gTabs);
  Release(gParaStyles);
  Release(gCharStyles);
  return 0;
}

int32_t Setup(adsetuprec* r) {
  gHost = r;
  // If either call fails, Setup leaves with nothing registered.
  if (initsetuprecord(r, 5, 78, 0x804E0000) || ad::FillGroups()) return ADERR_FAIL;
  r->registerCallback(ADCB_CANREAD, ad::Callback<CanRead>(), AD_MODE_ACTIVE, 200, nullptr);
  r->registerCallback(ADCB_INITTEXTWRITE, ad::Callback<WriteStart>(), AD_MODE_ACTIVE, 200, nullptr);
  r->registerCallback(ADCB_WRITESTUFF, ad::Callback<WriteChunk>(), AD_MODE_ACTIVE, 200, nullptr);
  r->registerCallback(ADCB_DEINITTEXTWRITE, ad::Callback<WriteEnd>(), AD_MODE_ACTIVE, 200, nullptr);
  r->registerCallback(ADCB_DEACTIVATE, ad::Callback<Deactivate>(), AD_MODE_ACTIVE, 200, nullptr);
  ad::adfilter_732(kType, reinterpret_cast<const unsigned char*>("\x09Test text"), 0);
  ad::adfilter_733(kCreator, kType, reinterpret_cast<const unsigned char*>("\x09Test text"), 0);
  // A Pascal string built at run time: the length goes into byte 0 and the characters after it.
  unsigned char suffix[16] = {uint8_t(std::strlen(TF_SUFFIX))};
  std::memcpy(suffix + 1, TF_SUFFIX, suffix[0]);
  ad::adfilter_734(kType, suffix, -1, nullptr);
  return 0;
}

int32_t AddHooks(adaddadhooksrec* r) {
  // The codes must be reserved before anything is registered under them, and a refusal is passed
  // on as the answer.
  if (int32_t e = r->reserveCallbackCodes(4, &gFirst)) return e;
  gHost->registerCallback(gFirst, ad::Callback<Start>(), AD_MODE_ACTIVE, 200, nullptr);
  gHost->registerCallback(gFirst + 1, ad::Callback<Read>(), AD_MODE_ACTIVE, 200, nullptr);
  gHost->registerCallback(gFirst + 2, ad::Callback<End>(), AD_MODE_ACTIVE, 200, nullptr);
  gHost->registerCallback(gFirst + 3, ad::Callback<Append>(), AD_MODE_ACTIVE, 200, nullptr);
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  // Only the low byte of the host's answer counts. If it is zero, neither Setup nor AddHooks is
  // registered.
  if (!(a->accept(kId, 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), 7, 200, 0);
  a->registerAddHooksCallback(ad::Callback<AddHooks>(), 7, 200, 0);
  return 0;
}
