// The generator's word drawing, grammar and plural rules. Every decision
// takes one Random value, compared as its unsigned 16-bit pattern. A block
// is read only within its size: a short or damaged set gives fewer words.
#include <cstring>

#include "carbonlite/DateTime.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "textfill/Generator.h"
#include "textfill/Textfill.h"

// Builds text from the top down: paragraph calls sentence, which joins clauses made of noun and
// verb phrases, and getaword at the bottom copies words out of the block in wordsresh. Each piece
// is a new block whose ownership passes to mystrcat or strcatspace, and null simply means no text.
// initjabbering or usewordset must set the block, its offsets and the style before words can be
// drawn; endjabbering lets the block go. A trailing '*' or a '%' inside a word carries grammar,
// and is read by the phrase functions and PluralOf.
Handle wordsresh = nullptr;
// Byte offsets into the current block, so they hold only until it changes; Fill recomputes them.
Size curwords[8] = {};
uint16_t lastword[8] = {};
int16_t nclauses = 0;

namespace {

int16_t gStyle = 1;
bool gLocked = false;  // wordsresh is a resource the generator locked

// The cast maps the signed result onto 0 to 65535, so a test against 0x547B passes about 33% of
// the time and one against 0x2000 about one time in eight.
uint16_t Draw() { return uint16_t(Random()); }

Size BlockSize() { return wordsresh && *wordsresh ? GetHandleSize(wordsresh) : 0; }
const uint8_t* BlockBytes() { return reinterpret_cast<const uint8_t*>(*wordsresh); }

char* NewString(const char* s, size_t n) {
  Ptr p = NewPtr(Size(n + 1));
  if (!p) return nullptr;
  std::memcpy(p, s, n);
  p[n] = 0;
  return p;
}

void Free(char* p) {
  if (p) DisposePtr(p);
}

size_t Len(const char* s) { return s ? std::strlen(s) : 0; }

bool Lower(uint8_t c) { return ad::adtext_1989(c, 16) != 0; }

void Fill() {
  const Size n = BlockSize();
  for (int16_t k = 1; k <= 8; ++k) curwords[k - 1] = wordsresh ? findpartofspeech(BlockBytes(), n, k) : 0;
  std::memset(lastword, 0, sizeof lastword);
}

}  // namespace

// Steps over n - 1 records: a record holding just "cat" takes 2 + 4 bytes, so the next starts at
// 6. When the data ends early the result is size, which makes getaword's first bounds check fail
// and yield no word.
Size findpartofspeech(const uint8_t* block, Size size, int16_t n) {
  Size at = 0;
  for (int16_t k = 1; k < n; ++k) {
    if (at + 2 > size) return size;
    const uint16_t count = uint16_t(block[at] << 8 | block[at + 1]);
    at += 2;
    for (uint16_t i = 0; i < count; ++i) {
      if (at >= size) return size;
      at += 1 + block[at];
    }
    if (at > size) return size;
    at += at & 1;
  }
  return at > size ? size : at;
}

int16_t initjabbering() {
  endjabbering();
  Str255 name = {0};
  if (prefshndl) {
    HLock(prefshndl);
    const jabberprefs p = ReadJabberPrefs(prefshndl);
    HUnlock(prefshndl);
    std::memcpy(name, p.name, size_t(p.name[0]) + 1);
    gStyle = p.style == 2 ? 2 : 1;
  }
  if (!name[0]) return 0;
  wordsresh = Get1NamedResource(FourCC("POSP"), name);
  if (!wordsresh) return 0;
  // getaword hands a pointer into this block to NewString, which allocates before it copies.
  HLock(wordsresh);
  gLocked = true;
  Fill();
  return 1;
}

void endjabbering() {
  // Only a resource loaded by initjabbering is released; a block given to usewordset is just
  // forgotten and stays the caller's.
  if (wordsresh && gLocked) {
    HUnlock(wordsresh);
    ReleaseResource(wordsresh);
  }
  wordsresh = nullptr;
  gLocked = false;
}

void usewordset(Handle block, int16_t style) {
  endjabbering();
  wordsresh = block;
  gStyle = style == 2 ? 2 : 1;
  Fill();
}

