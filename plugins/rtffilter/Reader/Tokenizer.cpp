// The keyword table ('DFTB' 1, looked up through 421 hash chains) and the
// tokenizer over the byte source.
#include <algorithm>
#include <cstring>
#include <string>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "rtffilter/Reader.h"

// Heads of the kChains linked lists. symbol_init fills them, and give_symbol adds each name it
// does not find, so the table grows with the document.
element** ptable = nullptr;
// Room for one token put back by a caller. A code of 0 means there is none.
Token oldT;
int16_t Charset = kAnsi;
// How many fallback characters after a Unicode escape are still to be dropped. Braces, control
// words and symbols reset it to 0.
int32_t ucskip = 0;
int32_t bracedepth = 0;

namespace {
constexpr int16_t kChains = 421;
// A record holds 20 bytes of name, padded with 0 or blanks, and a two-byte code with the high byte
// first.
constexpr size_t kRecord = 22;
constexpr int32_t kDigitsMost = 255;
constexpr Size kTokStart = 1024;
constexpr Size kTokTrim = 1024000;

// Set while the last control word may still have a parameter. It makes get_token read digits or
// "-" as a number and not as text.
bool wascommand = false;
Handle TokHndl = nullptr;
Size TokHndlSz = 0;
int32_t oldsize = 0;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Refills when the position holds the terminating 0: 1 data, 0 the end,
// below 0 an error.
int16_t More() {
  // A 0 in front of the piece's end is not accepted by the refill, which then returns -36.
  if (*Lne != 0) return 1;
  return source_refill(Lne);
}

// The one-byte names the tokenizer looks up in this character set.
bool IsOneByteName(uint8_t c) {
  if (c == 9) return true;
  if (Charset == kMac) return c == 0xA5 || (c >= 0xD0 && c <= 0xD5);
  return c >= 0x91 && c <= 0x97;
}

// Reads a signed decimal run (the sign or first digit at Lne), keeping at
// most 255 characters; further digits are consumed and ignored. The value
// saturates at the int32 limits.
int16_t ReadDigits(int32_t* value, bool allowSign) {
  int64_t v = 0;
  bool negative = false;
  int32_t kept = 0;
  if (allowSign && *Lne == '-') {
    negative = true;
    ++Lne;
    ++kept;
  }
  for (;;) {
    int16_t m = More();
    if (m < 0) return m;
    if (m == 0 || !IsDigit(*Lne)) break;
    if (kept < kDigitsMost) {
      // The cap keeps 255 digits from overflowing 64 bits, yet lies far enough beyond the int32
      // range for the final clamp to saturate.
      v = std::min<int64_t>(v * 10 + (*Lne - '0'), int64_t(1) << 40);
      ++kept;
    }
    ++Lne;
  }
  if (negative) v = -v;
  *value = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return 0;
}

// Skips one blank after a word or parameter.
int16_t SkipBlank() {
  int16_t m = More();
  if (m < 0) return m;
  if (m > 0 && *Lne == ' ') ++Lne;
  return 0;
}

// convert_string takes a 16-bit length, so long runs go in steps: 70000 bytes become 32000, 32000
// and 6000. An empty piece is passed on too, which resets the buffer if the token has no text yet.
int16_t Piece(const uint8_t* bytes, int32_t n, Token* t) {
  if (n <= 0) return convert_string(bytes, 0, t) < 0 ? -108 : 0;
  while (n > 0) {
    int16_t k = int16_t(std::min<int32_t>(n, 32000));
    if (convert_string(bytes, k, t) < 0) return -108;
    bytes += k;
    n -= k;
  }
  return 0;
}

// A character waiting for the next run: it needs a font of another script
// than the run before it.
HostChar waiting;
bool havewaiting = false;

// Appends a host character to the run. One that needs a font of another
// script ends a run that has text (1: it waits for the next run), so that
// the text before it keeps its font.
int16_t Put(const HostChar& c, Token* t) {
  if (c.script >= 0 && c.script != currentscript()) {
    if (t->text) {
      waiting = c;
      havewaiting = true;
      return 1;
    }
    selectfontforscript(c.script);
  }
  return Piece(c.b, c.n, t);
}

// One byte of the document's text in the current font's code page: 0, 1
// (the run ends before its character) or an error.
int16_t DocByte(uint8_t b, Token* t) {
  HostChar c;
  if (docbyte(currentcodepage(), b, &c) == 0) return 0;
  return Put(c, t);
}

// Whether a backslash at Lne begins a hex or Unicode escape.
bool EscapeAt(const uint8_t* p) {
  // Each byte is checked before the one after it is read, so looking ahead stops at the
  // terminating 0.
  if (p[0] != '\\' || p[1] == 0) return false;
  if (p[1] == '\'') return true;
  if (p[1] != 'u') return false;
  return IsDigit(p[2]) || (p[2] == '-' && IsDigit(p[3]));
}

// Collects text up to a brace, a control word, a one-byte name, a change of script or the end of
// the document. If t->text is still null afterwards, nothing printable was found and get_token
// reads on.
int16_t TextRun(Token* t) {
  t->code = kText;
  t->elem = nullptr;
  t->text = nullptr;
  t->value = 0;
  if (havewaiting) {
    havewaiting = false;
    // The token has no text yet, so Put switches the font now and does not make the character wait
    // again.
    if (int16_t e = Put(waiting, t)) return e < 0 ? e : 0;
  }
  bool started = false;
  for (;;) {
    const uint8_t* from = Lne;
    while (*Lne != 0 && *Lne != '{' && *Lne != '}' && *Lne != '\\' && !IsOneByteName(*Lne)) {
      const uint8_t b = *Lne;
      // Line ends do not count as fallback characters. They stay in the piece, and convert_string
      // drops them.
      if (b == '\r' || b == '\n') {
        ++Lne;
        continue;
      }
      if (ucskip > 0) {
        if (int16_t e = Piece(from, int32_t(Lne - from), t)) return e;
        --ucskip;
        from = ++Lne;
        continue;
      }
      // Bytes below 0x80 are copied as they are, except after a lead byte, when they may be the
      // second half of a two-byte character.
      if (b >= 0x80 || leadwaiting()) {
        if (int16_t e = Piece(from, int32_t(Lne - from), t)) return e;
        int16_t r = DocByte(b, t);
        if (r < 0) return r;
        // The byte is consumed even when the run ends here, because its character is already kept
        // in waiting.
        from = ++Lne;
        if (r == 1) return 0;
        continue;
      }
      ++Lne;
    }
    if (!started || Lne > from) {
      if (int16_t e = Piece(from, int32_t(Lne - from), t)) return e;
      started = true;
    }
    if (*Lne == 0) {
      // The run continues across pieces. Bytes before this point are already stored, as the refill
      // overwrites the buffer.
      int16_t m = source_refill(Lne);
      if (m < 0) return m;
      if (m == 0) break;
      continue;
    }
    if (*Lne != '\\' || !EscapeAt(Lne)) break;
    if (Lne[1] == '\'') {
      Lne += 2;
      // Digits that the document ends before supplying count as "0".
      char hex[3] = {'0', '0', 0};
      for (int k = 0; k < 2; ++k) {
        if (*Lne == 0 && source_refill(Lne) <= 0) break;
        hex[k] = char(*Lne++);
      }
      uint8_t b = 0;
      shextobin(&b, hex);
      // A whole hex escape counts as one fallback character.
      if (ucskip > 0) {
        --ucskip;
        continue;
      }
      int16_t r = DocByte(b, t);
      if (r < 0) return r;
      if (r == 1) return 0;
      continue;
    }
    Lne += 2;
    int32_t v = 0;
    if (int16_t e = ReadDigits(&v, true)) return e;
    if (int16_t e = SkipBlank()) return e;
    droplead();
    ucskip = pSave ? pSave->state.uc : 1;
    int16_t r = Put(hostcharin(uint32_t(v) & 0xFFFF, currentscript()), t);
    if (r < 0) return r;
    if (r == 1) return 0;
  }
  return 0;
}

// Skips `n` bytes of binary data, which may hold any byte.
int16_t SkipBytes(int64_t n) {
  while (n > 0) {
    // The position is compared with charend, since a 0 within binary data does not mark the end of
    // the piece.
    if (Lne >= charend) {
      int16_t m = source_refill(Lne);
      if (m <= 0) return m;
      continue;
    }
    int64_t take = std::min<int64_t>(n, charend - Lne);
    Lne += take;
    n -= take;
  }
  return 0;
}
}  // namespace