char* getaword(int16_t wordClass, uint16_t chance) {
  if (Draw() > chance) return nullptr;
  if (!wordsresh || wordClass < 1 || wordClass > 8) return nullptr;
  const uint8_t* b = BlockBytes();
  const Size size = BlockSize();
  Size at = curwords[wordClass - 1];
  if (at + 2 > size) return nullptr;
  const uint32_t n = uint16_t(b[at] << 8 | b[at + 1]);
  if (n == 0) return nullptr;
  // Scales the draw to 1 through n: with n = 10, a draw of 0x8000 gives 5 + 1 = 6 and 0xFFFF gives
  // 10.
  uint32_t i = uint32_t((uint64_t(n) * Draw()) >> 16) + 1;
  // Avoids the same word twice running by moving to a neighbour, inward at either end; a class of
  // one word has to repeat.
  if (i == lastword[wordClass - 1] && n > 1) {
    if (i == 1)
      i = 2;
    else if (i == n)
      i = n - 1;
    else
      i = Draw() < 0x8000 ? i - 1 : i + 1;
  }
  lastword[wordClass - 1] = uint16_t(i);
  at += 2;
  for (uint32_t k = 1; k < i; ++k) {
    if (at >= size) return nullptr;
    at += 1 + b[at];
  }
  if (at >= size || at + 1 + b[at] > size) return nullptr;
  return NewString(reinterpret_cast<const char*>(b + at + 1), b[at]);
}

// Frees a and b even when the allocation fails, so callers must not touch them afterwards. With
// nothing to join the result is null.
char* mystrcat(char* a, const char* sep, char* b) {
  const size_t la = Len(a), ls = Len(sep), lb = Len(b);
  char* out = nullptr;
  if (la + ls + lb) {
    out = NewPtr(Size(la + ls + lb + 1));
    if (out) {
      if (la) std::memcpy(out, a, la);
      if (ls) std::memcpy(out + la, sep, ls);
      if (lb) std::memcpy(out + la + ls, b, lb);
      out[la + ls + lb] = 0;
    }
  }
  Free(a);
  Free(b);
  return out;
}

char* strcatspace(char* a, char* b) { return mystrcat(a, Len(a) && Len(b) ? " " : nullptr, b); }

uint8_t convUpper(uint8_t c) { return Lower(c) ? uint8_t(c - 32) : c; }
uint8_t convLower(uint8_t c) { return Lower(c) ? c : uint8_t(c + 32); }
// strchr also finds the terminating NUL, so a code that convLower wraps to 0 needs the second test
// to count as a consonant.
bool consonant(uint8_t c) { return !std::strchr("aeiouy", convLower(c)) || convLower(c) == 0; }
bool isSpace(uint8_t c) {
  switch (c) {
    case 7: case 9: case 11: case 12: case 13: case 15: case 16: case 32: case 202: return true;
    default: return false;
  }
}

char* PluralOf(const char* noun) {
  if (!noun) return nullptr;
  const size_t m = std::strlen(noun);
  if (const char* pct = std::strchr(noun, '%')) {
    const size_t k = size_t(pct - noun);
    if (k + 1 == m) return NewString(noun, m);
    const uint8_t after = uint8_t(pct[1]);
    // The digit after '%' says how many letters before it are dropped, and the rest is appended:
    // "man%2en" keeps "m" and becomes "men". The subtraction is capped at k so that keep cannot
    // wrap below zero.
    const size_t d = ad::adtext_1989(after, 2) ? size_t(after - '0') : 0;
    const size_t keep = k - std::min(d, k);
    char* head = NewString(noun, keep);
    return mystrcat(head, pct + 2, nullptr);
  }
  if (m == 0) return NewString(noun, 0);
  // Without a '%' the ending decides, in the case of the last letter: "box" gives "boxes", "BUSH"
  // gives "BUSHES", "city" gives "cities", while "day" keeps its y after a vowel.
  const uint8_t L = uint8_t(noun[m - 1]);
  const uint8_t P = m >= 2 ? uint8_t(noun[m - 2]) : 0;
  const bool lower = Lower(L);
  const char* suffix = lower ? "s" : "S";
  size_t stem = m;
  if (std::strchr("sxzSXZ", L))
    suffix = lower ? "es" : "ES";
  else if ((L == 'h' || L == 'H') && (P == 's' || P == 'S'))
    suffix = lower ? "es" : "ES";
  else if ((L == 'y' || L == 'Y') && m >= 2 && consonant(P)) {
    suffix = lower ? "ies" : "IES";
    stem = m - 1;
  }
  return mystrcat(NewString(noun, stem), suffix, nullptr);
}

char* pluralnoun() {
  char* w = getaword(5, 0xFFFF);
  if (!w) return nullptr;
  char* p = PluralOf(w);
  Free(w);
  return p;
}

char* nounword(bool singular, bool plural) {
  if (!singular && !plural) plural = Draw() >= 0x8000;
  if (plural) return pluralnoun();
  char* w = getaword(5, 0xFFFF);
  if (w)
    if (char* pct = std::strchr(w, '%')) *pct = 0;
  return w;
}

char* adjectivephrase() {
  // Held in a local because C++ leaves the order of argument evaluation open, and both draws take
  // Random values.
  char* intensifier = getaword(7, 0x547B);
  return strcatspace(intensifier, getaword(1, 0xFFFF));
}

char* adverbphrase() {
  char* intensifier = getaword(7, 0x547B);
  return strcatspace(intensifier, getaword(2, 0xFFFF));
}

char* nounphrase() {
  if (Draw() <= 0x2000) return getaword(6, 0xFFFF);
  char* det = getaword(3, 0xFFFF);
  bool singular = false, plural = true;
  if (const size_t n = Len(det)) {
    // A determiner ending in '*' calls for a singular noun and loses the mark.
    if (det[n - 1] == '*') {
      singular = true;
      plural = false;
      det[n - 1] = 0;
    } else if (det[n - 1] == '%') {
      det[n - 1] = 0;
    }
  }
  char* phrase = det;
  if (Draw() <= 0x8000) phrase = strcatspace(phrase, adjectivephrase());
  return strcatspace(phrase, nounword(singular, plural));
}

char* verbphrase(bool* transitive) {
  *transitive = false;
  char* adverbs = Draw() <= 0x547B ? adverbphrase() : nullptr;
  char* verb = getaword(8, 0xFFFF);
  if (const size_t n = Len(verb)) {
    // A '*' marks a verb without an object: "sleeps*" becomes "sleeps" with adverbs after it.
    // Otherwise adverbs go before the verb and clause adds a second noun phrase.
    if (verb[n - 1] == '*')
      verb[n - 1] = 0;
    else
      *transitive = true;
  }
  return *transitive ? strcatspace(adverbs, verb) : strcatspace(verb, adverbs);
}

char* clause() {
  char* subject = nounphrase();
  bool transitive = false;
  char* c = strcatspace(subject, verbphrase(&transitive));
  if (transitive) c = strcatspace(c, nounphrase());
  return c;
}

char* subsidiaryclause() {
  char* conjunction = getaword(4, 0xFFFF);
  return strcatspace(conjunction, clause());
}

char* sentence() {
  char* s = clause();
  if (s) {
    s[0] = char(convUpper(uint8_t(s[0])));
    if (s[0]) ++nclauses;
  }
  // Style 2 stops at eight clauses, counted over the whole paragraph. Draw comes first in the
  // test, so a Random value is used even when the limit ends the loop.
  while (Draw() <= 0x8000 && (gStyle == 1 || nclauses < 8)) {
    char* sub = subsidiaryclause();
    if (Len(sub)) ++nclauses;
    if (gStyle == 1) {
      s = mystrcat(s, ", ", sub);
    } else {
      if (sub) sub[0] = char(convUpper(uint8_t(sub[0])));
      s = mystrcat(s, "\r", sub);
    }
  }
  return mystrcat(s, ".", nullptr);
}

char* paragraph() {
  // Reset here and not in sentence, so the clause limit spans all sentences of the paragraph.
  nclauses = 0;
  char* p = sentence();
  while (Draw() <= 0xBFFF && (gStyle == 1 || nclauses < 8)) p = mystrcat(p, gStyle == 1 ? " " : "\r", sentence());
  return mystrcat(p, "\r", nullptr);
}