bool ISALPHA(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Adds up the bytes, so their order does not matter: "ab" and "ba" both land in chain 195, and
// find_element tells them apart.
int16_t hash(const char* name, int16_t length) {
  uint16_t sum = 0;
  for (int16_t i = 0; i < length; ++i) sum = uint16_t(sum + uint8_t(name[i]));
  return int16_t(sum % kChains);
}

element* find_element(element* chain, const char* name, int16_t length) {
  for (element* e = chain; e; e = e->next)
    if (e->length == length && std::memcmp(e->name, name, size_t(length)) == 0) return e;
  return nullptr;
}

// Returns 1 for a known name, with its code in t, and 0 for a new one, which is stored under the
// code the caller put in t. A negative result is an error.
int16_t give_symbol(const char* name, int16_t length, Token* t) {
  if (!ptable) return -50;
  int16_t h = hash(name, length);
  if (element* e = find_element(ptable[h], name, length)) {
    t->code = e->code;
    t->elem = e;
    return 1;
  }
  auto* e = reinterpret_cast<element*>(NewPtrClear(sizeof(element)));
  char* copy = NewPtrClear(Size(length) + 1);
  if (!e || !copy) {
    if (e) DisposePtr(reinterpret_cast<Ptr>(e));
    if (copy) DisposePtr(copy);
    return MemError() ? MemError() : int16_t(memFullErr);
  }
  for (int16_t i = 0; i < length && name[i]; ++i) copy[i] = name[i];
  e->length = length;
  e->name = copy;
  e->code = t->code;
  e->next = ptable[h];
  ptable[h] = e;
  t->elem = e;
  return 0;
}

int16_t symbol_init() {
  Handle res = GetResource(FourCC("DFTB"), 1);
  if (!res) return ResError() ? ResError() : int16_t(resNotFound);
  // give_symbol allocates memory, which could move an unlocked resource while rec points into it.
  HLock(res);
  ptable = reinterpret_cast<element**>(NewPtrClear(Size(sizeof(element*)) * kChains));
  if (!ptable) {
    HUnlock(res);
    ReleaseResource(res);
    return -108;
  }
  size_t n = size_t(GetHandleSize(res)) / kRecord;
  int16_t result = 0;
  for (size_t i = 0; i < n && result == 0; ++i) {
    char* rec = *res + i * kRecord;
    int16_t code = int16_t(uint16_t(uint8_t(rec[20])) << 8 | uint8_t(rec[21]));
    int16_t len = 1;
    while (len < 20 && rec[len] != 0 && rec[len] != ' ') ++len;
    if (len < 20) rec[len] = 0;
    Token t;
    t.code = code;
    int16_t r = give_symbol(rec, len, &t);
    // A name that occurs twice in the resource ends the loading with an error.
    if (r == 1) {
      if (ad::aderror_626(int16_t(107), int32_t(0), int32_t(256), nullptr, nullptr), true) result = -1;
    } else if (r < 0) {
      result = r;
    }
  }
  HUnlock(res);
  ReleaseResource(res);
  return result;
}

int16_t symbol_finl() {
  if (!ptable) return 0;
  for (int16_t i = 0; i < kChains; ++i)
    for (element* e = ptable[i]; e;) {
      // Read before the element is freed, as the link lies inside it.
      element* next = e->next;
      DisposePtr(e->name);
      DisposePtr(reinterpret_cast<Ptr>(e));
      e = next;
    }
  DisposePtr(reinterpret_cast<Ptr>(ptable));
  ptable = nullptr;
  return MemError();
}

int16_t scanner_init() {
  wascommand = false;
  oldT = Token();
  ucskip = 0;
  bracedepth = 0;
  havewaiting = false;
  TokHndlSz = kTokStart;
  TokHndl = NewHandleClear(TokHndlSz);
  oldsize = 0;
  return TokHndl ? 0 : int16_t(memFullErr);
}

int16_t scanner_finl() {
  if (TokHndl) DisposeHandle(TokHndl);
  TokHndl = nullptr;
  oldT = Token();
  return MemError();
}

// Appends the printable bytes to the one buffer that all tokens share, starting over when t has no
// text. A token's text is therefore valid only until the next run begins. Returns 1 if there is
// text, 0 if there is none, or an error.
int16_t convert_string(const uint8_t* bytes, int16_t length, Token* t) {
  if (!TokHndl) return -108;
  if (!t->text) {
    if (TokHndlSz > kTokTrim) {
      SetHandleSize(TokHndl, kTokStart);
      TokHndlSz = kTokStart;
    }
    oldsize = 0;
  }
  if (oldsize + length + 1 > TokHndlSz) {
    SetHandleSize(TokHndl, oldsize + length + 1);
    if (MemError()) return MemError();
    TokHndlSz = oldsize + length + 1;
  }
  // Fetched after the resizing above, which may move the block.
  char* p = *TokHndl;
  for (int16_t i = 0; i < length; ++i)
    if (bytes[i] >= 32 && bytes[i] != 127) p[oldsize++] = char(bytes[i]);
  p[oldsize] = 0;
  if (oldsize == 0) {
    t->text = nullptr;
    return 0;
  }
  t->text = TokHndl;
  return 1;
}

// Converts pairs of digits and ignores an odd one at the end: "4f" gives 4 * 16 + 15 = 79.
int16_t shextobin(uint8_t* out, const char* hex) {
  int16_t n = 0;
  auto digit = [](char c) { return c < ':' ? c - 48 : c < 'G' ? c - 55 : c - 87; };
  for (; hex[0] && hex[1]; hex += 2) out[n++] = uint8_t(digit(hex[0]) * 16 + digit(hex[1]));
  return n;
}

const char* TokenText(const Token& t) { return t.text ? *t.text : ""; }
int32_t TokenLength(const Token& t) { return t.text ? int32_t(std::strlen(*t.text)) : 0; }

// Rewrites each record but the first in place: a backslash goes in front of the name, and the last
// two bytes hold the new length instead of the code. "par" becomes "\par" with length 4. Names are
// cut to 19 bytes to make room.
void prepsymtab(Handle table) {
  HLock(table);
  size_t n = size_t(GetHandleSize(table)) / kRecord;
  for (size_t i = 1; i < n; ++i) {
    char* rec = *table + i * kRecord;
    int16_t len = 1;
    while (len < 20 && rec[len] != 0 && rec[len] != ' ') ++len;
    int16_t keep = std::min<int16_t>(len, 19);
    std::memmove(rec + 1, rec, size_t(keep));
    rec[0] = '\\';
    std::memset(rec + 1 + keep, 0, size_t(19 - keep));
    rec[20] = 0;
    rec[21] = char(keep + 1);
  }
  HUnlock(table);
}

int16_t get_token(Token* t) {
  if (oldT.code != 0) {
    *t = oldT;
    oldT.code = 0;
    return 0;
  }
  for (;;) {
    if (!Lne) return -36;
    // The waiting character precedes whatever is at Lne, so it must be delivered first.
    if (havewaiting) {
      if (int16_t e = TextRun(t)) return e;
      if (t->text) return 0;
    }
    int16_t m = More();
    if (m < 0) return m;
    if (m == 0) {
      *t = Token();
      return 0;
    }
    // A parameter is a token of its own: \fs24 gives the word, then on the next call the number
    // 24.
    if (wascommand) {
      wascommand = false;
      if (IsDigit(*Lne) || *Lne == '-') {
        *t = Token();
        t->code = kNumber;
        if (int16_t e = ReadDigits(&t->value, true)) return e;
        return SkipBlank();
      }
    }
    uint8_t c = *Lne;
    if (c == '{' || c == '}') {
      ++Lne;
      ucskip = 0;
      droplead();
      bracedepth += c == '{' ? 1 : -1;
      *t = Token();
      t->code = c == '{' ? kGroupOpen : kGroupClose;
      return 0;
    }
    if (IsOneByteName(c)) {
      ++Lne;
      ucskip = 0;
      *t = Token();
      t->code = kUnknown;
      char name = char(c);
      int16_t r = give_symbol(&name, 1, t);
      return r < 0 ? r : 0;
    }
    // Steps over the backslash alone; the line end is dropped later as part of a text run.
    if (c == '\\' && (Lne[1] == '\n' || Lne[1] == '\r')) {
      ++Lne;
      ucskip = 0;
      *t = Token();
      t->code = kPar;
      return 0;
    }
    if (c == '\\' && !EscapeAt(Lne)) {
      ++Lne;
      ucskip = 0;
      *t = Token();
      t->code = kUnknown;
      std::string name;
      if (ISALPHA(*Lne)) {
        wascommand = true;
        for (;;) {
          int16_t mm = More();
          if (mm < 0) return mm;
          if (mm == 0 || !ISALPHA(*Lne)) break;
          // Letters beyond the 255th are consumed but not kept.
          if (name.size() < 255) name += char(*Lne);
          ++Lne;
        }
      } else {
        int16_t mm = More();
        if (mm < 0) return mm;
        if (mm == 0) {
          *t = Token();
          return 0;
        }
        name += char(*Lne++);
      }
      int16_t r = give_symbol(name.data(), int16_t(name.size()), t);
      if (r < 0) return r;
      // A control symbol may give the trail byte of a two-byte character.
      if (!(name.size() == 1 && (name[0] == '\\' || name[0] == '{' || name[0] == '}'))) droplead();
      if (t->code == kBin && wascommand) {
        // Binary data: exactly N bytes, whatever they hold, are no text.
        wascommand = false;
        int16_t mm = More();
        if (mm < 0) return mm;
        // For \bin5 the digits, one blank and exactly five bytes are passed over. No token
        // results, and the loop reads on.
        if (mm > 0 && IsDigit(*Lne)) {
          int32_t n = 0;
          if (int16_t e = ReadDigits(&n, false)) return e;
          if (int16_t e = SkipBlank()) return e;
          if (int16_t e = SkipBytes(n)) return e;
        }
        continue;
      }
      // One blank belongs to the word and is swallowed. Otherwise wascommand stays set only if a
      // digit or "-" follows.
      if (wascommand) {
        int16_t mm = More();
        if (mm < 0) return mm;
        if (mm > 0 && *Lne == ' ') {
          ++Lne;
          wascommand = false;
        } else if (mm == 0 || !(IsDigit(*Lne) || *Lne == '-')) {
          wascommand = false;
        }
      }
      return 0;
    }
    if (int16_t e = TextRun(t)) return e;
    // A run of nothing but line ends or other dropped bytes has no text and makes no token.
    if (t->text) return 0;
  }
}

int16_t skiprest(int32_t depth) {
  // The token put back has already been counted in bracedepth, so it can be discarded.
  oldT = Token();
  Token t;
  // Stops once the group at this depth is closed: called with 3 inside depth 3, it returns after
  // the brace that brings bracedepth to 2.
  while (bracedepth >= depth) {
    if (int16_t e = get_token(&t)) return e;
    if (t.code == kEnd) break;
  }
  return 0;
}
